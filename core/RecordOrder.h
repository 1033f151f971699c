#pragma once
// The grid's own orders and look-ups over the shown records: sorting them by the values of
// one column, and finding a text in them the way people type it (letter case and accents
// aside). Both work on a list of record numbers the caller shows; the document's order
// and flags stay as they are.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/DupDocument.h"

namespace zd {

// How a column's values compare: numbers (in the user's form, "1 234,5") by value, dates
// (in the user's short date form, a time after it allowed) by date, anything else by the
// user's collation. A column is of numbers or dates only when every value that is not
// empty is one.
enum class TColumnKind : std::uint8_t { Text, Number, Date };

// The kind of the values of `column` (as TDupDocument::CellText numbers columns) over the
// records.
TColumnKind KindOfColumn(const TDupDocument& doc, const std::vector<std::uint32_t>& records,
                         std::size_t column);

// Reorders the records by the values of `column`, ascending or descending; records of
// equal values keep their order, and empty values go last either way, as spreadsheets
// place them. Column 0 (the record numbers) is record order.
void SortRecordsByColumn(const TDupDocument& doc, std::size_t column, bool descending,
                         std::vector<std::uint32_t>& records);

// A text to look for, compared with letter case and accents ignored ("novak" finds
// "Novák", "NOVÁK" and "Nováková").
class TTextFinder {
 public:
  explicit TTextFinder(std::u16string_view text);

  bool Empty() const { return needle_.empty(); }
  bool Matches(std::u16string_view cell);
  // The same for a value given by its stored UTF-8 bytes: plain ASCII is folded byte by
  // byte, anything else is decoded into `buffer` first.
  bool MatchesUtf8(std::string_view bytes, std::u16string& buffer);

 private:
  std::u16string needle_;
  std::string asciiNeedle_;  // the folded needle when it is plain ASCII, else empty
  std::u16string folded_;    // a cell's folded text, reused
  std::string foldedAscii_;  // the same for a plain ASCII cell
};

// The first position in `records`, going forward from `start` (or back from it), whose
// record holds the text in a value column; the search goes round past the end (the
// beginning). Nothing when no shown record holds it.
std::optional<std::size_t> FindInRecords(const TDupDocument& doc,
                                         const std::vector<std::uint32_t>& records,
                                         std::size_t start, bool backward, TTextFinder& finder);

}  // namespace zd
