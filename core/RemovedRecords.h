#pragma once
// The rows deleted from the table since its file was opened, in the order they had in
// the file, so that they can be saved apart. The history holds them: each deletion keeps
// the rows it took out, their text still in the table's storage. This only numbers them,
// so a save of the removed records copies none of them.
//
// The table as it now is must always be the file's rows without the deleted ones, in
// file order: that is how a deleted row's place in the file is found from the place it
// had in the table when it went, without keeping a number for every row of the table.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringTable.h"
#include "workbook/SheetWriters.h"

namespace zd {

// Valid while the table and the deletions it was made from stay as they are.
class TRemovedRecords final : public TRowSource {
 public:
  // `batches`: the rows of each deletion still in force, in the order they were taken
  // out of `table`. With `header`, the table's row 0 comes before the removed rows as
  // row 0 of this view.
  TRemovedRecords(const TStringTable& table,
                  const std::vector<const TStringTable::TRemovedRows*>& batches, bool header);

  std::size_t Count() const { return entries_.size(); }
  std::size_t Batches() const { return batches_.size(); }
  // The i-th removed row in file order was row FileRow(i) of the file (0 for its first).
  std::size_t FileRow(std::size_t i) const { return entries_[i].fileRow; }

  // As rows to save: the header row when asked for, then the removed rows in file order.
  std::size_t RowCount() const override { return header_ + entries_.size(); }
  std::size_t RowLength(std::size_t row) const override;
  // The removed rows hold their padding to the widest row as empty values.
  std::size_t StoredLength(std::size_t row) const { return RowLength(row); }
  std::string_view Utf8(std::size_t row, std::size_t col) const override;
  std::u16string_view Text(std::size_t row, std::size_t col, std::u16string& buffer) const;
  bool HoldsSurrogateForms() const noexcept { return table_.HoldsSurrogateForms(); }

 private:
  struct TEntry {
    std::size_t fileRow;
    std::uint32_t batch;
    std::uint32_t index;  // within its batch
  };
  const TStringTable& table_;
  std::vector<const TStringTable::TRemovedRows*> batches_;
  std::size_t header_ = 0;
  std::vector<TEntry> entries_;  // in file order
};

}  // namespace zd
