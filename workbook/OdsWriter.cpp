// .ods through libzip: the "mimetype" entry first and stored, as OpenDocument asks, then
// the manifest, the styles with the date forms, the view settings that freeze the
// header, and content.xml made row by row while libzip compresses it, so that the sheet's
// XML is never whole in memory.

#include <zip.h>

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

namespace zd::sheet {

namespace {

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
      if (i > 0 && j < text.size()) {
        out.push_back(' ');
        --run;
      }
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

void AppendTwoDigits(std::string& out, int n) {
  out.push_back(static_cast<char>('0' + n / 10));
  out.push_back(static_cast<char>('0' + n % 10));
}

// The date picture as an OpenDocument date style.
std::string DateStyle(std::string_view name, bool time) {
  std::string out = "<number:date-style style:name=\"";
  out += name;
  out += "\">";
  for (const TPicturePart& part : DatePicture(time)) {
    const bool long_ = part.Count >= 2;
    const char* style = long_ ? " number:style=\"long\"" : "";
    switch (part.Letter) {
      case 0:
        out += "<number:text>";
        AppendEscaped(out, platform::ToUtf8(part.Literal));
        out += "</number:text>";
        break;
      case u'y':
        out += part.Count == 2 ? "<number:year/>" : "<number:year number:style=\"long\"/>";
        break;
      case u'M':
      case u'L':
        out += "<number:month";
        out += style;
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
      default:
        break;
    }
  }
  out += "</number:date-style>";
  return out;
}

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
  if (header) {
    out +=
        "<config:config-item-set config:name=\"ooo:view-settings\">"
        "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
        "<config:config-item config:name=\"ViewId\" config:type=\"string\">view1"
        "</config:config-item><config:config-item-map-named config:name=\"Tables\">"
        "<config:config-item-map-entry config:name=\"";
    AppendEscaped(out, sheetName);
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
  std::string name;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return name;
}

// content.xml, made as libzip reads it.
class TContent {
 public:
  TContent(const TRowSource& rows, const TSheetOptions& options)
      : rows_(rows),
        header_(options.Header && rows.RowCount() > 0),
        sheetName_(platform::ToUtf8(SheetNameOf(options))),
        columns_(ColumnCount(rows)) {}

  static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* self = static_cast<TContent*>(state);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        self->Restart();
        return 0;
      case ZIP_SOURCE_READ:
        try {
          return self->Read(static_cast<char*>(data), length);
        } catch (...) {
          // Memory ran out making a row: the archive is not finished.
          zip_error_set(&self->error_, ZIP_ER_MEMORY, 0);
          return -1;
        }
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->error_);
        if (!st) return -1;
        zip_stat_init(st);
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->error_, data, length);
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
      default:
        zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

 private:
  enum class TPhase { kHead, kRows, kTail, kDone };

  void Restart() {
    phase_ = TPhase::kHead;
    row_ = 0;
    buffer_.clear();
    at_ = 0;
  }

  zip_int64_t Read(char* out, zip_uint64_t length) {
    constexpr std::size_t kChunk = 1 << 20;
    if (at_ == buffer_.size()) {
      buffer_.clear();
      at_ = 0;
      while (buffer_.size() < kChunk && phase_ != TPhase::kDone) Produce();
    }
    const std::size_t n = std::min<std::size_t>(length, buffer_.size() - at_);
    std::memcpy(out, buffer_.data() + at_, n);
    at_ += n;
    return static_cast<zip_int64_t>(n);
  }

  void Produce() {
    switch (phase_) {
      case TPhase::kHead:
        Head();
        phase_ = TPhase::kRows;
        break;
      case TPhase::kRows:
        if (row_ < rows_.RowCount()) {
          Row(row_++);
        } else {
          Tail();
          phase_ = TPhase::kTail;
        }
        break;
      case TPhase::kTail:
        phase_ = TPhase::kDone;
        break;
      case TPhase::kDone:
        break;
    }
  }

  void Head() {
    buffer_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content";
    buffer_ += kNamespaces;
    buffer_ += "><office:automatic-styles>";
    // One column style per width.
    const std::vector<double> widths = ColumnWidths(rows_, columns_, header_);
    std::map<long, std::size_t> styles;
    for (const double width : widths) {
      const long millimetres = std::lround(width * 2.1);
      if (styles.emplace(millimetres, styles.size() + 1).second) {
        buffer_ += "<style:style style:name=\"co";
        AppendNumber(buffer_, styles.size());
        buffer_ +=
            "\" style:family=\"table-column\"><style:table-column-properties"
            " style:column-width=\"";
        AppendNumber(buffer_, static_cast<std::uint64_t>(millimetres));
        buffer_ += "mm\"/></style:style>";
      }
    }
    buffer_ +=
        "</office:automatic-styles><office:body><office:spreadsheet><table:table table:name=\"";
    AppendEscaped(buffer_, sheetName_);
    buffer_ += "\">";
    for (std::size_t c = 0; c < widths.size();) {
      std::size_t next = c + 1;
      const std::size_t style = styles[std::lround(widths[c] * 2.1)];
      while (next < widths.size() && styles[std::lround(widths[next] * 2.1)] == style) ++next;
      buffer_ += "<table:table-column table:style-name=\"co";
      AppendNumber(buffer_, style);
      if (next - c > 1) {
        buffer_ += "\" table:number-columns-repeated=\"";
        AppendNumber(buffer_, next - c);
      }
      buffer_ += "\"/>";
      c = next;
    }
    if (columns_ == 0) buffer_ += "<table:table-column/>";
  }

  void Row(std::size_t r) {
    const bool names = header_ && r == 0;
    if (names) buffer_ += "<table:table-header-rows>";
    buffer_ += "<table:table-row>";
    std::size_t empty = 0;  // cells left out so far, written as one repeated cell
    for (std::size_t c = 0; c < rows_.RowLength(r); ++c) {
      const std::string_view value = ValidUtf8(rows_.Utf8(r, c), true, valid_);
      if (value.empty()) {
        ++empty;
        continue;
      }
      if (empty > 0) {
        buffer_ += "<table:table-cell";
        if (empty > 1) {
          buffer_ += " table:number-columns-repeated=\"";
          AppendNumber(buffer_, empty);
          buffer_ += "\"";
        }
        buffer_ += "/>";
        empty = 0;
      }
      const TTypedCell cell = names ? TTypedCell{} : typer_.Classify(value);
      switch (cell.Kind) {
        case TCellKind::kText:
          buffer_ += names ? "<table:table-cell table:style-name=\"Zahlavi\" "
                             "office:value-type=\"string\"><text:p>"
                           : "<table:table-cell office:value-type=\"string\"><text:p>";
          AppendParagraphText(buffer_, value);
          break;
        case TCellKind::kNumber: {
          buffer_ += "<table:table-cell office:value-type=\"float\" office:value=\"";
          char digits[40];
          buffer_.append(digits, std::to_chars(digits, digits + sizeof digits, cell.Value).ptr);
          buffer_ += "\"><text:p>";
          buffer_ += value;
          break;
        }
        case TCellKind::kDate:
        case TCellKind::kDateTime:
          buffer_ += cell.Kind == TCellKind::kDate
                         ? "<table:table-cell table:style-name=\"Datum\""
                         : "<table:table-cell table:style-name=\"DatumCas\"";
          buffer_ += " office:value-type=\"date\" office:date-value=\"";
          AppendNumber(buffer_, static_cast<std::uint64_t>(cell.Year));
          buffer_.push_back('-');
          AppendTwoDigits(buffer_, cell.Month);
          buffer_.push_back('-');
          AppendTwoDigits(buffer_, cell.Day);
          if (cell.Kind == TCellKind::kDateTime) {
            buffer_.push_back('T');
            AppendTwoDigits(buffer_, cell.Hour);
            buffer_.push_back(':');
            AppendTwoDigits(buffer_, cell.Minute);
            buffer_.push_back(':');
            AppendTwoDigits(buffer_, cell.Second);
          }
          buffer_ += "\"><text:p>";
          AppendParagraphText(buffer_, value);
          break;
      }
      buffer_ += "</text:p></table:table-cell>";
    }
    buffer_ += "</table:table-row>";
    if (names) buffer_ += "</table:table-header-rows>";
  }

  void Tail() {
    buffer_ += "</table:table>";
    if (header_ && columns_ > 0) {
      // The filter over the whole table, its buttons in the header row.
      buffer_ +=
          "<table:database-ranges><table:database-range table:name=\"__Anonymous_Sheet_DB__0\""
          " table:display-filter-buttons=\"true\" table:target-range-address=\"";
      std::string sheet = "'" + sheetName_ + "'";
      std::string address = sheet + ".A1:" + sheet + "." + ColumnName(columns_ - 1);
      AppendNumber(address, rows_.RowCount());
      AppendEscaped(buffer_, address);
      buffer_ += "\"/></table:database-ranges>";
    }
    buffer_ += "</office:spreadsheet></office:body></office:document-content>";
  }

  const TRowSource& rows_;
  const bool header_;
  const std::string sheetName_;
  const std::size_t columns_;
  const TCellTyper typer_;
  TPhase phase_ = TPhase::kHead;
  std::size_t row_ = 0;
  std::string buffer_;
  std::size_t at_ = 0;
  std::string valid_;
  zip_error_t error_{};
};

struct ArchiveDiscarder {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

platform::TFailure ZipFailure(zip_error_t* error) {
  return {u"Sešit se nepodařilo zapsat.", platform::FromUtf8(zip_error_strerror(error))};
}

}  // namespace

platform::TResult WriteOdsFile(const TRowSource& rows, const std::string& path,
                               const TSheetOptions& options) {
  int code = 0;
  std::unique_ptr<zip_t, ArchiveDiscarder> archive(
      zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const platform::TFailure failure = ZipFailure(&error);
    zip_error_fini(&error);
    return failure;
  }
  zip_t* zip = archive.get();
  // Texts that live until the archive is closed.
  const std::string styles = Styles();
  const std::string settings =
      Settings(platform::ToUtf8(SheetNameOf(options)), options.Header && rows.RowCount() > 0);
  TContent content(rows, options);

  auto addBuffer = [zip](const char* name, std::string_view bytes, bool store) -> bool {
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    if (!source) return false;
    const zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    return zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                    store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) == 0;
  };
  bool added = addBuffer("mimetype", kMimeType, true) &&
               addBuffer("META-INF/manifest.xml", kManifest, false) &&
               addBuffer("styles.xml", styles, false) && addBuffer("settings.xml", settings, false);
  if (added) {
    zip_source_t* source = zip_source_function(zip, &TContent::Callback, &content);
    const zip_int64_t index =
        source ? zip_file_add(zip, "content.xml", source, ZIP_FL_ENC_UTF_8) : -1;
    if (source && index < 0) zip_source_free(source);
    // The fastest deflate: the sheet's XML is large and repetitive, and most of the time
    // of a save would otherwise go into squeezing out its last few per cent.
    added = index >= 0 &&
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) == 0;
  }
  if (!added) return ZipFailure(zip_get_error(zip));
  if (zip_close(zip) != 0) return ZipFailure(zip_get_error(zip));
  archive.release();
  return {};
}

}  // namespace zd::sheet
