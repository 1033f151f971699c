#pragma once
// The string table: an ordered list of rows, each an ordered list of texts.
//
// A million-row table must fit in a few times the size of its file, so values are not
// separate strings: each value is a view into memory the table owns (a text buffer it
// adopted, or its own arena), and each row is a run of such views. Rows can also be
// longer than the values stored for them: the missing values read as empty, which makes
// padding a table to its widest row free.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

class TArrayOfArrayOfString {
  struct Row;

 public:
  // Rows taken out of a table by TakeRows, to be put back by PutBackRows. Their values
  // stay in the table's own storage, which keeps them for as long as the table is not
  // cleared or assigned; what this holds is each row's place and its reference into
  // that storage, so taking rows out and putting them back copies no text.
  class TRemovedRows {
   public:
    std::size_t Count() const noexcept { return places_.size(); }
    // Where the row was in the table just before it was taken out; ascending.
    std::size_t Place(std::size_t i) const noexcept { return places_[i]; }
    const std::vector<std::size_t>& Places() const noexcept { return places_; }
    // False once the rows are back in their table: only their places are left.
    bool HoldsRows() const noexcept { return rows_.size() == places_.size() && !places_.empty(); }
    std::size_t MemoryBytes() const noexcept {
      return places_.capacity() * sizeof(std::size_t) + rows_.capacity() * sizeof(Row);
    }

   private:
    friend class TArrayOfArrayOfString;
    std::vector<std::size_t> places_;
    std::vector<Row> rows_;
    std::uint64_t store_ = 0;  // the storage the rows refer to
  };

  TArrayOfArrayOfString() = default;
  TArrayOfArrayOfString(std::initializer_list<std::initializer_list<std::u16string_view>> rows);
  TArrayOfArrayOfString(TArrayOfArrayOfString&& other) noexcept;
  TArrayOfArrayOfString& operator=(TArrayOfArrayOfString&& other) noexcept;
  TArrayOfArrayOfString(const TArrayOfArrayOfString& other);
  TArrayOfArrayOfString& operator=(const TArrayOfArrayOfString& other);

  // Zero rows; all memory is released.
  void Clear();

  std::size_t RowCount() const noexcept { return rows_.size(); }
  // Grows with rows of no values, or cuts rows off the end.
  void SetRowCount(std::size_t rows);
  void AppendRow() { rows_.push_back(Row{}); }
  // Room for `rows` rows and `values` values in all, so that bulk building does not
  // reallocate: a reallocation holds the old and the new storage at once.
  void Reserve(std::size_t rows, std::size_t values);

  std::size_t RowLength(std::size_t row) const noexcept { return rows_[row].length; }
  // Grows with empty values, or cuts values off the end of the row.
  void SetRowLength(std::size_t row, std::size_t length);

  std::u16string_view Get(std::size_t row, std::size_t col) const noexcept {
    const Row& r = rows_[row];
    if (col >= r.stored) return {};
    const Cell& c = cells_[r.first + col];
    return {c.data, c.size};
  }
  // The value must already exist (col < RowLength(row)); the text is copied.
  void Set(std::size_t row, std::size_t col, std::u16string_view value);
  // Appends one value at the end of the row; the text is copied.
  void Append(std::size_t row, std::u16string_view value);

  // Bulk building without copying. AdoptBuffer keeps a text buffer alive for as long as
  // the table lives and gives its characters; AppendRef then appends a value that lies
  // in an adopted buffer (the caller may have rewritten the buffer in place first).
  char16_t* AdoptBuffer(std::u16string&& text);
  void AppendRef(std::size_t row, const char16_t* data, std::size_t size) {
    Row& r = rows_[row];
    // The common case when a table is built row after row: the row's values are the
    // last ones stored, so the new value simply goes after them.
    if (r.stored == r.length && (r.stored == 0 || r.first + r.stored == cells_.size())) {
      if (r.stored == 0) r.first = cells_.size();
      cells_.push_back(Cell{data, static_cast<std::uint32_t>(size)});
      ++r.stored;
      ++r.length;
      return;
    }
    AppendRefSlow(row, data, size);
  }

  // Moves every row of `other` to the end of this table, leaving `other` empty. `other`
  // must not have adopted buffers of its own: its values may lie in this table's.
  void AppendRows(TArrayOfArrayOfString&& other);

  // Removes the rows whose flag is set (flags.size() == RowCount()), keeping the order
  // of the rest, in one pass.
  void EraseRows(const std::vector<bool>& remove);
  void EraseRow(std::size_t row);

  // Takes the rows at these places (ascending, each below RowCount()) out of the table,
  // keeping the order of the rest, in one pass. Throws std::out_of_range, changing
  // nothing, when the places are not such.
  TRemovedRows TakeRows(std::vector<std::size_t> places);
  // Puts rows taken out of this table back where they were, in one pass; the table must
  // have the rows it had right after they were taken out. Afterwards `rows` holds only
  // their places. False, changing nothing, when the rows do not belong here (the table
  // was cleared or assigned since, or they are back already).
  bool PutBackRows(TRemovedRows& rows);
  // The values of a row taken out of this table and not put back.
  std::size_t RemovedRowLength(const TRemovedRows& rows, std::size_t i) const noexcept;
  std::u16string_view RemovedValue(const TRemovedRows& rows, std::size_t i,
                                   std::size_t col) const noexcept;
  // What one row costs in memory: its entry, its value references and its texts.
  std::size_t RowMemoryBytes(std::size_t row) const noexcept;

  // Copies, for tests and small tables.
  std::vector<std::u16string> RowValues(std::size_t row) const;
  std::vector<std::vector<std::u16string>> ToVectors() const;

  friend bool operator==(const TArrayOfArrayOfString& a, const TArrayOfArrayOfString& b);

 private:
  struct Cell {
    const char16_t* data;
    std::uint32_t size;
  };
  struct Row {
    std::size_t first = 0;     // index of the row's first value in cells_
    std::uint32_t stored = 0;  // values stored in cells_
    std::uint32_t length = 0;  // values of the row; those past `stored` are empty
  };

  static std::uint64_t NewStoreId();

  const char16_t* Store(std::u16string_view value);
  void AppendRefSlow(std::size_t row, const char16_t* data, std::size_t size);
  // Makes the first `count` values of the row stored ones, at the end of cells_ when
  // they must grow.
  void Materialise(std::size_t row, std::size_t count);

  std::vector<Row> rows_;
  std::vector<Cell> cells_;
  std::vector<std::unique_ptr<char16_t[]>> arena_;  // chunks of copied values
  std::size_t arenaUsed_ = 0;                       // characters used in the last chunk
  std::size_t arenaSize_ = 0;                       // size of the last chunk
  std::deque<std::u16string> adopted_;              // buffers adopted whole
  // Names the storage above; a new one after Clear and assignments, so that rows taken
  // out earlier are never put back into storage that no longer holds their values.
  std::uint64_t storeId_ = NewStoreId();
};

using TArrayOfString = std::vector<std::u16string>;

}  // namespace zd
