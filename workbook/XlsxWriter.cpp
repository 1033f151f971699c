// .xlsx through libzip, as the .ods writer: the package's small parts whole, and the
// sheet made row by row while libzip compresses it. Text goes in as inline strings, so
// that nothing about the sheet has to be kept until its end.

#include <charconv>
#include <cstdio>
#include <string>

#include "platform/utf.h"
#include "workbook/CellTyping.h"
#include "workbook/SheetWriting.h"
#include "workbook/ZipStreaming.h"

namespace zd::sheet {

namespace {

// Writes a one-sheet .xlsx package through TZipWriter. The fixed package parts are constants, the
// workbook and styles parts are built whole as strings, and the worksheet is a TSheet whose Head,
// Row and Tail hooks TStreamedPart calls to make its XML. WriteXlsxFile cleans the sheet name,
// opens the archive, builds these pieces and adds them before Close. Styles are referred to by
// index: Styles writes four cellXfs in TStyle order, and Row picks one with s="1", "2" or "3". All
// text passes through AppendText for XML escaping and Excel's _xHHHH_ form.
constexpr std::string_view kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\""
    " ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\""
    " ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\""
    " ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\""
    " ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

// The package's root relationship, pointing to xl/workbook.xml. Its rId1 is a separate id from the
// workbook's own rId1.
constexpr std::string_view kPackageRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\""
    " Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\""
    " Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// rId1 is the sheet that Workbook's sheet element names through r:id, and rId2 is the styles part.
constexpr std::string_view kWorkbookRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\""
    " Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\""
    " Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\""
    " Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\""
    " Target=\"styles.xml\"/>"
    "</Relationships>";

// Shared by the workbook, styles and worksheet roots. The r prefix is needed by the r:id attribute
// that Workbook writes.
constexpr std::string_view kMainNamespaces =
    " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The cell formats the sheet refers to by number.
enum TStyle { kPlain = 0, kBold = 1, kDate = 2, kDateTime = 3 };

// Accepts an ASCII hex digit in either case, as a reader of the _xHHHH_ form would.
bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Writes plain decimal digits with no locale. The 24 bytes hold the 20 digits of the largest
// uint64.
void AppendNumber(std::string& out, std::uint64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// Writes "_x", four or more uppercase hex digits, then "_". For example, 13 gives "_x000D_".
void AppendUnit(std::string& out, unsigned unit) {
  char form[16];  // room for any unsigned, though only UTF-16 units come here
  std::snprintf(form, sizeof form, "_x%04X_", unit);
  out += form;
}

// Text as an element's or attribute's content. Excel's form for what XML cannot hold: a
// control character (and a carriage return, which XML reading would turn into a line
// feed) is "_xHHHH_", and a "_x" that would read as such a form has its "_" written so.
void AppendText(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The four markup characters become entities, and continue skips the checks below. The
    // apostrophe is left as is, so this text only goes inside double-quoted attributes, as every
    // one here is.
    switch (c) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      default:
        break;
    }
    // Tab and line feed pass through unchanged. For example, byte 0x01 becomes "_x0001_".
    if (c < 0x20 && c != '\t' && c != '\n') {
      AppendUnit(out, c);
    } else if (c == '_' && i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) &&
               IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]) &&
               text[i + 6] == '_') {
      // For text "_x0041_", only the leading underscore is replaced, giving "_x005F_x0041_". The
      // reader then yields "_x0041_" back rather than "A", and the remaining bytes are copied in
      // later passes of the loop.
      AppendUnit(out, '_');
    } else if (c == 0xEF && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0xBF &&
               static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
      // UTF-8 EF BF BE and EF BF BF encode U+FFFE and U+FFFF, which XML does not allow as
      // characters. They become _xFFFE_ or _xFFFF_, and the two continuation bytes are skipped.
      AppendUnit(out, 0xFFFE + (static_cast<unsigned char>(text[i + 2]) - 0xBE));
      i += 2;
    } else {
      // Any other byte, including each byte of a multi-byte UTF-8 sequence, is copied through.
      out.push_back(static_cast<char>(c));
    }
  }
}

// A column name as the sheet addresses it: A, B, … Z, AA, …
void AppendColumnName(std::string& out, std::size_t column) {
  // Letters fill from the end of the buffer, so no reversal is needed. n is the 1-based column
  // number, each step emits (n-1)%26 and moves to (n-1)/26. For example, column 27 gives n=28,
  // which emits 'B' and then 'A', making "AB".
  char name[8];
  char* end = name + sizeof name;
  char* at = end;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) {
    *--at = static_cast<char>('A' + (n - 1) % 26);
  }
  out.append(at, end);
}

// Takes a 0-based row and column, so row 4, column 2 gives "C5".
void AppendCell(std::string& out, std::size_t row, std::size_t col) {
  AppendColumnName(out, col);
  AppendNumber(out, row + 1);
}

// The picture as an Excel number format code.
std::string FormatCode(bool time) {
  // Turns DatePicture's parts, which are literals and pattern letters with counts, into Excel's
  // code letters.
  std::u16string code;
  bool twelveHours = false, hasAmPm = false;
  for (const TPicturePart& part : DatePicture(time)) {
    // Letter 0 marks a literal. A run made only of space . , : / - is written bare. Any other run
    // is put in double quotes, with inner quotes backslashed, so "de" becomes "\"de\"".
    if (part.Letter == 0) {
      bool plain = true;
      for (char16_t c : part.Literal)
        plain = plain && std::u16string_view(u" .,:/-").find(c) != std::u16string_view::npos;
      if (plain) {
        code += part.Literal;
      } else {
        code += u"\"";
        for (char16_t c : part.Literal)
          code += c == u'"' ? std::u16string(u"\\\"") : std::u16string(1, c);
        code += u"\"";
      }
      continue;
    }
    // M and L map to m; H and k map to h; h and K also map to h but mark the hour as 12-hour. Any
    // letter not listed is dropped.
    char16_t letter = 0;
    switch (part.Letter) {
      case u'y':
        letter = u'y';
        break;
      case u'M':
      case u'L':
        letter = u'm';
        break;
      case u'd':
        letter = u'd';
        break;
      case u'H':
      case u'k':
        letter = u'h';
        break;
      case u'h':
      case u'K':
        letter = u'h';
        twelveHours = true;
        break;
      case u'm':
        letter = u'm';
        break;
      case u's':
        letter = u's';
        break;
      // Writes AM/PM once, whatever the count, and records it so the check after the loop adds no
      // second one.
      case u'a':
        code += u"AM/PM";
        hasAmPm = true;
        continue;
      default:
        continue;
    }
    // A year of one or two letters stands for the whole year in these pictures.
    const int count = part.Letter == u'y' && part.Count != 2 ? 4 : part.Count;
    code.append(static_cast<std::size_t>(count), letter);
  }
  // Excel shows h as a 12-hour clock only when AM/PM is present, so it is added when the picture
  // lacks an a.
  if (twelveHours && !hasAmPm) code += u" AM/PM";
  return platform::ToUtf8(code);
}

// The cellXfs follow TStyle order: plain, bold font, format 164 for dates, then format 165 for
// date-times. Row's s values depend on this order. Custom numFmtIds start at 164, clear of Excel's
// built-in ones.
std::string Styles() {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet";
  out += kMainNamespaces;
  out += "><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"";
  AppendText(out, FormatCode(false));
  out += "\"/><numFmt numFmtId=\"165\" formatCode=\"";
  AppendText(out, FormatCode(true));
  out +=
      "\"/></numFmts>"
      "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/>"
      "</font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
      "</fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
      "</borders><cellStyleXfs count=\"1\">"
      "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
      "xfId=\"0\"/>"
      "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
      "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\""
      " applyNumberFormat=\"1\"/>"
      "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\""
      " applyNumberFormat=\"1\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
      "</cellStyles></styleSheet>";
  return out;
}

// The range the filter covers, A1 to the last row's last column.
std::string FilterRange(std::size_t rows, std::size_t columns, bool absolute) {
  std::string out = absolute ? "$A$1:$" : "A1:";
  AppendColumnName(out, columns - 1);
  if (absolute) out += "$";
  AppendNumber(out, rows);
  return out;
}

// sheetName arrives as UTF-8 with the characters Excel forbids already replaced by WriteXlsxFile.
std::string Workbook(const std::string& sheetName, std::size_t rows, std::size_t columns,
                     bool filter) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook";
  out += kMainNamespaces;
  out += "><bookViews><workbookView/></bookViews><sheets><sheet name=\"";
  AppendText(out, sheetName);
  out += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
  if (filter) {
    // Excel keeps a filter's range under this hidden name.
    std::string quoted = "'";
    for (const char c : sheetName) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    quoted += "'!" + FilterRange(rows, columns, true);
    out +=
        "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\""
        " hidden=\"1\">";
    AppendText(out, quoted);
    out += "</definedName></definedNames>";
  }
  out += "</workbook>";
  return out;
}

// The stored width of a column that shows `characters` digits of the default font.
double StoredWidth(double characters) {
  constexpr double kDigitPixels = 7, kPadding = 5;
  return static_cast<double>(
             static_cast<long>((characters * kDigitPixels + kPadding) / kDigitPixels * 256)) /
         256;
}

// The sheet's XML, row by row.
class TSheet : public TStreamedPart {
 public:
  // header_ is false for an empty source even when options ask for a header, so an empty sheet
  // gets no frozen pane, bold row or filter. The column count is found once here.
  TSheet(const TRowSource& rows, const TSheetOptions& options)
      : TStreamedPart(rows.RowCount()),
        rows_(rows),
        header_(options.Header && rows.RowCount() > 0),
        columns_(ColumnCount(rows)) {}

 private:
  // The dimension is just A1 for an empty sheet, otherwise the full range from A1.
  void Head(std::string& out) override {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet";
    out += kMainNamespaces;
    out += "><dimension ref=\"";
    out += rows_.RowCount() > 0 && columns_ > 0 ? FilterRange(rows_.RowCount(), columns_, false)
                                                : std::string("A1");
    out += "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">";
    // Freezes the first row so the header stays in view while scrolling.
    if (header_) {
      out +=
          "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
          "<selection pane=\"bottomLeft\"/>";
    }
    out += "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (columns_ > 0) {
      out += "<cols>";
      const std::vector<double> widths = ColumnWidths(rows_, columns_, header_);
      for (std::size_t c = 0; c < columns_; ++c) {
        out += "<col min=\"";
        AppendNumber(out, c + 1);
        out += "\" max=\"";
        AppendNumber(out, c + 1);
        out += "\" width=\"";
        // to_chars of a double gives the shortest form that reads back to the same value, with no
        // locale, so 10.7109375 is written exactly.
        char digits[40];
        out.append(digits,
                   std::to_chars(digits, digits + sizeof digits, StoredWidth(widths[c])).ptr);
        out += "\" customWidth=\"1\"/>";
      }
      out += "</cols>";
    }
    out += "<sheetData>";
  }

  // Empty values are skipped, and a row with no values is left out entirely. Explicit r attributes
  // keep later cells in place.
  void Row(std::string& out, std::size_t r) override {
    const bool names = header_ && r == 0;
    bool opened = false;
    for (std::size_t c = 0; c < rows_.RowLength(r); ++c) {
      const std::string_view value = rows_.Utf8(r, c);
      if (value.empty()) continue;
      if (!opened) {
        out += "<row r=\"";
        AppendNumber(out, r + 1);
        out += "\">";
        opened = true;
      }
      out += "<c r=\"";
      AppendCell(out, r, c);
      // Header cells are not classified and take TTypedCell's default.
      const TTypedCell cell = names ? TTypedCell{} : typer_.Classify(value);
      switch (cell.Kind) {
        case TCellKind::kNumber:
        case TCellKind::kDate:
        case TCellKind::kDateTime: {
          // Numbers get no style; dates get s="2" and date-times s="3", matching the cellXfs order
          // in Styles.
          out += cell.Kind == TCellKind::kNumber ? "\"><v>"
                 : cell.Kind == TCellKind::kDate ? "\" s=\"2\"><v>"
                                                 : "\" s=\"3\"><v>";
          char digits[40];
          out.append(digits, std::to_chars(digits, digits + sizeof digits, cell.Value).ptr);
          out += "</v></c>";
          break;
        }
        case TCellKind::kText: {
          const std::string_view text = ValidUtf8(value, true, valid_);
          out += names ? "\" s=\"1\" t=\"inlineStr\"><is><t" : "\" t=\"inlineStr\"><is><t";
          // Blanks at either end would be dropped by XML reading without this.
          if (IsBlank(text.front()) || IsBlank(text.back())) out += " xml:space=\"preserve\"";
          out.push_back('>');
          AppendText(out, text);
          out += "</t></is></c>";
          break;
        }
      }
    }
    // Closes the row only if a cell opened it.
    if (opened) out += "</row>";
  }

  // The autoFilter condition matches the one WriteXlsxFile uses for filter, so this element and
  // the _FilterDatabase name in Workbook appear together.
  void Tail(std::string& out) override {
    out += "</sheetData>";
    if (header_ && columns_ > 0) {
      out += "<autoFilter ref=\"";
      out += FilterRange(rows_.RowCount(), columns_, false);
      out += "\"/>";
    }
    out +=
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\""
        " footer=\"0.3\"/></worksheet>";
  }

  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  // A reference, so the source must outlive the sheet, which is until the archive is closed.
  const TRowSource& rows_;
  const bool header_;
  const std::size_t columns_;
  const TCellTyper typer_;
  std::string valid_;
};

}  // namespace

platform::TResult WriteXlsxFile(const TRowSource& rows, const std::string& path,
                                const TSheetOptions& options) {
  // Excel's rules for a sheet name: 31 characters, none of []:*?/\ .
  std::u16string name = SheetNameOf(options);
  for (char16_t& c : name) {
    if (std::u16string_view(u"[]:*?/\\").find(c) != std::u16string_view::npos) c = u'_';
  }
  // The length is counted in UTF-16 units.
  if (name.size() > 31) name.resize(31);
  const std::string sheetName = platform::ToUtf8(name);
  // Computed with the same tests TSheet uses for header_ and columns_, so the workbook and sheet
  // agree on whether a filter exists.
  const bool filter = options.Header && rows.RowCount() > 0 && ColumnCount(rows) > 0;

  TZipWriter zip;
  // If opening fails, that result is returned and no part is built.
  if (platform::TResult opened = zip.Open(path); !opened) return opened;
  // Texts that live until the archive is closed.
  const std::string workbook = Workbook(sheetName, rows.RowCount(), ColumnCount(rows), filter);
  const std::string styles = Styles();
  TSheet sheet(rows, options);
  // [Content_Types].xml is added first, then the relationships and parts it and the .rels files
  // name.
  zip.Add("[Content_Types].xml", kContentTypes);
  zip.Add("_rels/.rels", kPackageRelationships);
  zip.Add("xl/workbook.xml", workbook);
  zip.Add("xl/_rels/workbook.xml.rels", kWorkbookRelationships);
  zip.Add("xl/styles.xml", styles);
  zip.Add("xl/worksheets/sheet1.xml", sheet);
  // Close's result is what the caller receives.
  return zip.Close();
}

}  // namespace zd::sheet
