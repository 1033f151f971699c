#include "core/RemovedRecords.h"

#include <algorithm>
#include <numeric>

namespace zd {

void TRemovedRecords::Clear() {
  rows_.Clear();
  fileRows_.clear();
  fileRows_.shrink_to_fit();
  batchEnds_.clear();
}

void TRemovedRecords::Take(const TArrayOfArrayOfString& table, const std::vector<bool>& remove) {
  std::vector<std::size_t> earlier(fileRows_);
  std::sort(earlier.begin(), earlier.end());
  // Row r of the table is the r-th row of the file that is not among the removed ones:
  // each removed file row at or before that place moves it one further.
  std::size_t passed = 0;
  for (std::size_t r = 0; r < table.RowCount() && r < remove.size(); ++r) {
    while (passed < earlier.size() && earlier[passed] <= r + passed) ++passed;
    if (!remove[r]) continue;
    fileRows_.push_back(r + passed);
    const std::size_t copy = rows_.RowCount();
    rows_.AppendRow();
    for (std::size_t c = 0; c < table.RowLength(r); ++c) rows_.Append(copy, table.Get(r, c));
  }
  batchEnds_.push_back(fileRows_.size());
}

void TRemovedRecords::DropBatch() {
  if (batchEnds_.empty()) return;
  batchEnds_.pop_back();
  const std::size_t kept = batchEnds_.empty() ? 0 : batchEnds_.back();
  fileRows_.resize(kept);
  rows_.SetRowCount(kept);
}

std::vector<std::size_t> TRemovedRecords::FileOrder() const {
  std::vector<std::size_t> order(fileRows_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [this](std::size_t a, std::size_t b) { return fileRows_[a] < fileRows_[b]; });
  return order;
}

}  // namespace zd
