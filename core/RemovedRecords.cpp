#include "core/RemovedRecords.h"

#include <algorithm>
#include <numeric>

#include "platform/memory.h"

namespace zd {

void TRemovedRecords::Clear() { *this = TRemovedRecords(); }

void TRemovedRecords::Take(const TStringTable& table, const std::vector<bool>& remove) {
  std::vector<std::size_t> earlier(fileRows_);
  std::sort(earlier.begin(), earlier.end());
  // Row r of the table is the r-th row of the file that is not among the removed ones:
  // each removed file row at or before that place moves it one further.
  const std::size_t rows = std::min(table.RowCount(), remove.size());
  std::size_t length = 0;
  std::size_t values = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    if (!remove[r]) continue;
    values += table.StoredLength(r);
    for (std::size_t c = 0; c < table.StoredLength(r); ++c) length += table.Utf8(r, c).size();
  }
  text_.reserve(text_.size() + length);
  valueEnds_.reserve(valueEnds_.size() + values);
  // Fresh memory of a large deletion, filled front to back: its page faults would cost
  // more than the copying.
  platform::AdviseHugePages(text_.data(), text_.capacity());
  platform::AdviseHugePages(valueEnds_.data(), valueEnds_.capacity() * sizeof(std::size_t));

  // A batch is taken whole or not at all: half of one would break the rule that the
  // table is the file without the rows held here.
  const std::size_t before = fileRows_.size();
  try {
    std::size_t passed = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      while (passed < earlier.size() && earlier[passed] <= r + passed) ++passed;
      if (!remove[r]) continue;
      for (std::size_t c = 0; c < table.StoredLength(r); ++c) {
        text_.append(table.Utf8(r, c));
        valueEnds_.push_back(text_.size());
      }
      rowEnds_.push_back(valueEnds_.size());
      lengths_.push_back(table.RowLength(r));
      fileRows_.push_back(r + passed);
    }
    batchEnds_.push_back(fileRows_.size());
  } catch (...) {
    Truncate(before);
    throw;
  }
}

void TRemovedRecords::Truncate(std::size_t rows) {
  fileRows_.resize(rows);
  rowEnds_.resize(rows);
  lengths_.resize(rows);
  valueEnds_.resize(rows == 0 ? 0 : rowEnds_.back());
  text_.resize(valueEnds_.empty() ? 0 : valueEnds_.back());
}

void TRemovedRecords::DropBatch() {
  if (batchEnds_.empty()) return;
  batchEnds_.pop_back();
  Truncate(batchEnds_.empty() ? 0 : batchEnds_.back());
}

std::vector<std::size_t> TRemovedRecords::FileOrder() const {
  std::vector<std::size_t> order(fileRows_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [this](std::size_t a, std::size_t b) { return fileRows_[a] < fileRows_[b]; });
  return order;
}

}  // namespace zd
