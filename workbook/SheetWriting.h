#pragma once
// What the .xlsx and .ods writers share: the sizes of the columns, the date forms as
// pictures and the text of a value as the file holds it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/SheetWriters.h"

namespace zd::sheet {

// UTF-16 units of a text in the lossless UTF-8 form.
std::size_t Utf16Length(std::string_view utf8);

// The widest row.
std::size_t ColumnCount(const TRowSource& rows);

// Each column's width in characters, guessed from its first few thousand values (the
// header's with room for the filter button), within sensible bounds.
std::vector<double> ColumnWidths(const TRowSource& rows, std::size_t columns, bool header);

// A piece of a date or time picture: a field letter repeated `Count` times (y, M, d, H,
// h, m, s, a), or a literal text.
struct TPicturePart {
  char16_t Letter = 0;  // 0 for a literal
  int Count = 0;
  std::u16string Literal;
};
// The user's short date form, and with `time` its long time form after a blank.
std::vector<TPicturePart> DatePicture(bool time);

// The value as valid UTF-8: a lone surrogate kept by the table becomes U+FFFD.
std::string_view ValidUtf8(std::string_view utf8, bool mayHoldSurrogates, std::string& buffer);

// The sheet name the file gets: the given one, else "List1".
std::u16string SheetNameOf(const TSheetOptions& options);

}  // namespace zd::sheet

namespace zd::sheet {

// The writers of each format, to a new file by its system name; the rows fit.
platform::TResult WriteXlsxFile(const TRowSource& rows, const std::string& path,
                                const TSheetOptions& options);
platform::TResult WriteOdsFile(const TRowSource& rows, const std::string& path,
                               const TSheetOptions& options);

}  // namespace zd::sheet
