#pragma once
// Groups of records that are alike but for slips of the keyboard.
//
// Two values of a key column are close when the collation finds them equal, or when they
// are look-alikes (core/TypoPairs.h); an empty value is close only to an empty one. Two
// records are similar when the values of every key column are close, and a group is a
// connected set of records joined by equal keys or by similarity.
//
// Records are never compared pair by pair. Each key column's distinct values get their
// close neighbours once; then the records' value tuples are joined one column at a time,
// as a tree of prefixes: two prefixes of k + 1 values are close when their first k
// values are (the same prefix, or a close pair found one level up) and their last values
// are close, which a binary search for each neighbour among the other prefix's
// children (a run sorted by value) finds.

#include <cstddef>
#include <vector>

#include "core/DupDocument.h"
#include "core/KeyNormalizer.h"
#include "platform/StringTable.h"

namespace zd {

// Joins the groups of `grouping` (as GroupRecords made them for the same table, key
// columns and options) that hold similar records, and fills grouping.Similar.
void JoinSimilarRecords(const TStringTable& table, std::size_t firstRow,
                        const std::vector<TKeyColumn>& keyColumns, bool ignoreCase,
                        const TMatchOptions& match, TGrouping& grouping);

}  // namespace zd
