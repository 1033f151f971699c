#pragma once
// Values of one key column that differ by a slip of the keyboard.
//
// Two values are look-alikes when the shorter has at least 4 characters (code points),
// their digits read in order are the same, and their optimal string alignment distance
// (inserted, deleted or replaced characters and swaps of two neighbours, no character
// edited twice) is at most 1, or at most 2 when the shorter has 8 characters or more.
//
// Comparing every value with every other is out of the question for a million values.
// Two values within distance d of each other become the same text once at most d
// characters are deleted from each (a replaced character is deleted on both sides, a
// swapped pair loses one of its two characters on both sides). Short values are entered
// under their variants with one deletion; long ones under the halves of the texts they
// may share, whole or with one character deleted (see TypoPairs.cpp); only values that
// share a key are compared. A half shared by many values (the domain of e-mail
// addresses) would make that the square of their number, so such values are told apart
// once more by the halves of the rest of their texts. The keys are made in passes of
// bounded size, chosen by the first two characters a key starts with, so that memory
// stays a few tens of megabytes however many values there are.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace zd {

// The pairs (a, b), a < b, of indexes into `values` that are look-alikes, sorted. With
// `foldCase`, characters are compared after the simple Unicode case fold. `threads`
// passes run at once; the result does not depend on it.
// `passEntries` bounds the keys one pass holds (8 bytes each, twice over while they
// are sorted); tests make it small to get many passes. Values of long keys shared by more
// than `largeRun` values are told apart by the rest of their texts rather than compared
// all with all; tests make it small to take that way everywhere.
inline constexpr std::size_t kTypoPassEntries = std::size_t{1} << 22;
inline constexpr std::size_t kTypoLargeRun = 48;
std::vector<std::pair<std::uint32_t, std::uint32_t>> FindTypoPairs(
    const std::vector<std::u16string_view>& values, bool foldCase, std::size_t threads,
    std::size_t passEntries = kTypoPassEntries, std::size_t largeRun = kTypoLargeRun);

// Whether two values, already turned into code points (and folded as above), are
// look-alikes.
bool TypoClose(std::u32string_view a, std::u32string_view b);

// Which UTF-16 units of `value` an optimal alignment with `reference` does not match
// (replaced, inserted or swapped), 1 for each such unit; for showing the slip. Empty
// for values too long to align cheaply.
std::vector<std::uint8_t> DifferingUnits(std::u16string_view value, std::u16string_view reference);

// The code points of a value, folded with `foldCase`.
void AppendCodePoints(std::u16string_view value, bool foldCase, std::u32string& out);

}  // namespace zd
