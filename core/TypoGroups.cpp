#include "core/TypoGroups.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string_view>
#include <utility>

#include "core/CollationGroups.h"
#include "core/DuplicateFinder.h"
#include "core/TextInterner.h"
#include "core/TypoPairs.h"
#include "platform/threads.h"

namespace zd {

namespace {

constexpr std::uint32_t kNone = TInterner<std::u16string_view>::kNone;
using TPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The close values of each distinct value of a column, other than itself.
struct TNeighbours {
  std::vector<std::uint32_t> begin;  // one more than the values
  std::vector<std::uint32_t> other;
  std::size_t Count(std::uint32_t v) const { return begin[v + 1] - begin[v]; }
  const std::uint32_t* Of(std::uint32_t v) const { return other.data() + begin[v]; }
};

TNeighbours NeighboursOf(std::size_t values, const TPairs& pairs) {
  TNeighbours n;
  n.begin.assign(values + 1, 0);
  for (const auto& [a, b] : pairs) {
    ++n.begin[a + 1];
    ++n.begin[b + 1];
  }
  std::partial_sum(n.begin.begin(), n.begin.end(), n.begin.begin());
  n.other.resize(pairs.size() * 2);
  std::vector<std::uint32_t> next(n.begin.begin(), n.begin.end() - 1);
  for (const auto& [a, b] : pairs) {
    n.other[next[a]++] = b;
    n.other[next[b]++] = a;
  }
  return n;
}

// Numbers for distinct byte strings, in the order they first come; each new one is
// copied to a row of `rows`, where later ones are compared with it.
class TUtf8Numbers {
 public:
  explicit TUtf8Numbers(TStringTable& rows) : rows_(rows), numbers_(textOf_) {}
  std::uint32_t Add(std::string_view bytes) {
    const auto [id, added] = numbers_.Find(bytes);
    if (added) {
      rows_.AppendRow();
      rows_.AppendUtf8(id, bytes);
    }
    return id;
  }

 private:
  struct TextOf {
    const TStringTable& rows;
    std::string_view operator()(std::uint32_t id) const { return rows.Utf8(id, 0); }
  };
  TStringTable& rows_;
  TextOf textOf_{rows_};
  TGrowingByteNumbers<TextOf> numbers_;
};

// The values of one key column: each record's value number (kNone for a record out of
// every group) and the close values of each.
struct TColumnValues {
  std::vector<std::uint32_t> valueOf;
  TNeighbours neighbours;
};

// A key column's stored values, each distinct one once, and each record's number for
// its value (kNone for a record out of every group).
struct TStoredValues {
  std::vector<std::uint32_t> rawOf;
  TStringTable raw;
};

// A list repeats its names and towns many times over: the records' values are told
// apart by their stored bytes first, so that only the distinct ones are normalised.
// This needs neither a collator nor anything shared, so the columns can be numbered on
// different threads.
TStoredValues StoredValues(const TStringTable& table, std::size_t firstRow,
                           const TKeyColumn& column, const std::vector<std::uint32_t>& groupOf) {
  const std::size_t count = groupOf.size();
  TStoredValues out;
  out.rawOf.assign(count, kNone);
  TUtf8Numbers numbers(out.raw);
  for (std::size_t i = 0; i < count; ++i) {
    if (groupOf[i] != kNoGroup)
      out.rawOf[i] = numbers.Add(table.Utf8(firstRow + i, column.ValueIndex));
  }
  return out;
}

TColumnValues ColumnValues(TStoredValues stored, const TKeyColumn& column, bool ignoreCase,
                           const TMatchOptions& match) {
  std::vector<std::uint32_t>& rawOf = stored.rawOf;
  TStringTable& raw = stored.raw;
  const std::size_t count = rawOf.size();
  // The same normalisation as the whole key's: one column's key is its value and a space.
  TDuplicateKeys keys;
  keys.Build(raw, 0, raw.RowCount(), {TKeyColumn{column.Caption, 0}}, false, ignoreCase, match);
  const std::size_t distinct = raw.RowCount();
  // The pair search that follows takes the most memory: what it does not need goes first.
  raw = TStringTable();
  auto valueAt = [&keys](std::size_t i) {
    const std::u16string_view key = keys.Key(i);
    return key.substr(0, key.size() - 1);
  };
  TColumnValues out;
  std::vector<std::u16string_view> texts;
  const std::size_t threads = platform::WorkerThreads();
  std::vector<std::uint32_t> valueOfRaw;
  NumberDistinctTexts(
      distinct, valueAt, [](std::size_t) { return false; }, threads, valueOfRaw, texts);
  out.valueOf.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    out.valueOf[i] = rawOf[i] == kNone ? kNone : valueOfRaw[rawOf[i]];
  std::vector<std::uint32_t>().swap(rawOf);
  std::vector<std::uint32_t>().swap(valueOfRaw);

  TPairs pairs = FindTypoPairs(texts, ignoreCase, threads);
  // Values the collation finds equal are close as well, except that an empty value is
  // close only to an empty one (a text of ignorable characters may compare equal to it).
  TCollationGroupsOptions options;
  options.threads = threads;
  const std::vector<std::uint32_t> classOf = GroupByCollation(texts, options);
  std::vector<std::uint32_t> byClass(texts.size());
  std::iota(byClass.begin(), byClass.end(), 0);
  std::stable_sort(byClass.begin(), byClass.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return classOf[a] < classOf[b]; });
  for (std::size_t from = 0; from < byClass.size();) {
    std::size_t to = from + 1;
    while (to < byClass.size() && classOf[byClass[to]] == classOf[byClass[from]]) ++to;
    for (std::size_t x = from; x < to; ++x) {
      for (std::size_t y = x + 1; y < to; ++y) {
        const std::uint32_t a = std::min(byClass[x], byClass[y]);
        const std::uint32_t b = std::max(byClass[x], byClass[y]);
        if (texts[a].empty() != texts[b].empty()) continue;
        pairs.emplace_back(a, b);
      }
    }
    from = to;
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  out.neighbours = NeighboursOf(texts.size(), pairs);
  return out;
}

// A pair of numbers as one, so that pairs sort as plain numbers.
std::uint64_t Packed(std::uint32_t high, std::uint32_t low) {
  return (std::uint64_t{high} << 32) | low;
}

class TUnionFind {
 public:
  explicit TUnionFind(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
  std::uint32_t Find(std::uint32_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }
  // The smaller number stays the root, so the result does not depend on the order of
  // the unions.
  void Join(std::uint32_t a, std::uint32_t b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return;
    if (a < b) std::swap(a, b);
    parent_[a] = b;
  }

 private:
  std::vector<std::uint32_t> parent_;
};

}  // namespace

void JoinSimilarRecords(const TStringTable& table, std::size_t firstRow,
                        const std::vector<TKeyColumn>& keyColumns, bool ignoreCase,
                        const TMatchOptions& match, TGrouping& grouping) {
  std::vector<std::uint32_t>& groupOf = grouping.GroupOf;
  const std::size_t count = groupOf.size();
  grouping.Similar.assign(count, 0);
  if (keyColumns.empty()) return;

  // Level 1: the prefixes are the first column's values. A close pair of prefixes is
  // packed as (smaller << 32) | larger, so that the pairs sort as plain numbers.
  // Every column's stored values are numbered first, two columns at a time.
  std::vector<TStoredValues> stored(keyColumns.size());
  platform::RunOnTwoThreads([&](std::size_t part) {
    for (std::size_t c = part; c < keyColumns.size(); c += 2)
      stored[c] = StoredValues(table, firstRow, keyColumns[c], groupOf);
  });
  TColumnValues first = ColumnValues(std::move(stored[0]), keyColumns[0], ignoreCase, match);
  std::vector<std::uint32_t> nodeOf = std::move(first.valueOf);
  std::size_t nodes = first.neighbours.begin.size() - 1;
  std::vector<std::uint64_t> close;
  for (std::uint32_t a = 0; a < nodes; ++a) {
    for (std::size_t k = 0; k < first.neighbours.Count(a); ++k) {
      const std::uint32_t b = first.neighbours.Of(a)[k];
      if (a < b) close.push_back(Packed(a, b));
    }
  }

  for (std::size_t level = 1; level < keyColumns.size(); ++level) {
    const TColumnValues column =
        ColumnValues(std::move(stored[level]), keyColumns[level], ignoreCase, match);
    // The prefixes one value longer. The records go in order of (parent, last value) by
    // two counting passes, last value then parent, so that each new prefix is a run of
    // records and the children of one parent a run sorted by value, where a binary search
    // finds a value; a map of all the prefixes would miss the cache at every record.
    const std::size_t values = column.neighbours.begin.size() - 1;
    std::vector<std::uint32_t> byValue, order;
    {
      std::vector<std::uint32_t> at(values + 1, 0);
      for (std::size_t i = 0; i < count; ++i) {
        if (nodeOf[i] != kNone) ++at[column.valueOf[i] + 1];
      }
      std::partial_sum(at.begin(), at.end(), at.begin());
      byValue.resize(at[values]);
      for (std::uint32_t i = 0; i < count; ++i) {
        if (nodeOf[i] != kNone) byValue[at[column.valueOf[i]]++] = i;
      }
    }
    {
      std::vector<std::uint32_t> at(nodes + 1, 0);
      for (const std::uint32_t i : byValue) ++at[nodeOf[i] + 1];
      std::partial_sum(at.begin(), at.end(), at.begin());
      order.resize(byValue.size());
      for (const std::uint32_t i : byValue) order[at[nodeOf[i]]++] = i;
    }
    std::vector<std::uint32_t>().swap(byValue);
    std::vector<std::uint32_t> valueOf;
    std::vector<std::uint32_t> childBegin(nodes + 1, 0);
    std::uint32_t lastParent = kNone, lastValue = kNone;
    for (const std::uint32_t i : order) {
      const std::uint32_t parent = nodeOf[i], value = column.valueOf[i];
      if (parent != lastParent || value != lastValue) {
        valueOf.push_back(value);
        ++childBegin[parent + 1];
        lastParent = parent;
        lastValue = value;
      }
      nodeOf[i] = static_cast<std::uint32_t>(valueOf.size() - 1);
    }
    std::vector<std::uint32_t>().swap(order);
    std::partial_sum(childBegin.begin(), childBegin.end(), childBegin.begin());
    // The child of parent `p` with value `b`, or kNone.
    auto childWith = [&](std::uint32_t from, std::uint32_t to, std::uint32_t b) {
      const auto at = std::lower_bound(valueOf.begin() + from, valueOf.begin() + to, b);
      return at != valueOf.begin() + to && *at == b
                 ? static_cast<std::uint32_t>(at - valueOf.begin())
                 : kNone;
    };

    // The pairs of the new level come from two halves, one per thread: the parents by
    // their children, then the close pairs of parents.
    std::vector<std::uint64_t> half[2];
    const std::uint32_t middleParent = static_cast<std::uint32_t>(
        std::lower_bound(childBegin.begin(), childBegin.end() - 1, childBegin[nodes] / 2) -
        childBegin.begin());
    platform::RunOnTwoThreads([&](std::size_t part) {
      std::vector<std::uint64_t>& next = half[part];
      // Under one parent: the children whose last values are close. The neighbours are
      // sorted, so those above the child's own value are found further up its run.
      const std::uint32_t parentEnd = part == 0 ? middleParent : static_cast<std::uint32_t>(nodes);
      for (std::uint32_t p = part == 0 ? 0 : middleParent; p < parentEnd; ++p) {
        for (std::uint32_t c = childBegin[p]; c + 1 < childBegin[p + 1]; ++c) {
          const std::uint32_t a = valueOf[c];
          const std::uint32_t* neighbour = column.neighbours.Of(a);
          const std::uint32_t* neighboursEnd = neighbour + column.neighbours.Count(a);
          neighbour = std::upper_bound(neighbour, neighboursEnd, a);
          for (std::uint32_t from = c + 1; neighbour != neighboursEnd; ++neighbour) {
            const std::uint32_t other = childWith(from, childBegin[p + 1], *neighbour);
            if (other == kNone) continue;
            next.push_back(Packed(c, other));
            from = other + 1;
          }
        }
      }
      // Under two close parents: a child of the one with fewer children, against the same
      // or a close value under the other.
      const std::size_t closeEnd = part == 0 ? close.size() / 2 : close.size();
      for (std::size_t k = part == 0 ? 0 : close.size() / 2; k < closeEnd; ++k) {
        std::uint32_t p = static_cast<std::uint32_t>(close[k] >> 32);
        std::uint32_t q = static_cast<std::uint32_t>(close[k]);
        if (childBegin[p + 1] - childBegin[p] > childBegin[q + 1] - childBegin[q]) std::swap(p, q);
        if (childBegin[p] == childBegin[p + 1]) continue;
        for (std::uint32_t c = childBegin[p]; c < childBegin[p + 1]; ++c) {
          const std::uint32_t a = valueOf[c];
          auto tryValue = [&](std::uint32_t b) {
            const std::uint32_t other = childWith(childBegin[q], childBegin[q + 1], b);
            if (other != kNone) next.push_back(Packed(std::min(c, other), std::max(c, other)));
          };
          tryValue(a);
          for (std::size_t n = 0; n < column.neighbours.Count(a); ++n)
            tryValue(column.neighbours.Of(a)[n]);
        }
      }
      std::sort(next.begin(), next.end());
      next.erase(std::unique(next.begin(), next.end()), next.end());
    });
    std::vector<std::uint64_t> next(half[0].size() + half[1].size());
    next.erase(std::set_union(half[0].begin(), half[0].end(), half[1].begin(), half[1].end(),
                              next.begin()),
               next.end());
    std::vector<std::uint64_t>().swap(half[0]);
    std::vector<std::uint64_t>().swap(half[1]);
    close = std::move(next);
    nodes = valueOf.size();
  }

  // Whole tuples now: records with the same tuple have the same key and so the same
  // group already; close tuples join their groups.
  std::vector<std::uint32_t> groupOfNode;
  for (std::size_t i = 0; i < count; ++i) {
    if (nodeOf[i] == kNone) continue;
    if (nodeOf[i] >= groupOfNode.size()) groupOfNode.resize(std::size_t(nodeOf[i]) + 1, kNone);
    groupOfNode[nodeOf[i]] = groupOf[i];
  }
  TUnionFind groups(count);
  for (const std::uint64_t pair : close)
    groups.Join(groupOfNode[pair >> 32], groupOfNode[static_cast<std::uint32_t>(pair)]);

  // A member whose key no other member shares, by the collation, is there only as a
  // look-alike.
  std::vector<std::uint32_t> exactSize(count, 0), size(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (groupOf[i] == kNoGroup) continue;
    ++exactSize[groupOf[i]];
    ++size[groups.Find(groupOf[i])];
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (groupOf[i] == kNoGroup) continue;
    const std::uint32_t group = groups.Find(groupOf[i]);
    grouping.Similar[i] = size[group] >= 2 && exactSize[groupOf[i]] < 2 ? 1 : 0;
    groupOf[i] = group;
  }
}

}  // namespace zd
