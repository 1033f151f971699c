#include "MergeSortReference.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/locale.h"

namespace zd {

namespace {

// An entry of the sort list.
struct TSortNode {
  TRecordEntry* Rec;
  std::u16string Key;
  bool Dup;
};

void Mark(TSortNode& node) {
  if (node.Dup) return;
  node.Dup = true;
  node.Rec->Visible = true;
  node.Rec->Grouped = true;
}

struct TMergeSorter {
  bool ignoreEmpty;
  std::vector<TSortNode*> buffer;

  int Compare(TSortNode& a, TSortNode& b) const {
    const int result = platform::CompareText(a.Key, b.Key);
    if (result == 0 && !(ignoreEmpty && a.Key.empty())) {
      Mark(a);
      Mark(b);
    }
    return result;
  }

  // Sorts the first half, then the second, then merges; on equal keys the head of the
  // first half goes first, which keeps the sort stable.
  void Sort(TSortNode** items, std::size_t count) {
    if (count < 2) return;
    const std::size_t half = count / 2;
    Sort(items, half);
    Sort(items + half, count - half);
    std::size_t i = 0, j = half, out = 0;
    while (i < half && j < count) {
      if (Compare(*items[i], *items[j]) > 0) {
        buffer[out++] = items[j++];
      } else {
        buffer[out++] = items[i++];
      }
    }
    while (i < half) buffer[out++] = items[i++];
    while (j < count) buffer[out++] = items[j++];
    std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count), items);
  }
};

}  // namespace

void MarkDuplicatesByMergeSort(const TDuplicateKeys& keys, bool ignoreEmpty,
                               std::vector<TRecordEntry>& records, TKeep keep,
                               const std::vector<std::uint32_t>& completeness) {
  const std::size_t count = keys.Count();
  std::vector<TSortNode> nodes;
  nodes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    nodes.push_back(TSortNode{&records[i], std::u16string(keys.Key(i)), false});
  }
  std::vector<TSortNode*> list(count);
  for (std::size_t i = 0; i < count; ++i) list[i] = &nodes[i];

  TMergeSorter sorter{ignoreEmpty, std::vector<TSortNode*>(count)};
  sorter.Sort(list.data(), count);

  // Marked entries with identical keys follow one another in the sorted list, in record
  // order; each such run keeps one record unchecked.
  std::vector<TSortNode*> run;
  auto closeRun = [&] {
    if (run.empty()) return;
    std::size_t keeper = 0;
    if (keep == TKeep::Last) keeper = run.size() - 1;
    if (keep == TKeep::Complete) {
      for (std::size_t k = 1; k < run.size(); ++k) {
        const auto index = [&records](TSortNode* n) {
          return std::size_t(n->Rec - records.data());
        };
        if (completeness[index(run[k])] > completeness[index(run[keeper])]) keeper = k;
      }
    }
    for (std::size_t k = 0; k < run.size(); ++k) run[k]->Rec->Checked = k != keeper;
    run.clear();
  };
  std::u16string_view previous;  // starts as the empty text
  for (TSortNode* node : list) {
    if (!node->Dup) continue;
    if (node->Key != previous) {
      closeRun();
      previous = node->Key;
    }
    run.push_back(node);
  }
  closeRun();
}

}  // namespace zd
