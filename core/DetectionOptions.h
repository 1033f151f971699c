#pragma once
// What decides a detection: the key columns and every option that changes which keys are
// equal or which member of a group stays. One value, so that whatever keeps the result
// of a detection (the groups kept for a rerun, a deletion kept for undo) keeps all of it
// and compares all of it: an option added here is never left out of a comparison.

#include <cstddef>
#include <string>
#include <vector>

#include "core/KeyNormalizer.h"

namespace zd {

// Which member of each run of identical keys in a group stays unchecked.
enum class TKeep {
  First,     // "první"
  Last,      // "poslední"
  Complete,  // "nejúplnější": the most non-empty values; the first of them on a tie
};

struct TKeyColumn {
  std::u16string Caption;  // the column's header text when it was added
  std::size_t ValueIndex;  // 0-based index of the value in a row

  friend bool operator==(const TKeyColumn&, const TKeyColumn&) = default;
};

struct TDetectionOptions {
  std::vector<TKeyColumn> KeyColumns;
  bool IgnoreCase = true;
  bool IgnoreEmpty = false;  // a record with an empty key value is in no group
  bool IgnoreAccents = false;
  bool IgnoreSpacing = false;
  bool AnyWordOrder = false;
  bool Typos = false;  // "Tolerovat překlepy"
  TKeep Keep = TKeep::First;

  TMatchOptions Match() const { return {IgnoreAccents, IgnoreSpacing, AnyWordOrder}; }
  // Equal in all but Keep: the groups are the same, only the marks within them may differ.
  bool SameGroups(const TDetectionOptions& other) const {
    TDetectionOptions same = other;
    same.Keep = Keep;
    return same == *this;
  }

  friend bool operator==(const TDetectionOptions&, const TDetectionOptions&) = default;
};

}  // namespace zd
