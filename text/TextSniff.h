#pragma once
// Finding the separator of a delimited text whose first record does not hold the one the
// user chose (a comma-separated export opened with ";" selected, or a semicolon list
// opened after a comma file set ",").

#include <cstddef>
#include <string_view>

namespace zd {

// The separators looked for, in the order that settles a tie.
inline constexpr char16_t kSniffedSeparators[] = {u';', u',', u'\t', u'|'};

// Only the start of the text is looked at, this many characters: a first record that
// never ends (a quote never closed) must not cost a pass over a whole large file per
// candidate.
inline constexpr std::size_t kSniffWindow = std::size_t{1} << 20;

// When the first record of the text holds no `chosen` separator outside quotes, the
// candidate that splits the first 20 records (all, if fewer) into the same number (two or
// more) of fields in the most records. A candidate need not occur in the first record (a
// title or comment line may come first), and the chosen separator takes part like one of
// them. 0 when no candidate splits any record or the chosen separator wins. Records and
// quoted fields follow the parser's rules.
char16_t SniffSeparator(std::u16string_view text, char16_t chosen, bool quoting, char16_t quote);

}  // namespace zd
