#pragma once
// The detection's reference: the result MarkDuplicates must give, by a stable top-down
// merge sort with the locale comparison and a walk over the sorted list. Slow, and
// plainly right.

#include <cstdint>
#include <vector>

#include "core/DuplicateFinder.h"

namespace zd {

// Sets Visible, Grouped and Checked as MarkDuplicates and MarkGroups do (`keep` and
// `completeness` as there).
void MarkDuplicatesByMergeSort(const TDuplicateKeys& keys, bool ignoreEmpty,
                               std::vector<TRecordEntry>& records, TKeep keep = TKeep::First,
                               const std::vector<std::uint32_t>& completeness = {});

}  // namespace zd
