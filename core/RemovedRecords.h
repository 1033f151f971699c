#pragma once
// The rows deleted from the table since its file was opened, each with the place it had
// in the file, so that they can be saved apart in file order.
//
// The table as it now is must always be the file's rows without the ones held here, in
// file order: that is how a row's place in the file is found without keeping a number
// for every row of the table. Deletions come in batches (one per command); undoing a
// deletion that put its rows back where they were takes its batch out with DropBatch,
// and redoing it takes the rows again with Take.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringTable.h"

namespace zd {

class TRemovedRecords {
 public:
  // A file was opened: nothing has been removed from it yet.
  void Clear();

  // Copies the rows of `table` whose flag is set (flags.size() == table.RowCount()) as
  // one batch, before the table loses them.
  void Take(const TStringTable& table, const std::vector<bool>& remove);
  // Forgets the last batch, whose rows are back in the table.
  void DropBatch();

  std::size_t Count() const { return fileRows_.size(); }
  std::size_t Batches() const { return batchEnds_.size(); }
  // The removed rows (numbered from 0 in the order they were taken) in the order they
  // had in the file.
  std::vector<std::size_t> FileOrder() const;
  // Removed row i was row FileRow(i) of the file (0 for its first row).
  std::size_t FileRow(std::size_t i) const { return fileRows_[i]; }
  std::size_t RowLength(std::size_t i) const { return lengths_[i]; }
  // The values held for the row: the rest of its length is empty.
  std::size_t StoredLength(std::size_t i) const { return rowEnds_[i] - RowStart(i); }
  // The value's bytes, in the string table's lossless UTF-8 form.
  std::string_view Utf8(std::size_t i, std::size_t col) const {
    if (col >= StoredLength(i)) return {};
    const std::size_t value = RowStart(i) + col;
    const std::size_t begin = value == 0 ? 0 : valueEnds_[value - 1];
    return std::string_view(text_).substr(begin, valueEnds_[value] - begin);
  }

 private:
  std::size_t RowStart(std::size_t i) const { return i == 0 ? 0 : rowEnds_[i - 1]; }
  void Truncate(std::size_t rows);

  // The values of the removed rows, batch after batch, in one text: a deletion of a
  // hundred thousand rows copies them in one pass instead of value by value.
  std::string text_;
  std::vector<std::size_t> valueEnds_;  // per value: its end in text_
  std::vector<std::size_t> rowEnds_;    // per row: the end of its values in valueEnds_
  // Per row: its length, of which the values past those held are the table's padding to
  // its widest row, which is not copied.
  std::vector<std::size_t> lengths_;
  std::vector<std::size_t> fileRows_;   // per row
  std::vector<std::size_t> batchEnds_;  // per batch: the end of its rows
};

}  // namespace zd
