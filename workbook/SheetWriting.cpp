/*
 * Implements the shared helpers of the .xlsx and .ods writers and the checks that run before
 * either one writes. WriteWorkbook first calls SheetLimitFailure, which walks every row and value
 * once and returns the user's message for the first thing that does not fit. Only then does it
 * pick the format's writer. The writer fills a temporary path from the file replacement, and that
 * path takes the target's place only after a complete write. The column widths, date pictures and
 * strict UTF-8 helpers are used by the writers while they stream the rows.
 */
#include "workbook/SheetWriting.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/StringTable.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace zd {

std::size_t TTableRows::RowCount() const { return table_.RowCount(); }
std::size_t TTableRows::RowLength(std::size_t row) const { return table_.RowLength(row); }
std::string_view TTableRows::Utf8(std::size_t row, std::size_t col) const {
  return table_.Utf8(row, col);
}

namespace sheet {

namespace {

std::u16string Count(std::size_t n) { return platform::CountToText(n); }

// Rows and columns are named counting from 1, so r = 0, c = 2 names row 1 and column 3.
std::u16string Place(std::size_t row, std::size_t col) {
  return u"v řádku " + Count(row + 1) + u", sloupci " + Count(col + 1);
}

// Appended to every limit failure, after its own sentence.
constexpr std::u16string_view kUseCsv = u" Uložte tabulku jako CSV, ten pojme vše.";

// The first character that XML 1.0 cannot carry at all.
std::optional<char32_t> ForbiddenInXml(std::string_view utf8) {
  // Goes byte by byte. Each byte below 0x20 other than tab, LF and CR is returned as its own code.
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return c;
    // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
    if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
        static_cast<unsigned char>(utf8[i + 2]) >= 0xBE) {
      // EF BF BE gives 0xFFFE and EF BF BF gives 0xFFFF.
      return 0xFFFE + (static_cast<unsigned char>(utf8[i + 2]) - 0xBE);
    }
  }
  return std::nullopt;
}

std::u16string CodePoint(char32_t c) {
  char text[16];
  // Gives at least four hex digits, so 0x1 is shown as "U+0001".
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return platform::FromUtf8(text);
}

}  // namespace

// Counts each byte that is not a continuation byte (10xxxxxx) as one unit, and a lead byte from
// 0xF0 up as a second unit. For example, C3 A9 gives 1, and F0 9F 98 80 gives 2.
std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;  // a pair of surrogates
  }
  return units;
}

std::size_t ColumnCount(const TRowSource& rows) {
  std::size_t columns = 0;
  for (std::size_t r = 0; r < rows.RowCount(); ++r) columns = std::max(columns, rows.RowLength(r));
  return columns;
}

// Only the first 5000 rows are measured. `columns` must be at least the length of every sampled
// row, because `longest` is indexed by column. A width is the longest length plus one, clamped to
// 6..60: a longest of 2 gives 6, 10 gives 11, and 100 gives 60.
std::vector<double> ColumnWidths(const TRowSource& rows, std::size_t columns, bool header) {
  constexpr std::size_t kSampleRows = 5000;
  std::vector<std::size_t> longest(columns, 0);
  const std::size_t sample = std::min(rows.RowCount(), kSampleRows);
  for (std::size_t r = 0; r < sample; ++r) {
    for (std::size_t c = 0; c < rows.RowLength(r); ++c) {
      // A bold name with the filter button beside it takes some three characters more.
      const std::size_t length = Utf16Length(rows.Utf8(r, c)) + (header && r == 0 ? 3 : 0);
      longest[c] = std::max(longest[c], length);
    }
  }
  std::vector<double> widths(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    widths[c] = static_cast<double>(std::clamp<std::size_t>(longest[c] + 1, 6, 60));
  }
  return widths;
}

// Splits the pattern into runs of one repeated letter, which become fields, and literal text. For
// example, "d.M.yyyy" gives d×1, ".", M×1, ".", y×4.
std::vector<TPicturePart> DatePicture(bool time) {
  const platform::TLocaleSettings& settings = platform::CurrentSettings();
  std::u16string pattern = settings.shortDateFormat;
  if (time) pattern += u" " + settings.longTimeFormat;
  std::vector<TPicturePart> parts;
  auto literal = [&parts](std::u16string_view text) {
    if (text.empty()) return;
    // Literal text joins the previous part unless that part is a field, so neighbouring literals
    // stay one part.
    if (parts.empty() || parts.back().Letter != 0) parts.push_back({});
    parts.back().Literal.append(text);
  };
  for (std::size_t i = 0; i < pattern.size();) {
    const char16_t c = pattern[i];
    if (c == u'\'') {
      // Quoted text; '' is an apostrophe.
      std::size_t j = i + 1;
      std::u16string text;
      while (j < pattern.size()) {
        if (pattern[j] == u'\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == u'\'') {
            text.push_back(u'\'');
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        text.push_back(pattern[j++]);
      }
      // A pair of quotes with nothing between them stands for one apostrophe.
      literal(j == i + 2 ? u"'" : text);
      i = j;
      continue;
    }
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      std::size_t j = i;
      while (j < pattern.size() && pattern[j] == c) ++j;
      parts.push_back({c, static_cast<int>(j - i), {}});
      i = j;
      continue;
    }
    literal(std::u16string_view(&pattern[i], 1));
    ++i;
  }
  return parts;
}

// The text is rewritten only when the table may hold surrogate forms and this value has them. The
// result may then be a view into `buffer`, so `buffer` must outlive it. ToStrictUtf8 must write no
// more bytes than its input, since that is all the buffer is given.
std::string_view ValidUtf8(std::string_view utf8, bool mayHoldSurrogates, std::string& buffer) {
  if (!mayHoldSurrogates || !platform::HasSurrogateForms(utf8)) return utf8;
  buffer.resize(utf8.size());
  buffer.resize(platform::ToStrictUtf8(utf8, buffer.data()));
  return buffer;
}

std::u16string SheetNameOf(const TSheetOptions& options) {
  return options.SheetName.empty() ? std::u16string(u"List1") : options.SheetName;
}

}  // namespace sheet

// Checks in order: the row count, then each row's length, then each value's length. For .ods only,
// it also checks each value's characters. The first failure found is the one reported.
std::optional<platform::TFailure> SheetLimitFailure(const TRowSource& rows,
                                                    TWorkbookFormat format) {
  const std::u16string sentence = u"Tabulku nelze uložit jako sešit: ";
  if (rows.RowCount() > kSheetMaxRows) {
    return platform::TFailure{sentence + u"má " + sheet::Count(rows.RowCount()) +
                                  u" řádků, list sešitu jich pojme nejvýš " +
                                  sheet::Count(kSheetMaxRows) + u"." +
                                  std::u16string(sheet::kUseCsv),
                              {}};
  }
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    const std::size_t length = rows.RowLength(r);
    if (length > kSheetMaxColumns) {
      return platform::TFailure{sentence + u"řádek " + sheet::Count(r + 1) + u" má " +
                                    sheet::Count(length) + u" hodnot, list sešitu pojme nejvýš " +
                                    sheet::Count(kSheetMaxColumns) + u" sloupců." +
                                    std::u16string(sheet::kUseCsv),
                                {}};
    }
    for (std::size_t c = 0; c < length; ++c) {
      const std::string_view value = rows.Utf8(r, c);
      // A UTF-16 unit needs at least one UTF-8 byte, so values whose byte count is within the
      // limit skip the exact count.
      if (value.size() > kCellMaxLength) {
        const std::size_t units = sheet::Utf16Length(value);
        if (units > kCellMaxLength) {
          return platform::TFailure{
              sentence + u"hodnota " + sheet::Place(r, c) + u" má " + sheet::Count(units) +
                  u" znaků, buňka sešitu pojme nejvýš " + sheet::Count(kCellMaxLength) + u"." +
                  std::u16string(sheet::kUseCsv),
              {}};
        }
      }
      // .xlsx writes such characters in its own escaped form; OpenDocument has none.
      if (format == TWorkbookFormat::kOds) {
        if (const std::optional<char32_t> bad = sheet::ForbiddenInXml(value)) {
          return platform::TFailure{sentence + u"hodnota " + sheet::Place(r, c) +
                                        u" obsahuje řídicí znak " + sheet::CodePoint(*bad) +
                                        u", který tabulka OpenDocument neumí uložit." +
                                        std::u16string(sheet::kUseCsv),
                                    {}};
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace zd

namespace zd {

// When the writer fails it returns before Commit, so the file already at `fileName` is left as it
// was. A nonzero Commit error becomes a write failure.
platform::TResult WriteWorkbook(const TRowSource& rows, const std::u16string& fileName,
                                TWorkbookFormat format, const TSheetOptions& options) {
  if (std::optional<platform::TFailure> failure = SheetLimitFailure(rows, format)) return *failure;
  platform::TFileReplacement file(fileName);
  platform::TResult written = format == TWorkbookFormat::kXlsx
                                  ? sheet::WriteXlsxFile(rows, file.TempPath(), options)
                                  : sheet::WriteOdsFile(rows, file.TempPath(), options);
  if (!written) return written;
  if (const int error = file.Commit()) return platform::WriteFailure(error);
  return {};
}

}  // namespace zd
