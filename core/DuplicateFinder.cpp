#include "core/DuplicateFinder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>

#include "core/CollationGroups.h"
#include "core/TextInterner.h"
#include "platform/locale.h"
#include "platform/memory.h"
#include "platform/threads.h"

namespace zd {

namespace {

// Every key value is read through here, so that a change in how the table keeps its texts
// is made in one place. `buffer` is for a value that has to be decoded first; the view
// lasts until the next call with the same buffer.
std::u16string_view KeyValue(const TStringTable& table, std::size_t row, std::size_t column,
                             std::u16string& buffer) {
  return table.Text(row, column, buffer);
}

// The length of the keys of records [begin, end) before normalisation, which rarely
// lengthens a value: a buffer of tens of megabytes is sized first rather than grown by
// doubling, which would copy it over.
std::size_t KeysLength(const TStringTable& table, std::size_t firstRow, std::size_t begin,
                       std::size_t end, const std::vector<TKeyColumn>& keyColumns) {
  // A value has no more UTF-16 units than UTF-8 bytes: an upper bound, without decoding.
  std::size_t length = 0;
  for (std::size_t r = begin; r < end; ++r) {
    for (const TKeyColumn& column : keyColumns) {
      length += table.Utf8(firstRow + r, column.ValueIndex).size() + 1;
    }
  }
  return length;
}

constexpr std::uint32_t kNone = TInterner<std::u16string_view>::kNone;

}  // namespace

void TDuplicateKeys::Build(const TStringTable& table, std::size_t firstRow, std::size_t records,
                           const std::vector<TKeyColumn>& keyColumns, bool ignoreEmpty,
                           bool ignoreCase, const TMatchOptions& match) {
  text_.clear();
  std::u16string().swap(second_);
  split_ = SIZE_MAX;
  ends_.clear();
  platform::ReserveAdvised(ends_, records);
  if (match.Any()) {
    BuildNormalized(table, firstRow, records, keyColumns, ignoreEmpty, ignoreCase, match);
    return;
  }
  std::u16string buffer;
  platform::ReserveAdvised(text_, KeysLength(table, firstRow, 0, records, keyColumns));
  for (std::size_t r = 0; r < records; ++r) {
    const std::size_t row = firstRow + r;
    const std::size_t start = text_.size();
    for (const TKeyColumn& column : keyColumns) {
      const std::u16string_view value = KeyValue(table, row, column.ValueIndex, buffer);
      if (ignoreEmpty && value.empty()) {
        text_.resize(start);
        break;
      }
      text_.append(value);
      text_.push_back(u' ');
    }
    ends_.push_back(text_.size());
  }
  // The mapping is per UTF-16 unit, so the whole buffer can go at once.
  if (ignoreCase) platform::LowerCaseInPlace(text_.data(), text_.size());
}

namespace {

// Keys of records [begin, end) into `text`, with the end of each appended to `ends`. Each
// key column has a memo of its own: a list repeats its towns and names many times over.
// The records go in blocks: the values of a block are hashed, their memo places fetched,
// then the texts those places hold, so that the lookups that follow do not each wait for
// memory.
void NormalizeKeys(const TStringTable& table, std::size_t firstRow, std::size_t begin,
                   std::size_t end, const std::vector<TKeyColumn>& keyColumns, bool ignoreEmpty,
                   TKeyNormalizer& normalizer, std::u16string& text,
                   std::vector<std::size_t>& ends) {
  platform::ReserveAdvised(text, text.size() + KeysLength(table, firstRow, begin, end, keyColumns));
  constexpr std::size_t kBlock = 64;
  const std::size_t columns = keyColumns.size();
  std::vector<TNormalizedValueMemo> memos(columns, TNormalizedValueMemo(normalizer));
  std::vector<std::u16string_view> values(kBlock * columns);
  std::vector<std::size_t> hashes(kBlock * columns);
  // A value that must be decoded needs a buffer that lasts through the block.
  std::vector<std::u16string> buffers(kBlock * columns);
  for (std::size_t blockBegin = begin; blockBegin < end; blockBegin += kBlock) {
    const std::size_t blockEnd = std::min(end, blockBegin + kBlock);
    for (std::size_t r = blockBegin, v = 0; r < blockEnd; ++r) {
      for (std::size_t k = 0; k < columns; ++k, ++v) {
        values[v] = KeyValue(table, firstRow + r, keyColumns[k].ValueIndex, buffers[v]);
        if (!memos[k].Remembering()) continue;
        hashes[v] = TNormalizedValueMemo::Hash(values[v]);
        memos[k].Prefetch(hashes[v]);
      }
    }
    for (std::size_t r = blockBegin, v = 0; r < blockEnd; ++r) {
      for (std::size_t k = 0; k < columns; ++k, ++v) {
        if (memos[k].Remembering()) memos[k].PrefetchText(hashes[v]);
      }
    }
    for (std::size_t r = blockBegin, v = 0; r < blockEnd; ++r, v = (r - blockBegin) * columns) {
      const std::size_t start = text.size();
      for (std::size_t k = 0; k < columns; ++k, ++v) {
        const std::size_t valueStart = text.size();
        memos[k].Append(values[v], hashes[v], text);
        if (ignoreEmpty && text.size() == valueStart) {
          text.resize(start);
          break;
        }
        text.push_back(u' ');
      }
      ends.push_back(text.size());
    }
  }
}

// Below this many records a second thread costs more than it saves.
constexpr std::size_t kNormalizedKeysPerThread = 50000;

}  // namespace

void TDuplicateKeys::BuildNormalized(const TStringTable& table, std::size_t firstRow,
                                     std::size_t records, const std::vector<TKeyColumn>& keyColumns,
                                     bool ignoreEmpty, bool ignoreCase,
                                     const TMatchOptions& match) {
  TKeyNormalizer normalizer(match, ignoreCase);
  if (platform::WorkerThreads() < 2 || records < 2 * kNormalizedKeysPerThread) {
    NormalizeKeys(table, firstRow, 0, records, keyColumns, ignoreEmpty, normalizer, text_, ends_);
    return;
  }
  // The second half on a worker thread, into buffers of its own; its words are ordered by
  // a collator of its own, made here.
  const std::size_t half = records / 2;
  std::u16string secondText;
  std::vector<std::size_t> secondEnds;
  platform::ReserveAdvised(secondEnds, records - half);
  platform::TCollationKeys secondCollator;
  platform::RunOnTwoThreads([&](std::size_t part) {
    if (part == 0) {
      NormalizeKeys(table, firstRow, 0, half, keyColumns, ignoreEmpty, normalizer, text_, ends_);
    } else {
      TKeyNormalizer second(match, ignoreCase, &secondCollator);
      NormalizeKeys(table, firstRow, half, records, keyColumns, ignoreEmpty, second, secondText,
                    secondEnds);
    }
  });
  second_ = std::move(secondText);
  split_ = ends_.size();
  ends_.insert(ends_.end(), secondEnds.begin(), secondEnds.end());
}

void TDuplicateKeys::Assign(const std::vector<std::u16string>& keys) {
  text_.clear();
  std::u16string().swap(second_);
  split_ = SIZE_MAX;
  ends_.clear();
  for (const std::u16string& key : keys) {
    text_.append(key);
    ends_.push_back(text_.size());
  }
}

void BuildRecordKey(const TStringTable& table, std::size_t row,
                    const std::vector<TKeyColumn>& keyColumns, bool ignoreEmpty, bool ignoreCase,
                    std::u16string& key, const TMatchOptions& match) {
  key.clear();
  std::u16string buffer;
  if (match.Any()) {
    TKeyNormalizer normalizer(match, ignoreCase);
    for (const TKeyColumn& column : keyColumns) {
      const std::size_t valueStart = key.size();
      normalizer.Append(KeyValue(table, row, column.ValueIndex, buffer), key);
      if (ignoreEmpty && key.size() == valueStart) {
        key.clear();
        break;
      }
      key.push_back(u' ');
    }
    return;
  }
  for (const TKeyColumn& column : keyColumns) {
    const std::u16string_view value = KeyValue(table, row, column.ValueIndex, buffer);
    if (ignoreEmpty && value.empty()) {
      key.clear();
      break;
    }
    key.append(value);
    key.push_back(u' ');
  }
  if (ignoreCase) platform::LowerCaseInPlace(key);
}

TGrouping GroupRecords(const TDuplicateKeys& keys, bool ignoreEmpty,
                       const TProgressRange& progress) {
  const std::size_t count = keys.Count();
  TGrouping grouping;
  // Only a large table reports, after each of its long steps; `within` runs from 0 to
  // 100 over this function.
  constexpr std::size_t kReportFrom = std::size_t{1} << 16;
  auto report = [&](std::size_t within) {
    if (progress.Report)
      progress.Report(progress.From + (progress.To - progress.From) * within / 100);
  };

  // Distinct key texts: most records of a real list differ, but the duplicates share
  // their text and need no sort key of their own.
  // The collator may find a text of ignorable characters equal to the empty one, so
  // ignore-empty tests the text itself.
  const std::size_t threads = platform::WorkerThreads();
  std::vector<std::uint32_t>& textOf = grouping.TextOf;
  std::vector<std::u16string_view> texts;
  // Numbering the distinct texts takes most of the time, the collation about a tenth.
  constexpr std::size_t kNumbered = 85;
  constexpr std::size_t kCollated = 97;
  std::function<void(std::size_t)> numbering;
  if (count >= kReportFrom && progress.Report)
    numbering = [&](std::size_t percent) { report(percent * kNumbered / 100); };
  NumberDistinctTexts(
      count, [&keys](std::size_t i) { return keys.Key(i); },
      [&keys, ignoreEmpty](std::size_t i) { return ignoreEmpty && keys.Key(i).empty(); }, threads,
      textOf, texts, numbering ? &numbering : nullptr);
  if (count >= kReportFrom) report(kNumbered);

  // Texts that compare equal under the collation form a group.
  TCollationGroupsOptions options;
  options.threads = threads;
  const std::vector<std::uint32_t> groupOfText = GroupByCollation(texts, options);
  if (count >= kReportFrom) report(kCollated);

  platform::ReserveAdvised(grouping.GroupOf, count);
  grouping.GroupOf.assign(count, kNoGroup);
  for (std::size_t i = 0; i < count; ++i) {
    if (textOf[i] != kNone) grouping.GroupOf[i] = groupOfText[textOf[i]];
  }
  return grouping;
}

namespace {

// Whether the keep rule hands the kept role from member `kept` on to a later member `i`
// with the same key text.
bool HandsOn(TKeep keep, const std::vector<std::uint32_t>& completeness, std::size_t kept,
             std::size_t i) {
  switch (keep) {
    case TKeep::First:
      return false;
    case TKeep::Last:
      return true;
    case TKeep::Complete:
      return completeness[i] > completeness[kept];
  }
  return false;
}

// Walks the members of groups of two or more in record order, showing them, and checks
// every member but the one the keep rule keeps of each set of members. `keptOf(i, group)`
// is the slot holding the kept member so far of member i's set, SIZE_MAX for a new set.
template <class KeptOf>
void MarkMembers(const std::vector<std::uint32_t>& groupOf,
                 const std::vector<std::uint32_t>& groupSize, TKeep keep,
                 const std::vector<std::uint32_t>& completeness, std::vector<TRecordEntry>& records,
                 bool checksOnly, KeptOf keptOf) {
  const std::size_t count = groupOf.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t group = groupOf[i];
    if (group == kNoGroup || groupSize[group] < 2) continue;
    TRecordEntry& record = records[i];
    if (!checksOnly) {
      record.Visible = true;
      record.Grouped = true;
    }
    std::size_t& first = keptOf(i, group);
    if (first == SIZE_MAX) {
      first = i;
    } else if (HandsOn(keep, completeness, first, i)) {
      records[first].Checked = true;
      first = i;
    } else {
      record.Checked = true;
    }
  }
}

}  // namespace

void MarkGroups(const TGrouping& grouping, TKeep keep,
                const std::vector<std::uint32_t>& completeness, std::vector<TRecordEntry>& records,
                bool checksOnly) {
  const std::vector<std::uint32_t>& groupOf = grouping.GroupOf;
  const std::vector<std::uint32_t>& textOf = grouping.TextOf;
  const std::size_t count = groupOf.size();
  std::uint32_t groups = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (groupOf[i] != kNoGroup) groups = std::max(groups, groupOf[i] + 1);
  }
  std::vector<std::uint32_t> groupSize;
  platform::ReserveAdvised(groupSize, groups);
  groupSize.assign(groups, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (groupOf[i] != kNoGroup) ++groupSize[groupOf[i]];
  }
  if (!grouping.Similar.empty()) {
    // With look-alikes in the groups, the members written the same form a set wherever
    // they stand in the group, and each set keeps one member. A member alone with its
    // text is left for the user to judge: a look-alike is a guess, and nothing is checked
    // on a guess. Equal texts are in one group, so a set is all the records of one text.
    std::vector<std::size_t> kept(count, SIZE_MAX);
    MarkMembers(groupOf, groupSize, keep, completeness, records, checksOnly,
                [&](std::size_t i, std::uint32_t) -> std::size_t& { return kept[textOf[i]]; });
    return;
  }
  // Members of a group come in record order, as they do in a stable sort. A member whose
  // text is the previous member's continues that member's run; the run's kept member so
  // far is its first, and the keep rule may hand that role on.
  std::vector<std::uint32_t> runText;
  platform::ReserveAdvised(runText, groups);
  runText.assign(groups, kNone);
  std::vector<std::size_t> kept;
  platform::ReserveAdvised(kept, groups);
  kept.assign(groups, SIZE_MAX);
  MarkMembers(groupOf, groupSize, keep, completeness, records, checksOnly,
              [&](std::size_t i, std::uint32_t group) -> std::size_t& {
                if (runText[group] != textOf[i]) {
                  runText[group] = textOf[i];
                  kept[group] = SIZE_MAX;
                }
                return kept[group];
              });
}

void MarkDuplicates(const TDuplicateKeys& keys, bool ignoreEmpty,
                    std::vector<TRecordEntry>& records, std::vector<std::uint32_t>* groupOf) {
  TGrouping grouping = GroupRecords(keys, ignoreEmpty);
  MarkGroups(grouping, TKeep::First, {}, records);
  if (groupOf != nullptr) *groupOf = std::move(grouping.GroupOf);
}

}  // namespace zd
