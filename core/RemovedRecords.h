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
#include <vector>

#include "import/StringTable.h"

namespace zd {

class TRemovedRecords {
 public:
  // A file was opened: nothing has been removed from it yet.
  void Clear();

  // Copies the rows of `table` whose flag is set (flags.size() == table.RowCount()) as
  // one batch, before the table loses them.
  void Take(const TArrayOfArrayOfString& table, const std::vector<bool>& remove);
  // Forgets the last batch, whose rows are back in the table.
  void DropBatch();

  std::size_t Count() const { return fileRows_.size(); }
  std::size_t Batches() const { return batchEnds_.size(); }
  // The removed rows in the order they had in the file.
  std::vector<std::size_t> FileOrder() const;
  // Row i of Rows() was row FileRow(i) of the file (0 for its first row).
  const TArrayOfArrayOfString& Rows() const { return rows_; }
  std::size_t FileRow(std::size_t i) const { return fileRows_[i]; }

 private:
  TArrayOfArrayOfString rows_;      // copies of the removed rows, batch after batch
  std::vector<std::size_t> fileRows_;  // per row of rows_
  std::vector<std::size_t> batchEnds_;
};

}  // namespace zd
