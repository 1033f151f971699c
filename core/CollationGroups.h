#pragma once
// Distinct key texts grouped by the user's collation: the collation work of detection.
//
// A text made only of plain characters (platform/collation.h) is its own key: it equals
// no other such text, and the collator is asked about it only when a text of another kind
// has its primary weights and may equal it. Every other text gets a sort key. The sort
// keys are made on several threads when there are many.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zd {

struct TCollationGroupsOptions {
  std::size_t threads = 1;  // at most this many threads make sort keys
  bool shortcut = true;     // false: a sort key for every text (the reference)
};

// The group of each text: texts that compare equal under the collation (CompareText)
// get the same number, other texts different ones. Numbers run from 0 in the order of
// the texts that open the groups. The texts must be distinct. Call it on the thread that
// owns the locale settings.
std::vector<std::uint32_t> GroupByCollation(const std::vector<std::u16string_view>& texts,
                                            const TCollationGroupsOptions& options);

}  // namespace zd
