#pragma once
// Duplicate keys and the marking of duplicate groups.
//
// A record's key is the values of its key columns, each optionally lower-cased and
// normalised by the matching options, and each followed by one space; with ignore-empty,
// a record with an empty value in any key column has the empty key. The pipeline is
// value -> normalised value -> key text -> collation sort key. Records whose keys compare
// equal under the user locale's collation form a group. Within a group, in record order,
// each run of members with identical key texts keeps one member unchecked (by default
// the first) and checks the others.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DupDocument.h"
#include "core/KeyNormalizer.h"
#include "platform/StringTable.h"

namespace zd {

// The keys of all records, kept in one buffer (two when built on two threads) so that a
// million records cost only a few allocations.
class TDuplicateKeys {
 public:
  // Keys of `records` records whose first row is `firstRow`. With matching options, each
  // value is normalised before it joins the key, and with ignore-empty a value that
  // normalises to nothing counts as empty.
  void Build(const TStringTable& table, std::size_t firstRow, std::size_t records,
             const std::vector<TKeyColumn>& keyColumns, bool ignoreEmpty, bool ignoreCase,
             const TMatchOptions& match = {});
  // For tests: keys given as they are.
  void Assign(const std::vector<std::u16string>& keys);

  std::size_t Count() const { return ends_.size(); }
  std::u16string_view Key(std::size_t i) const {
    const bool second = i >= split_;
    const std::size_t begin = i == 0 || i == split_ ? 0 : ends_[i - 1];
    return std::u16string_view(second ? second_ : text_).substr(begin, ends_[i] - begin);
  }

 private:
  void BuildNormalized(const TStringTable& table, std::size_t firstRow, std::size_t records,
                       const std::vector<TKeyColumn>& keyColumns, bool ignoreEmpty, bool ignoreCase,
                       const TMatchOptions& match);

  // Keys built on two threads stay in the two buffers they were written to: joining them
  // would copy tens of megabytes into memory not yet touched. The keys from split_ on are
  // in second_, their ends counted from its start.
  std::u16string text_;
  std::u16string second_;
  std::size_t split_ = SIZE_MAX;
  std::vector<std::size_t> ends_;
};

// One record's key, built into `key` (its old content is dropped, its memory reused).
void BuildRecordKey(const TStringTable& table, std::size_t row,
                    const std::vector<TKeyColumn>& keyColumns, bool ignoreEmpty, bool ignoreCase,
                    std::u16string& key, const TMatchOptions& match = {});

// A long step reports how far it has come, in per cent from `From` to `To`, after each of
// its parts; a short one does not report at all.
struct TProgressRange {
  std::function<void(std::size_t percent)> Report;
  std::size_t From = 0;
  std::size_t To = 100;
};

// Groups by the collator's sort keys, computed once per distinct key text.
TGrouping GroupRecords(const TDuplicateKeys& keys, bool ignoreEmpty,
                       const TProgressRange& progress = {});

// Sets Visible, Grouped and Checked on the members of every group of two or more;
// records outside them are not touched (the caller resets every record first).
// records.size() must be the grouping's size. Within a group, in record order, each run
// of members with identical key texts keeps one member unchecked (which one: `keep`;
// with TKeep::Complete, the one with the highest `completeness`, per record, the first
// of them on a tie) and checks the others. With checksOnly, only Checked is set.
void MarkGroups(const TGrouping& grouping, TKeep keep,
                const std::vector<std::uint32_t>& completeness, std::vector<TRecordEntry>& records,
                bool checksOnly = false);

// GroupRecords and MarkGroups keeping the first member of each run. With groupOf, also
// gives each record's group.
void MarkDuplicates(const TDuplicateKeys& keys, bool ignoreEmpty,
                    std::vector<TRecordEntry>& records,
                    std::vector<std::uint32_t>* groupOf = nullptr);

}  // namespace zd
