#pragma once
// The cells of one worksheet read from a workbook file, held compactly until the import
// asks for their texts.
//
// Each cell is a few bytes in one byte stream (column step, kind, value), texts that the
// workbook shares are kept once, and runs of equal cells and of equal rows (which
// spreadsheet files write as one cell with a repeat count) stay one entry. Cells are
// added row by row; the texts are made only when asked for, in the user's locale forms.
//
// A sheet read for the import need not be held whole: handed a table, the cells go into
// it a block of rows at a time as they are read, so that a million-row sheet costs its
// table and little more.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/WorkbookDates.h"

namespace zd {

class TStringTable;

// Texts that the cells refer to by index (a workbook's shared strings), UTF-8.
class TTextPool {
 public:
  // Bytes that are not UTF-8 are kept as the cells would show them (U+FFFD), so that
  // they can be copied into a table as they are.
  void Add(std::string_view text);
  void AddUtf8(std::string_view text) {
    data_.append(text);
    ends_.push_back(data_.size());
    empty_.push_back(text.empty());
  }
  // Kept apart, so that telling empty texts needs no look at the texts themselves.
  bool Empty(std::size_t index) const noexcept { return empty_[index]; }
  std::size_t Size() const noexcept { return ends_.size(); }
  std::string_view Get(std::size_t index) const noexcept {
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(data_).substr(begin, ends_[index] - begin);
  }
  void Shrink() {
    data_.shrink_to_fit();
    ends_.shrink_to_fit();
    empty_.shrink_to_fit();
  }

 private:
  std::string data_;
  std::vector<std::uint64_t> ends_;
  std::vector<bool> empty_;
};

class TSheetCells {
 public:
  // The largest sheet any supported program writes; nothing is stored beyond it.
  static constexpr std::uint32_t kMaxRows = 1048576;
  static constexpr std::uint32_t kMaxColumns = 16384;
  // Far beyond any sheet that fits in memory as a table: 16 bytes a value for the table's
  // references alone.
  static constexpr std::size_t kMaxValues = 100'000'000;

  // Thrown while cells are handed to a table when that cannot go on: a row comes after
  // later rows were handed over (the file does not keep their order), or the sheet
  // holds more values or text than a table may. The sheet is then to be read whole.
  class ENotInOrder {};

  // `pool` holds the texts AddPooled refers to; it must outlive the cells.
  explicit TSheetCells(const TTextPool* pool = nullptr) : pool_(pool) {}

  // Starts a row (from 1) that stands for `repeat` equal rows. Rows come in ascending
  // order; cells of an earlier row are still accepted (a file may not keep the order)
  // and sorted out by Finish().
  void BeginRow(std::uint32_t row, std::uint32_t repeat = 1);
  // Cells of the current row (columns from 1), each standing for `repeat` equal cells
  // from its column on. Empty texts are not stored. Dates and times are serial day
  // numbers (import/WorkbookDates.h).
  void AddNumber(std::uint32_t column, double value, TNumberKind kind, std::uint32_t repeat = 1);
  void AddText(std::uint32_t column, std::string_view utf8, std::uint32_t repeat = 1);
  void AddPooled(std::uint32_t column, std::uint32_t index, std::uint32_t repeat = 1);
  void AddBoolean(std::uint32_t column, bool value, std::uint32_t repeat = 1);
  // From here on, rows go into `table` (which is empty) as they are read, and the cells
  // keep none of them once handed over; Finish() hands over the rest and gives every row
  // the sheet's width. Such cells answer no questions about their texts.
  void HandTo(TStringTable& table) noexcept { table_ = &table; }
  // Moves the cells of a finished reading into `table` (empty) as HandTo would have.
  void MoveTo(TStringTable& table);
  // Ends the reading: puts cells that came out of order in their places (a later cell
  // at the same address wins) and gives back unused memory.
  void Finish();

  // The text of a cell in the user's locale forms; empty when the cell has none.
  // Cheapest when the cells are asked for row by row, left to right.
  std::u16string CellText(std::uint32_t row, std::uint32_t column) const;
  // The columns of the row that hold cells, ascending.
  void ValueColumns(std::uint32_t row, std::vector<int>& columns) const;
  // The last row and column holding a non-empty value (0 for none).
  std::uint32_t LastRow() const noexcept { return lastRow_; }
  std::uint32_t LastColumn() const noexcept { return lastColumn_; }
  // The values a table built from the cells stores: in each row, those up to its last
  // cell. Known after Finish().
  std::size_t StoredValueCount() const noexcept { return storedValues_; }
  // The bytes of text those values have at least (a number counts one byte), with every
  // repeat count applied: what a sheet of a few bytes asks of the table is known before
  // the table spends it. Known after Finish().
  std::uint64_t StoredTextBytes() const noexcept { return storedText_; }
  // Bytes held, for the benchmarks.
  std::size_t MemoryUsed() const noexcept;

 private:
  struct Row {
    std::uint32_t row;     // the first row it stands for
    std::uint32_t repeat;  // how many equal rows
    std::uint64_t offset;  // of its first cell in bytes_
  };
  // Where a lookup left off, so that the next cell of the row needs no search.
  struct Cursor {
    std::size_t rowIndex = SIZE_MAX;
    std::uint64_t offset = 0;   // the next undecoded cell of that row
    std::uint32_t covered = 0;  // the last column the cells before it cover
  };

  bool StartCell(std::uint32_t column, std::uint32_t repeat, std::uint8_t tag);
  void StartRow(std::uint32_t row, std::uint32_t repeat);
  // Moves the rows held to the table.
  void HandOver();
  // The cell's text in the table's UTF-8; the view is of the cells, their pool or `buffer`.
  std::string_view Utf8(std::uint64_t offset, std::string& buffer) const;
  // The bytes of one cell's text in the table, at least.
  std::uint64_t TextBytesAtLeast(std::uint64_t offset) const;
  void Sort();
  std::size_t FindRow(std::uint32_t row) const;
  std::u16string Text(std::uint64_t offset) const;

  const TTextPool* pool_;
  std::string bytes_;
  std::vector<Row> rows_;
  std::uint32_t covered_ = 0;  // the last column the current row's cells cover
  bool ordered_ = true;
  std::size_t storedValues_ = 0;
  std::uint64_t storedText_ = 0;
  std::uint32_t lastRow_ = 0;
  std::uint32_t lastColumn_ = 0;
  mutable Cursor cursor_;
  TStringTable* table_ = nullptr;
  std::uint32_t handedRows_ = 0;  // rows already in the table
  std::size_t textBytes_ = 0;     // of the values handed over
};

}  // namespace zd
