/*
 * Turns the rows taken out by deletions into a list of their original file rows, and serves them
 * as rows to save. The constructor walks the batches in deletion order and finds each removed
 * row's file row from the place it had in the table then. It then sorts all of them by file row.
 * RowLength, Utf8 and Text read row i through its entry's batch and index, after the optional
 * header row.
 */
#include "core/RemovedRecords.h"

#include <algorithm>

#include "platform/utf.h"

namespace zd {

TRemovedRecords::TRemovedRecords(const TStringTable& table,
                                 const std::vector<const TStringTable::TRemovedRows*>& batches,
                                 bool header)
    : table_(table), batches_(batches), header_(header && table.RowCount() > 0 ? 1 : 0) {
  std::size_t count = 0;
  for (const TStringTable::TRemovedRows* batch : batches_) count += batch->Count();
  entries_.reserve(count);
  // The file rows of the earlier batches, ascending.
  std::vector<std::size_t> earlier;
  earlier.reserve(count);
  for (std::size_t b = 0; b < batches_.size(); ++b) {
    const std::vector<std::size_t>& places = batches_[b]->Places();
    const std::size_t before = earlier.size();
    // Place r of the table then was the r-th row of the file not removed before: each
    // earlier removed file row at or before it moves it one further.
    std::size_t passed = 0;
    for (std::size_t k = 0; k < places.size(); ++k) {
      // Example: with file rows 2 and 5 removed earlier, place 4 passes both and becomes file row
      // 6. `passed` carries over from one place to the next, which holds when a batch's places
      // ascend.
      const std::size_t r = places[k];
      while (passed < before && earlier[passed] <= r + passed) ++passed;
      entries_.push_back(
          {r + passed, static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(k)});
      earlier.push_back(r + passed);
    }
    // This keeps `earlier` ascending, which the scan for the next batch needs.
    std::inplace_merge(earlier.begin(), earlier.begin() + static_cast<std::ptrdiff_t>(before),
                       earlier.end());
  }
  // Batches interleave in the file, so their rows are put in file order here.
  std::sort(entries_.begin(), entries_.end(),
            [](const TEntry& a, const TEntry& b) { return a.fileRow < b.fileRow; });
}

std::size_t TRemovedRecords::RowLength(std::size_t row) const {
  // The header is the table's current row 0.
  if (row < header_) return table_.RowLength(0);
  const TEntry& e = entries_[row - header_];
  return table_.RemovedRowLength(*batches_[e.batch], e.index);
}

std::string_view TRemovedRecords::Utf8(std::size_t row, std::size_t col) const {
  if (row < header_) return table_.Utf8(0, col);
  const TEntry& e = entries_[row - header_];
  return table_.RemovedUtf8(*batches_[e.batch], e.index, col);
}

std::u16string_view TRemovedRecords::Text(std::size_t row, std::size_t col,
                                          std::u16string& buffer) const {
  // The append adds to what is there, so the buffer starts empty.
  buffer.clear();
  platform::AppendFromUtf8Lossless(Utf8(row, col), buffer);
  return buffer;
}

}  // namespace zd
