// .ods through libzip: the "mimetype" entry first and stored, as OpenDocument asks, then
// the manifest, the styles with the date forms, the view settings that freeze the
// header, and content.xml made row by row while libzip compresses it.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "platform/utf.h"
#include "workbook/CellTyping.h"
#include "workbook/SheetWriting.h"
#include "workbook/ZipStreaming.h"

namespace zd::sheet {

namespace {

// The body of the "mimetype" entry, which WriteOdsFile adds first and stored; it is the same media
// type the manifest gives for the root entry "/".
constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

constexpr std::string_view kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\""
    " office:version=\"1.2\"";

// Lists the root and the three XML parts; neither the mimetype entry nor the manifest itself is
// listed.
constexpr std::string_view kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
    " manifest:version=\"1.2\">"
    "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\""
    " manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
    "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
    "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
    "<manifest:file-entry manifest:full-path=\"settings.xml\" manifest:media-type=\"text/xml\"/>"
    "</manifest:manifest>";

// Escapes the markup characters for text and for attribute values. Every attribute written in this
// file is delimited by double quotes, so the apostrophe passes through. All other bytes, including
// multi-byte UTF-8 sequences, are copied as they are.
void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
}

// A uint64 has at most 20 decimal digits, so 24 chars always suffice. to_chars writes no
// terminator, so only the range up to the returned pointer is appended.
void AppendNumber(std::string& out, std::uint64_t n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// A paragraph's text: OpenDocument readers fold runs of blanks and drop them at the ends,
// so each blank that would go is written as <text:s/>; tabs and line breaks are elements
// too, and a carriage return a character reference (XML reading would make it a line
// feed).
void AppendParagraphText(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ') {
      std::size_t j = i;
      while (j < text.size() && text[j] == ' ') ++j;
      std::size_t run = j - i;
      // A run with text on both sides keeps its first blank as a plain space, since one blank
      // between characters survives folding; only the rest become elements. "a   b" gives a
      // <text:s text:c="2"/>b, while the leading run in "  x" becomes <text:s text:c="2"/> with no
      // plain space.
      if (i > 0 && j < text.size()) {
        out.push_back(' ');
        --run;
      }
      // A middle run of a single blank has run 0 here and needs nothing more; a lone blank at
      // either end is written as <text:s/>.
      if (run == 1) {
        out += "<text:s/>";
      } else if (run > 1) {
        out += "<text:s text:c=\"";
        AppendNumber(out, run);
        out += "\"/>";
      }
      i = j;
      continue;
    }
    switch (c) {
      case '\t':
        out += "<text:tab/>";
        break;
      case '\n':
        out += "<text:line-break/>";
        break;
      case '\r':
        out += "&#13;";
        break;
      // The double quote is not escaped because this text lands in element content, not in an
      // attribute.
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
    ++i;
  }
}

// Writes n as exactly two digits, so a month of 3 gives "03"; n is expected to lie in 0 to 99.
void AppendTwoDigits(std::string& out, int n) {
  out.push_back(static_cast<char>('0' + n / 10));
  out.push_back(static_cast<char>('0' + n % 10));
}

// The date picture as an OpenDocument date style.
std::string DateStyle(std::string_view name, bool time) {
  std::string out = "<number:date-style style:name=\"";
  out += name;
  out += "\">";
  // Each part carries a Letter and a Count of repeated letters; a Letter of 0 marks literal text
  // held in Literal.
  for (const TPicturePart& part : DatePicture(time)) {
    // A count of two or more selects the long form, as "dd" does against "d".
    const bool long_ = part.Count >= 2;
    const char* style = long_ ? " number:style=\"long\"" : "";
    switch (part.Letter) {
      case 0:
        out += "<number:text>";
        AppendEscaped(out, platform::ToUtf8(part.Literal));
        out += "</number:text>";
        break;
      case u'y':
        // Only a count of exactly two gives the short year; one, three or four letters all give
        // the long year.
        out += part.Count == 2 ? "<number:year/>" : "<number:year number:style=\"long\"/>";
        break;
      case u'M':
      case u'L':
        out += "<number:month";
        out += style;
        // Three or more month letters show the month by name rather than by number.
        if (part.Count >= 3) out += " number:textual=\"true\"";
        out += "/>";
        break;
      case u'd':
        out += std::string("<number:day") + style + "/>";
        break;
      case u'H':
      case u'h':
      case u'k':
      case u'K':
        out += std::string("<number:hours") + style + "/>";
        break;
      case u'm':
        out += std::string("<number:minutes") + style + "/>";
        break;
      case u's':
        out += std::string("<number:seconds") + style + "/>";
        break;
      case u'a':
        out += "<number:am-pm/>";
        break;
      // Letters without a matching case add nothing to the style.
      default:
        break;
    }
  }
  out += "</number:date-style>";
  return out;
}

// N1 and N2 are the date and date-time number styles built from DatePicture. The cell styles Datum
// and DatumCas point at them through style:data-style-name, and Zahlavi makes header text bold.
// content.xml refers to Zahlavi, Datum and DatumCas by style:name, so a rename here must also be
// made there.
std::string Styles() {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles";
  out += kNamespaces;
  out += "><office:styles>";
  out += DateStyle("N1", false);
  out += DateStyle("N2", true);
  out +=
      "<style:style style:name=\"Default\" style:family=\"table-cell\"/>"
      "<style:style style:name=\"Zahlavi\" style:display-name=\"Záhlaví\""
      " style:family=\"table-cell\" style:parent-style-name=\"Default\">"
      "<style:text-properties fo:font-weight=\"bold\"/></style:style>"
      "<style:style style:name=\"Datum\" style:family=\"table-cell\""
      " style:parent-style-name=\"Default\" style:data-style-name=\"N1\"/>"
      "<style:style style:name=\"DatumCas\" style:display-name=\"Datum a čas\""
      " style:family=\"table-cell\" style:parent-style-name=\"Default\""
      " style:data-style-name=\"N2\"/>"
      "</office:styles></office:document-styles>";
  return out;
}

// The header row frozen: the view splits below row 1.
std::string Settings(std::string_view sheetName, bool header) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-settings";
  out += kNamespaces;
  out += "><office:settings>";
  // Without a header nothing is frozen, and the settings element stays empty.
  if (header) {
    out +=
        "<config:config-item-set config:name=\"ooo:view-settings\">"
        "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
        "<config:config-item config:name=\"ViewId\" config:type=\"string\">view1"
        "</config:config-item><config:config-item-map-named config:name=\"Tables\">"
        "<config:config-item-map-entry config:name=\"";
    // The map entry is keyed by the sheet's name. It has to match the table:name in content.xml,
    // and both come from SheetNameOf(options) through ToUtf8.
    AppendEscaped(out, sheetName);
    // VerticalSplitMode 2 with VerticalSplitPosition 1 fixes a split after the first row;
    // HorizontalSplitMode 0 leaves the columns unsplit.
    out +=
        "\"><config:config-item config:name=\"HorizontalSplitMode\" config:type=\"short\">0"
        "</config:config-item>"
        "<config:config-item config:name=\"VerticalSplitMode\" config:type=\"short\">2"
        "</config:config-item>"
        "<config:config-item config:name=\"VerticalSplitPosition\" config:type=\"int\">1"
        "</config:config-item>"
        "<config:config-item config:name=\"ActiveSplitRange\" config:type=\"short\">2"
        "</config:config-item>"
        "<config:config-item config:name=\"PositionBottom\" config:type=\"int\">1"
        "</config:config-item>"
        "</config:config-item-map-entry></config:config-item-map-named>"
        "</config:config-item-map-entry></config:config-item-map-indexed>"
        "</config:config-item-set>";
  }
  out += "</office:settings></office:document-settings>";
  return out;
}

// A column name as the sheet addresses it: A, B, … Z, AA, …
std::string ColumnName(std::size_t column) {
  // Bijective base 26 with no zero digit, on a zero-based column. 0 gives "A" and 25 gives "Z". 26
  // gives n = 27: (27 - 1) % 26 = 0 yields 'A', then n = 1 yields another 'A', so the result is
  // "AA".
  std::string name;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return name;
}

// content.xml, row by row.
class TContent : public TStreamedPart {
 public:
  // header_ is set only when a row exists to carry the names. WriteOdsFile uses the same test for
  // the settings, so the frozen split and the header row agree.
  TContent(const TRowSource& rows, const TSheetOptions& options)
      : TStreamedPart(rows.RowCount()),
        rows_(rows),
        header_(options.Header && rows.RowCount() > 0),
        sheetName_(platform::ToUtf8(SheetNameOf(options))),
        columns_(ColumnCount(rows)) {}

 private:
  void Head(std::string& out) override {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content";
    out += kNamespaces;
    out += "><office:automatic-styles>";
    // One column style per width.
    const std::vector<double> widths = ColumnWidths(rows_, columns_, header_);
    // Maps each rounded width in millimetres to a style number. Numbers run 1, 2, … in order of
    // first appearance, so equal widths share one co style. For widths that round to 21, 21 and 42
    // mm, only co1 and co2 are written.
    std::map<long, std::size_t> styles;
    for (const double width : widths) {
      // The width is scaled by 2.1 and rounded to whole millimetres. The loop below repeats this
      // exact expression to find the style again, so the two must stay identical.
      const long millimetres = std::lround(width * 2.1);
      if (styles.emplace(millimetres, styles.size() + 1).second) {
        out += "<style:style style:name=\"co";
        AppendNumber(out, styles.size());
        out +=
            "\" style:family=\"table-column\"><style:table-column-properties"
            " style:column-width=\"";
        AppendNumber(out, static_cast<std::uint64_t>(millimetres));
        out += "mm\"/></style:style>";
      }
    }
    out += "</office:automatic-styles><office:body><office:spreadsheet><table:table table:name=\"";
    AppendEscaped(out, sheetName_);
    out += "\">";
    for (std::size_t c = 0; c < widths.size();) {
      std::size_t next = c + 1;
      // The key is always present, because the loop above inserted every rounded width;
      // std::map::operator[] on a missing key would insert style number 0.
      const std::size_t style = styles[std::lround(widths[c] * 2.1)];
      while (next < widths.size() && styles[std::lround(widths[next] * 2.1)] == style) ++next;
      out += "<table:table-column table:style-name=\"co";
      AppendNumber(out, style);
      if (next - c > 1) {
        out += "\" table:number-columns-repeated=\"";
        AppendNumber(out, next - c);
      }
      out += "\"/>";
      c = next;
    }
    // Gives the table one column element even when there are no columns.
    if (columns_ == 0) out += "<table:table-column/>";
  }

  void Row(std::string& out, std::size_t r) override {
    // When header_ is set, row 0 is the header row. It goes inside table-header-rows, and its
    // cells are not run through the typer.
    const bool names = header_ && r == 0;
    if (names) out += "<table:table-header-rows>";
    out += "<table:table-row>";
    std::size_t empty = 0;  // cells left out so far, written as one repeated cell
    for (std::size_t c = 0; c < rows_.RowLength(r); ++c) {
      // valid_ is a buffer reused across cells and handed to ValidUtf8 with each value.
      const std::string_view value = ValidUtf8(rows_.Utf8(r, c), true, valid_);
      if (value.empty()) {
        ++empty;
        continue;
      }
      // Empty cells are written only once a filled cell follows, so trailing empty cells of a row
      // produce nothing. Three empties before a value become one cell with
      // number-columns-repeated="3"; a single one becomes a bare cell.
      if (empty > 0) {
        out += "<table:table-cell";
        if (empty > 1) {
          out += " table:number-columns-repeated=\"";
          AppendNumber(out, empty);
          out += "\"";
        }
        out += "/>";
        empty = 0;
      }
      const TTypedCell cell = names ? TTypedCell{} : typer_.Classify(value);
      switch (cell.Kind) {
        case TCellKind::kText:
          // Header text cells take the bold Zahlavi style; other text cells take no style.
          out += names ? "<table:table-cell table:style-name=\"Zahlavi\" "
                         "office:value-type=\"string\"><text:p>"
                       : "<table:table-cell office:value-type=\"string\"><text:p>";
          AppendParagraphText(out, value);
          break;
        case TCellKind::kNumber: {
          // office:value holds the classified number in the shortest form to_chars gives that
          // reads back as the same double, and 40 chars exceed that form's length. The paragraph
          // keeps the text as it stood in the source.
          out += "<table:table-cell office:value-type=\"float\" office:value=\"";
          char digits[40];
          out.append(digits, std::to_chars(digits, digits + sizeof digits, cell.Value).ptr);
          out += "\"><text:p>";
          out += value;
          break;
        }
        case TCellKind::kDate:
        case TCellKind::kDateTime:
          // Date cells take Datum and cells with a time take DatumCas, which bind them to the N1
          // and N2 forms in styles.xml.
          out += cell.Kind == TCellKind::kDate ? "<table:table-cell table:style-name=\"Datum\""
                                               : "<table:table-cell table:style-name=\"DatumCas\"";
          // The value is year-month-day, with an optional T and hours:minutes:seconds; every field
          // but the year is padded to two digits. The paragraph keeps the source text.
          out += " office:value-type=\"date\" office:date-value=\"";
          AppendNumber(out, static_cast<std::uint64_t>(cell.Year));
          out.push_back('-');
          AppendTwoDigits(out, cell.Month);
          out.push_back('-');
          AppendTwoDigits(out, cell.Day);
          if (cell.Kind == TCellKind::kDateTime) {
            out.push_back('T');
            AppendTwoDigits(out, cell.Hour);
            out.push_back(':');
            AppendTwoDigits(out, cell.Minute);
            out.push_back(':');
            AppendTwoDigits(out, cell.Second);
          }
          out += "\"><text:p>";
          AppendParagraphText(out, value);
          break;
      }
      // Closes cells of every kind, since each branch above leaves a text:p open.
      out += "</text:p></table:table-cell>";
    }
    out += "</table:table-row>";
    if (names) out += "</table:table-header-rows>";
  }

  void Tail(std::string& out) override {
    out += "</table:table>";
    // The filter needs a header row and at least one column; with no columns, columns_ - 1 would
    // wrap.
    if (header_ && columns_ > 0) {
      // The filter over the whole table, its buttons in the header row.
      out +=
          "<table:database-ranges><table:database-range table:name=\"__Anonymous_Sheet_DB__0\""
          " table:display-filter-buttons=\"true\" table:target-range-address=\"";
      // The sheet name is put in apostrophes, and the range runs from A1 to the last column and
      // row. For example, 3 columns and 10 rows on sheet Data give 'Data'.A1:'Data'.C10; the whole
      // address is then escaped for the attribute.
      std::string sheet = "'" + sheetName_ + "'";
      std::string address = sheet + ".A1:" + sheet + "." + ColumnName(columns_ - 1);
      AppendNumber(address, rows_.RowCount());
      AppendEscaped(out, address);
      out += "\"/></table:database-ranges>";
    }
    out += "</office:spreadsheet></office:body></office:document-content>";
  }

  // Held by reference, so the row source must outlive this object.
  const TRowSource& rows_;
  const bool header_;
  const std::string sheetName_;
  const std::size_t columns_;
  const TCellTyper typer_;
  // Scratch buffer for ValidUtf8, kept across rows.
  std::string valid_;
};

}  // namespace

// A failure to open is returned at once; otherwise the result is whatever Close reports.
platform::TResult WriteOdsFile(const TRowSource& rows, const std::string& path,
                               const TSheetOptions& options) {
  TZipWriter zip;
  if (platform::TResult opened = zip.Open(path); !opened) return opened;
  // Texts that live until the archive is closed.
  const std::string styles = Styles();
  const std::string settings =
      Settings(platform::ToUtf8(SheetNameOf(options)), options.Header && rows.RowCount() > 0);
  TContent content(rows, options);
  // The mimetype entry goes first, and the third argument marks it stored.
  zip.Add("mimetype", kMimeType, true);
  zip.Add("META-INF/manifest.xml", kManifest);
  zip.Add("styles.xml", styles);
  zip.Add("settings.xml", settings);
  zip.Add("content.xml", content);
  return zip.Close();
}

}  // namespace zd::sheet
