// .xlsx through libxlsxwriter in its constant-memory mode: each row goes to the sheet's
// part as it is written.

#include <xlsxwriter.h>

#include <memory>
#include <string>

#include "platform/utf.h"
#include "workbook/CellTyping.h"
#include "workbook/SheetWriting.h"

namespace zd::sheet {

namespace {

struct WorkbookCloser {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Excel's form for what XML cannot hold: a control character (and a carriage return,
// which XML reading would turn into a line feed) is "_xHHHH_", and a "_x" that would
// read as such a form has its "_" written so.
bool NeedsEscape(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n') return true;
    if (c == '_' && i + 1 < text.size() && text[i + 1] == 'x') return true;
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
      return true;
    }
  }
  return false;
}

void AppendUnit(std::string& out, unsigned unit) {
  char form[16];  // room for any unsigned, though only UTF-16 units come here
  std::snprintf(form, sizeof form, "_x%04X_", unit);
  out += form;
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n') {
      AppendUnit(out, c);
    } else if (c == '_' && i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) &&
               IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]) &&
               text[i + 6] == '_') {
      AppendUnit(out, '_');
    } else if (c == 0xEF && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0xBF &&
               static_cast<unsigned char>(text[i + 2]) >= 0xBE) {
      AppendUnit(out, 0xFFFE + (static_cast<unsigned char>(text[i + 2]) - 0xBE));
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// The picture as an Excel number format code.
std::string FormatCode(bool time) {
  std::u16string code;
  bool twelveHours = false, hasAmPm = false;
  for (const TPicturePart& part : DatePicture(time)) {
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
  if (twelveHours && !hasAmPm) code += u" AM/PM";
  return platform::ToUtf8(code);
}

}  // namespace

platform::TResult WriteXlsxFile(const TRowSource& rows, const std::string& path,
                                const TSheetOptions& options) {
  lxw_workbook_options settings = {};
  settings.constant_memory = LXW_TRUE;
  settings.use_zip64 = LXW_TRUE;
  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(path.c_str(), &settings));
  if (!workbook) return platform::WriteFailure(errno);
  // Excel's rules for a sheet name: 31 characters, none of []:*?/\ .
  std::u16string name = SheetNameOf(options);
  for (char16_t& c : name) {
    if (std::u16string_view(u"[]:*?/\\").find(c) != std::u16string_view::npos) c = u'_';
  }
  if (name.size() > 31) name.resize(31);
  const std::string sheetName = platform::ToUtf8(name);
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), sheetName.c_str());
  if (!worksheet) worksheet = workbook_add_worksheet(workbook.get(), "List1");
  if (!worksheet) return platform::TFailure{u"Sešit se nepodařilo vytvořit.", {}};

  lxw_format* bold = workbook_add_format(workbook.get());
  format_set_bold(bold);
  lxw_format* date = workbook_add_format(workbook.get());
  format_set_num_format(date, FormatCode(false).c_str());
  lxw_format* dateTime = workbook_add_format(workbook.get());
  format_set_num_format(dateTime, FormatCode(true).c_str());

  const std::size_t columns = ColumnCount(rows);
  const std::vector<double> widths = ColumnWidths(rows, columns, options.Header);
  for (std::size_t c = 0; c < columns; ++c) {
    worksheet_set_column(worksheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), widths[c],
                         nullptr);
  }
  const bool header = options.Header && rows.RowCount() > 0;
  if (header) {
    worksheet_freeze_panes(worksheet, 1, 0);
    if (columns > 0) {
      worksheet_autofilter(worksheet, 0, 0, static_cast<lxw_row_t>(rows.RowCount() - 1),
                           static_cast<lxw_col_t>(columns - 1));
    }
  }

  const TCellTyper typer;
  std::string valid, escaped;
  lxw_error error = LXW_NO_ERROR;
  for (std::size_t r = 0; r < rows.RowCount() && error == LXW_NO_ERROR; ++r) {
    const auto row = static_cast<lxw_row_t>(r);
    for (std::size_t c = 0; c < rows.RowLength(r) && error == LXW_NO_ERROR; ++c) {
      const std::string_view value = rows.Utf8(r, c);
      if (value.empty()) continue;
      const auto col = static_cast<lxw_col_t>(c);
      const bool names = header && r == 0;
      const TTypedCell cell = names ? TTypedCell{} : typer.Classify(value);
      switch (cell.Kind) {
        case TCellKind::kNumber:
          error = worksheet_write_number(worksheet, row, col, cell.Value, nullptr);
          break;
        case TCellKind::kDate:
        case TCellKind::kDateTime:
          error = worksheet_write_number(worksheet, row, col, cell.Value,
                                         cell.Kind == TCellKind::kDate ? date : dateTime);
          break;
        case TCellKind::kText: {
          std::string_view text = ValidUtf8(value, true, valid);
          if (NeedsEscape(text)) {
            escaped = Escaped(text);
            text = escaped;
          } else if (text.data() != valid.data()) {
            // The library takes a terminated string.
            valid.assign(text);
            text = valid;
          }
          error = worksheet_write_string(worksheet, row, col, text.data(), names ? bold : nullptr);
          break;
        }
      }
    }
  }
  const lxw_error closed = workbook_close(workbook.release());
  if (error == LXW_NO_ERROR) error = closed;
  if (error != LXW_NO_ERROR) {
    return platform::TFailure{u"Sešit se nepodařilo zapsat.",
                              platform::FromUtf8(lxw_strerror(error))};
  }
  return {};
}

}  // namespace zd::sheet
