#pragma once
// Duplicate keys and the marking of duplicate groups.
//
// A record's key is the values of its key columns, each followed by one space, optionally
// lower-cased; with ignore-empty, a record with an empty value in any key column has the
// empty key. Records whose keys compare equal under the user locale's collation form a
// group. Within a group, in record order, the first member stays unchecked and each later
// member is checked exactly when its key text is identical to the previous member's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/DupDocument.h"
#include "import/StringTable.h"

namespace zd {

// The keys of all records, kept in one buffer so that a million records cost no more than
// two allocations.
class TDuplicateKeys {
 public:
  // Keys of `records` records whose first row is `firstRow`.
  void Build(const TArrayOfArrayOfString& table, std::size_t firstRow, std::size_t records,
             const std::vector<TKeyColumn>& keyColumns, bool ignoreEmpty, bool ignoreCase);
  // For tests: keys given as they are.
  void Assign(const std::vector<std::u16string>& keys);

  std::size_t Count() const { return ends_.size(); }
  std::u16string_view Key(std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::u16string_view(text_).substr(begin, ends_[i] - begin);
  }

 private:
  std::u16string text_;
  std::vector<std::size_t> ends_;
};

// One record's key, built into `key` (its old content is dropped, its memory reused).
void BuildRecordKey(const TArrayOfArrayOfString& table, std::size_t row,
                    const std::vector<TKeyColumn>& keyColumns, bool ignoreEmpty, bool ignoreCase,
                    std::u16string& key);

// An entry of the sort list of the merge-sort detection.
struct TSortNode {
  TRecordEntry* Rec;
  std::u16string Key;
  bool Dup;
};

// Sets Visible, Grouped and Checked on the members of every group; records outside the
// groups are not touched (the caller resets every record first). records.size() must be
// keys.Count().
//
// Groups by the collator's sort keys, computed once per distinct key text. With groupOf,
// also gives each record's group number (kNoGroup for records in no group).
inline constexpr std::uint32_t kNoGroup = 0xFFFFFFFF;
void MarkDuplicates(const TDuplicateKeys& keys, bool ignoreEmpty,
                    std::vector<TRecordEntry>& records,
                    std::vector<std::uint32_t>* groupOf = nullptr);
// The same marking for records whose groups are known already (equal numbers: keys that
// compare equal).
void MarkDuplicatesInGroups(const TDuplicateKeys& keys, const std::vector<std::uint32_t>& groupOf,
                            std::vector<TRecordEntry>& records);
// The same result by a stable top-down merge sort with the locale comparison and a walk
// over the sorted list: slower, kept as the reference the fast path must match.
void MarkDuplicatesByMergeSort(const TDuplicateKeys& keys, bool ignoreEmpty,
                               std::vector<TRecordEntry>& records);

}  // namespace zd
