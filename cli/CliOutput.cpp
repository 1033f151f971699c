#include "cli/CliOutput.h"

#include <algorithm>
#include <string>

#include "platform/utf.h"

namespace zd::cli {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

const char* Bool(bool value) { return value ? "true" : "false"; }

void AppendJsonEscape(std::string& out, char32_t c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('\\');
  switch (c) {
    case u'"':
      out.push_back('"');
      break;
    case u'\\':
      out.push_back('\\');
      break;
    case u'\n':
      out.push_back('n');
      break;
    case u'\r':
      out.push_back('r');
      break;
    case u'\t':
      out.push_back('t');
      break;
    default:
      out.append("u00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
  }
}

void AppendJsonUtf8(std::string& out, std::string_view bytes) {
  // Runs of bytes that need no escape go in whole: most values have none at all.
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x20 && b != '"' && b != '\\') continue;
    out.append(bytes.data() + run, i - run);
    AppendJsonEscape(out, b);
    run = i + 1;
  }
  out.append(bytes.data() + run, bytes.size() - run);
}

}  // namespace

void TOutput::Raw(std::string_view bytes) {
  if (bytes.size() >= kChunk) {
    // A large piece goes out as it is rather than through one more copy.
    Flush();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
    return;
  }
  buffer_.append(bytes);
  if (buffer_.size() >= kChunk) Flush();
}

void TOutput::JsonEscape(char32_t c) { AppendJsonEscape(buffer_, c); }

void TOutput::JsonUtf8(std::string_view bytes) {
  AppendJsonUtf8(buffer_, bytes);
  if (buffer_.size() >= kChunk) Flush();
}

void TOutput::Text(std::u16string_view text, bool jsonEscape) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t units;
    char32_t c = platform::CodePointAt(text, i, units);
    i += units - 1;
    // Output must be valid UTF-8 (and JSON): a lone surrogate has no form there.
    if (platform::IsSurrogate(c)) c = 0xFFFD;
    if (c < 0x20 || c == u'"' || c == u'\\') {
      if (jsonEscape) {
        JsonEscape(c);
        continue;
      }
      // A person's terminal gets no control characters: they would break the lines.
      if (c < 0x20) c = u' ';
    }
    AppendUtf8(buffer_, c);
  }
  if (buffer_.size() >= kChunk) Flush();
}

bool TOutput::Flush() {
  if (!buffer_.empty()) {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    buffer_.clear();
  }
  if (std::fflush(file_) != 0) failed_ = true;
  return !failed_;
}

namespace {

// The table's rows, each an array of its values.
void PrintJsonTable(const TStringTable& table, TOutput& out) {
  std::u16string value;
  // The table's text is valid UTF-8 unless it holds the form of a lone surrogate, which
  // has to become U+FFFD: only then does a value take the way through UTF-16.
  if (!table.HoldsSurrogateForms()) {
    // On one thread: printing halves on two and joining them cost more than it saved
    // on a busy machine.
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
      out.Raw(r == 0 ? "\n[" : ",\n[");
      for (std::size_t c = 0; c < table.RowLength(r); ++c) {
        if (c > 0) out.Char(',');
        out.Char('"');
        out.JsonUtf8(table.Utf8(r, c));
        out.Char('"');
      }
      out.Char(']');
    }
  } else {
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
      out.Raw(r == 0 ? "\n[" : ",\n[");
      for (std::size_t c = 0; c < table.RowLength(r); ++c) {
        if (c > 0) out.Char(',');
        out.Char('"');
        out.Text(table.Text(r, c, value), true);
        out.Char('"');
      }
      out.Char(']');
    }
  }
}

// Each record: shown, checked, grouped, its group, and with typos on how it is in it.
void PrintJsonRecords(const TDupDocument& document, TOutput& out) {
  const std::vector<TRecordEntry>& records = document.Records();
  // The fourth value is the record's group, numbered from 1 in the order of the groups'
  // first members, or null outside the groups (and with the duplicate display off).
  const std::vector<std::uint32_t>& groups = document.GroupNumbers();
  for (std::size_t i = 0; i < records.size(); ++i) {
    out.Raw(i == 0 ? "\n[" : ",\n[");
    out.Raw(Bool(records[i].Visible));
    out.Char(',');
    out.Raw(Bool(records[i].Checked));
    out.Char(',');
    out.Raw(Bool(records[i].Grouped));
    out.Char(',');
    if (i < groups.size() && groups[i] != 0) {
      out.Raw(std::to_string(groups[i]));
    } else {
      out.Raw("null");
    }
    if (document.Detection.Typos) {
      // How the record is in its group: by an equal key, or only as a look-alike.
      if (i < groups.size() && groups[i] != 0) {
        out.Raw(document.IsSimilar(i) ? ",\"similar\"" : ",\"exact\"");
      } else {
        out.Raw(",null");
      }
    }
    out.Char(']');
  }
}

}  // namespace

void PrintJson(const TDupDocument& document, TOutput& out) {
  auto string = [&out](std::u16string_view text) {
    out.Char('"');
    out.Text(text, true);
    out.Char('"');
  };
  out.Raw("{\"path\":");
  string(document.PathText());
  if (!document.SheetNames().empty()) {
    out.Raw(",\n\"sheets\":[");
    for (std::size_t i = 0; i < document.SheetNames().size(); ++i) {
      if (i > 0) out.Char(',');
      string(document.SheetNames()[i]);
    }
    out.Char(']');
  }

  out.Raw(",\n\"table\":[");
  PrintJsonTable(document.Table(), out);
  out.Raw("],\n\"columns\":[");
  for (std::size_t c = 0; c < document.Columns().size(); ++c) {
    if (c > 0) out.Char(',');
    string(document.Columns()[c].Text);
  }
  out.Raw("],\n\"records\":[");
  PrintJsonRecords(document, out);
  out.Raw("],\n\"status\":[");
  string(document.CountText());
  out.Char(',');
  string(document.DupsText());
  out.Char(',');
  string(document.ProgressText());
  out.Raw("]}\n");
}

void PrintView(const TDupDocument& document, TOutput& out) {
  const std::vector<TColumn>& columns = document.Columns();
  // The record number and its check mark share the first column.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (c > 0) out.Char('\t');
    out.Text(columns[c].Text, false);
  }
  out.Char('\n');
  const std::vector<TRecordEntry>& records = document.Records();
  const TStringTable& table = document.Table();
  std::u16string value;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!records[i].Visible) continue;
    out.Text(document.CellText(i, 0), false);
    out.Raw(records[i].Checked ? " [x]" : " [ ]");
    // A record shows the values its row holds: a row that is padded to a far wider one
    // would print a line of separators for nothing, and a file of one wide line over
    // many short ones gigabytes of them.
    const std::size_t row = document.RowOfRecord(i);
    const std::size_t shown = std::min(table.StoredLength(row), columns.size() - 1);
    for (std::size_t c = 0; c < shown; ++c) {
      out.Char('\t');
      out.Text(table.Text(row, c, value), false);
    }
    out.Char('\n');
  }
  for (const std::u16string* status :
       {&document.CountText(), &document.DupsText(), &document.ProgressText()}) {
    if (status->empty()) continue;
    out.Text(*status, false);
    out.Char('\n');
  }
}

}  // namespace zd::cli
