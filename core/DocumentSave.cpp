/*
 * Saves the table, or the records deleted so far, as delimited text, as a workbook or as a copy of
 * the DBF file it was read from. Text goes through WriteSaved row by row: in UTF-8 Utf8LineOf
 * copies the table's stored bytes, and otherwise SaveLineOf decodes each value to UTF-16. Both put
 * every value between quotes and double each quote inside it. The removed records are gathered
 * from the undo steps that still hold rows, so saving them reads the history. SavedTo and SavedAs
 * then bind the document to the written file and mark it saved.
 */
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/AppTitle.h"
#include "core/DocumentText.h"
#include "core/DupDocument.h"
#include "dbf/DbfCopy.h"
#include "platform/FileUtilsEx.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/utf.h"
#include "text/TextTable.h"
#include "workbook/SheetWriters.h"

namespace zd {

namespace {

// The quote character as text (empty for none) and the separator.
std::u16string QuoteTextOf(const TTextFileFormat& format) {
  // A zero quote means no quoting, and the empty text makes every put(quote) add nothing.
  return format.Quote == 0 ? std::u16string() : std::u16string(1, format.Quote);
}
std::u16string_view LineEndOf(const TTextFileFormat& format) {
  return format.CrLf ? std::u16string_view(u"\r\n") : std::u16string_view(u"\n");
}

bool IsAscii(std::string_view value) {
  for (char c : value) {
    // Any byte of 0x80 or more is part of a multibyte UTF-8 sequence, so only values made entirely
    // of smaller bytes skip decoding in AnsiLossOf.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// One value at a time is decoded for a line: a buffer per thread, grown once.
std::u16string& DecodeBuffer() {
  // A view that Text returns over this buffer lasts only until the next value is decoded into it,
  // so each value is used before the next one is read.
  thread_local std::u16string buffer;
  return buffer;
}

// One row as SaveLineOf writes it, in UTF-8 straight from the table's bytes: `quote`,
// `separator` and `lineEnd` are UTF-8 (the quote at most one character, empty for none).
template <class Rows>
std::string_view Utf8LineOf(const Rows& table, std::size_t row, std::string_view quote,
                            std::string_view separator, std::string_view lineEnd,
                            std::string& buffer) {
  const std::size_t values = table.RowLength(row);
  // Worked bound: values ab and c" with quote " and separator , give 2 + 4 + 1 + 2·(2+2) = 15
  // bytes, while the line "ab","c""" plus CRLF takes 12. The 2 covers the line end, and doubling
  // each value's bytes covers every quote in it being doubled.
  std::size_t room = 2;
  // The guard keeps values - 1 from wrapping round for a row with no values.
  if (values > 0) room += values * 2 * quote.size() + (values - 1) * separator.size();
  for (std::size_t c = 0; c < values; ++c) room += 2 * table.Utf8(row, c).size();
  // The buffer only grows, so after the longest row no further allocation happens.
  if (buffer.size() < room) buffer.resize(room);

  char* const begin = buffer.data();
  char* out = begin;
  auto put = [&out](std::string_view part) {
    std::memcpy(out, part.data(), part.size());
    out += part.size();
  };
  // A lone surrogate's form is no UTF-8: the file gets what encoding the UTF-16 text
  // would give it.
  const bool strict = table.HoldsSurrogateForms();
  for (std::size_t c = 0; c < values; ++c) {
    if (c > 0) put(separator);
    put(quote);
    std::string_view value = table.Utf8(row, c);
    while (!value.empty()) {
      // With no quote the whole value is one part and the loop runs once.
      const std::size_t at = quote.empty() ? std::string_view::npos : value.find(quote);
      const std::string_view part = value.substr(0, at);
      if (strict) {
        // ToStrictUtf8 writes at out and returns the number of bytes written, which moves out past
        // them.
        out += platform::ToStrictUtf8(part, out);
      } else {
        put(part);
      }
      if (at == std::string_view::npos) break;
      // A quote inside a value is doubled, so that the file reads back into the same
      // value.
      put(quote);
      put(quote);
      // The search goes on after the quote just doubled, so every occurrence is doubled once.
      value.remove_prefix(at + quote.size());
    }
    put(quote);
  }
  put(lineEnd);
  // The view points into buffer and is valid only until the next call with the same buffer.
  return {begin, static_cast<std::size_t>(out - begin)};
}

template <class Rows>
TAnsiLoss AnsiLossOf(const Rows& table, bool firstOnly) {
  TAnsiLoss loss;
  for (std::size_t r = 0; r < table.RowCount(); ++r) {
    for (std::size_t c = 0; c < table.StoredLength(r); ++c) {
      if (IsAscii(table.Utf8(r, c))) continue;
      const std::u16string_view value = table.Text(r, c, DecodeBuffer());
      if (platform::Representable(platform::kCpAnsi, value)) continue;
      if (loss.Values++ == 0) loss.Example = value;
      if (firstOnly) return loss;
    }
  }
  return loss;
}

}  // namespace

std::u16string TDupDocument::SuggestedSaveName() const { return WithoutExtension(pathText_); }

// Unlike WriteSaved, this builds the whole table as one string in memory.
std::u16string TDupDocument::SaveText() const { return SaveTextOf(table_); }

template <class Rows>
std::u16string TDupDocument::SaveTextOf(const Rows& table) const {
  // The UTF-8 format is taken only for its separator, quote and line end, since the result is
  // UTF-16 text.
  const TTextFileFormat format = SaveFormat(TSaveEncoding::kUtf8);
  std::u16string text;
  std::u16string buffer;
  for (std::size_t r = 0; r < table.RowCount(); ++r) text += SaveLineOf(table, r, format, buffer);
  return text;
}

TTextFileFormat TDupDocument::SaveFormat(TSaveEncoding encoding) const {
  TTextFileFormat format;
  format.Encoding = encoding == TSaveEncoding::kUtf8 ? TTextEncoding::kUtf8 : TTextEncoding::kAnsi;
  // Only UTF-8 output gets a byte order mark, and every line ends in CRLF.
  format.ByteOrderMark = encoding == TSaveEncoding::kUtf8;
  // The characters reading takes from the option texts, not the texts themselves, so that
  // a file read with the same options gives the same values.
  format.Separator = SeparatorCharOf(Separator);
  format.Quote = QuoteCharOf(Quote);
  format.CrLf = true;
  return format;
}

template <class Rows>
std::u16string_view TDupDocument::SaveLineOf(const Rows& table, std::size_t row,
                                             const TTextFileFormat& format,
                                             std::u16string& buffer) const {
  const std::u16string quoteText = QuoteTextOf(format);
  const std::u16string_view quote = quoteText;
  const std::u16string_view separator(&format.Separator, 1);
  // quoteChar is zero when quoting is off, but then find is never called with it.
  const bool quoting = !quote.empty();
  const char16_t quoteChar = format.Quote;

  // Room for the longest the row can be, every value's characters doubled, so that it is
  // filled in one pass; the buffer grows to the longest row and then stays.
  const std::size_t values = table.RowLength(row);
  std::size_t room = 2;
  if (values > 0) room += values * 2 * quote.size() + (values - 1) * separator.size();
  // A value has no more UTF-16 units than UTF-8 bytes.
  for (std::size_t c = 0; c < values; ++c) room += 2 * table.Utf8(row, c).size();
  if (buffer.size() < room) buffer.resize(room);
  // The shared per-thread buffer receives each decoded value in turn.
  std::u16string& decoded = DecodeBuffer();

  char16_t* const begin = buffer.data();
  char16_t* out = begin;
  auto put = [&out](std::u16string_view part) {
    std::char_traits<char16_t>::copy(out, part.data(), part.size());
    out += part.size();
  };
  for (std::size_t c = 0; c < values; ++c) {
    if (c > 0) put(separator);
    put(quote);
    const std::u16string_view value = table.Text(row, c, decoded);
    // A value with no quote character is copied in one piece; otherwise copying goes unit by unit
    // from the first one.
    const std::size_t first = quoting ? value.find(quoteChar) : std::u16string_view::npos;
    if (first == std::u16string_view::npos) {
      put(value);
    } else {
      // A quote character inside a value is doubled, so that the file reads back into
      // the same value.
      put(value.substr(0, first));
      for (char16_t ch : value.substr(first)) {
        *out++ = ch;
        if (ch == quoteChar) *out++ = ch;
      }
    }
    put(quote);
  }
  put(LineEndOf(format));
  // The view points into buffer and is valid only until the next call with the same buffer.
  return {begin, static_cast<std::size_t>(out - begin)};
}

template <class Rows>
platform::TResult TDupDocument::WriteSaved(const Rows& table, const std::u16string& fileName,
                                           const TTextFileFormat& format) const {
  // Row after row into the file: the saved text is never whole in memory.
  TTextFileWriter writer(fileName, format.Encoding, format.ByteOrderMark);
  if (format.Encoding == TTextEncoding::kUtf8) {
    // The table's own bytes, copied.
    const std::string quote = platform::ToUtf8(QuoteTextOf(format));
    const std::string separator = platform::ToUtf8(std::u16string_view(&format.Separator, 1));
    const std::string lineEnd = platform::ToUtf8(LineEndOf(format));
    std::string buffer;
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
      writer.WriteUtf8(Utf8LineOf(table, r, quote, separator, lineEnd, buffer));
    }
    return writer.Close();
  }
  std::u16string buffer;
  for (std::size_t r = 0; r < table.RowCount(); ++r) {
    writer.Write(SaveLineOf(table, r, format, buffer));
  }
  return writer.Close();
}

platform::TResult TDupDocument::SaveToFile(const std::u16string& fileName) const {
  // UTF-8 is chosen when the file was read as Unicode or when any value would be lost in ANSI;
  // otherwise ANSI.
  return SaveToFile(fileName, PreferredSaveEncoding());
}

platform::TResult TDupDocument::SaveToFile(const std::u16string& fileName,
                                           TSaveEncoding encoding) const {
  return WriteSaved(table_, fileName, SaveFormat(encoding));
}

platform::TResult TDupDocument::SaveToFile(const std::u16string& fileName,
                                           const TTextFileFormat& format) const {
  // The given format is used as it is, including its encoding, byte order mark, separator and line
  // end.
  return WriteSaved(table_, fileName, format);
}

void TDupDocument::BecomeFile(const std::u16string& fileName) {
  // Saving to the same path keeps the sheet names and the window title.
  if (fileName == pathText_) return;
  // The document is the file it was saved to now; the one it was read from keeps what it
  // had.
  pathText_ = fileName;
  // With these cleared, SourceSheetName gives an empty name from now on.
  sheetNames_.clear();
  openedSheet_.reset();
  host_.SetWindowTitle(FileNamePart(fileName) + u" - " + std::u16string(kAppTitle));
}

void TDupDocument::SavedTo(const std::u16string& fileName, const TTextFileFormat& format) {
  BecomeFile(fileName);
  // With a text format set, SourceSaveFormat reports CSV for the next save.
  textFormat_ = format;
  // This flag steers PreferredSaveEncoding toward UTF-8 after any save that was not ANSI.
  readAsUnicode_ = format.Encoding != TTextEncoding::kAnsi;
  MarkSaved();
  resultText_ = u"Uloženo do " + FileNamePart(fileName) + u" (" + EncodingName(format) + u").";
}

void TDupDocument::SavedAs(const std::u16string& fileName, const std::u16string& note) {
  BecomeFile(fileName);
  // Not a text to write back in place: the next "Uložit" asks where.
  textFormat_.reset();
  MarkSaved();
  resultText_ = u"Uloženo do " + FileNamePart(fileName) + u".";
  if (!note.empty()) resultText_ += u" " + note;
}

std::u16string TDupDocument::EncodingName(const TTextFileFormat& format) {
  switch (format.Encoding) {
    case TTextEncoding::kUtf8:
      return u"UTF-8";
    case TTextEncoding::kUtf16LE:
      return u"UTF-16 LE";
    case TTextEncoding::kUtf16BE:
      return u"UTF-16 BE";
    case TTextEncoding::kAnsi:
      break;
  }
  // ANSI falls through the switch to the code page name; code page 1250, for instance, gives
  // Windows-1250.
  return AnsiEncodingName();
}

TSaveEncoding TDupDocument::PreferredSaveEncoding() const {
  // With firstOnly the scan stops at the first lost value, which is enough to decide.
  if (readAsUnicode_ || AnsiLoss(true).Values > 0) return TSaveEncoding::kUtf8;
  return TSaveEncoding::kAnsi;
}

TAnsiLoss TDupDocument::AnsiLoss(bool firstOnly) const { return AnsiLossOf(table_, firstOnly); }

std::u16string TDupDocument::AnsiEncodingName() {
  return u"Windows-" + platform::FromUtf8(std::to_string(platform::AnsiCodePage()));
}

}  // namespace zd

namespace zd {

TRemovedRecords TDupDocument::Removed() const {
  std::vector<const TStringTable::TRemovedRows*> batches;
  // Only the undo list is read, so records whose deletion was undone are not counted as removed.
  for (const TDeletion& step : undo_) {
    if (step.Rows.HoldsRows()) batches.push_back(&step.Rows);
  }
  return TRemovedRecords(table_, batches, HasHeader);
}

std::size_t TDupDocument::RemovedCount() const {
  std::size_t count = 0;
  for (const TDeletion& step : undo_) {
    // The same filter as Removed, so this count matches the records that Removed yields.
    if (step.Rows.HoldsRows()) count += step.Rows.Count();
  }
  return count;
}

std::u16string TDupDocument::RemovedSaveText() const { return SaveTextOf(Removed()); }

TSaveEncoding TDupDocument::PreferredRemovedSaveEncoding() const {
  // The same rule as PreferredSaveEncoding, applied to the removed records only.
  if (readAsUnicode_ || RemovedAnsiLoss(true).Values > 0) return TSaveEncoding::kUtf8;
  return TSaveEncoding::kAnsi;
}

TAnsiLoss TDupDocument::RemovedAnsiLoss(bool firstOnly) const {
  return AnsiLossOf(Removed(), firstOnly);
}

platform::TResult TDupDocument::SaveRemovedToFile(const std::u16string& fileName) const {
  return SaveRemovedToFile(fileName, PreferredRemovedSaveEncoding());
}

platform::TResult TDupDocument::SaveRemovedToFile(const std::u16string& fileName,
                                                  TSaveEncoding saveEncoding) const {
  return WriteSaved(Removed(), fileName, SaveFormat(saveEncoding));
}

}  // namespace zd

namespace zd {

bool IsDbfFormat(TSaveFormat format) {
  return format == TSaveFormat::kDbf || format == TSaveFormat::kDbfFlagged;
}

std::optional<TSaveFormat> SaveFormatOfFileName(std::u16string_view fileName,
                                                TSaveFormat dbfFormat) {
  // The extension is compared after ASCII lowering. With .dbf, a DBF flavour passed in is kept and
  // any other format gives plain kDbf, so Data.DBF with kCsv gives kDbf. An unknown extension
  // gives nullopt.
  const std::u16string extension = platform::AsciiLowered(ExtensionOf(fileName));
  if (extension == u".csv" || extension == u".txt") return TSaveFormat::kCsv;
  if (extension == u".xlsx") return TSaveFormat::kXlsx;
  if (extension == u".ods") return TSaveFormat::kOds;
  if (extension == u".dbf") return IsDbfFormat(dbfFormat) ? dbfFormat : TSaveFormat::kDbf;
  return std::nullopt;
}

std::u16string TDupDocument::SuggestedSaveAsName() const {
  return WithoutExtension(pathText_) + u" (bez zdvojek)";
}

TSaveFormat TDupDocument::SourceSaveFormat() const {
  // Read as text or saved as text since.
  if (textFormat_) return TSaveFormat::kCsv;
  const std::u16string extension = platform::AsciiLowered(ExtensionOf(pathText_));
  if (FromDbf() && (dbfSource_->Path == pathText_ || extension == u".dbf")) {
    return TSaveFormat::kDbf;
  }
  // Workbooks read from .xlsm or .xls are offered as .xlsx.
  if (extension == u".xlsx" || extension == u".xlsm" || extension == u".xls") {
    return TSaveFormat::kXlsx;
  }
  if (extension == u".ods") return TSaveFormat::kOds;
  return TSaveFormat::kCsv;
}

std::u16string TDupDocument::SourceSheetName() const {
  // openedSheet_ counts from 1; no sheet, or a number outside the list, gives an empty name.
  if (!openedSheet_ || *openedSheet_ < 1 ||
      static_cast<std::size_t>(*openedSheet_) > sheetNames_.size()) {
    return {};
  }
  return sheetNames_[static_cast<std::size_t>(*openedSheet_ - 1)];
}

namespace {

TWorkbookFormat WorkbookFormatOf(TSaveFormat format) {
  // Every format other than ODS maps to xlsx.
  return format == TSaveFormat::kOds ? TWorkbookFormat::kOds : TWorkbookFormat::kXlsx;
}

}  // namespace

platform::TResult TDupDocument::SaveAs(const std::u16string& fileName, TSaveFormat format,
                                       std::u16string* note) const {
  if (note) note->clear();
  if (format == TSaveFormat::kCsv) return SaveToFile(fileName);
  if (IsDbfFormat(format)) {
    // Every file row after row 0 that is still in the table.
    const TRemovedRecords removed = Removed();
    // chosen is indexed by file row and covers every row, kept or removed. Worked example: a
    // header and four records with two removed gives 7 entries; if the removed ones sit at file
    // rows 2 and 5, rows 1, 3, 4 and 6 stay chosen.
    std::vector<bool> chosen(table_.RowCount() + removed.Count(), true);
    for (std::size_t i = 0; i < removed.Count(); ++i) chosen[removed.FileRow(i)] = false;
    return SaveDbfRows(fileName, format, chosen, note);
  }
  TSheetOptions options;
  options.SheetName = SourceSheetName();
  options.Header = HasHeader;
  // The workbook is written from the live table, with HasHeader deciding whether the first row is
  // a header.
  return WriteWorkbook(TTableRows(table_), fileName, WorkbookFormatOf(format), options);
}

platform::TResult TDupDocument::SaveRemovedAs(const std::u16string& fileName, TSaveFormat format,
                                              std::u16string* note) const {
  if (note) note->clear();
  if (format == TSaveFormat::kCsv) return SaveRemovedToFile(fileName);
  if (IsDbfFormat(format)) {
    const TRemovedRecords removed = Removed();
    // The reverse of SaveAs: only the removed rows are chosen.
    std::vector<bool> chosen(table_.RowCount() + removed.Count(), false);
    for (std::size_t i = 0; i < removed.Count(); ++i) chosen[removed.FileRow(i)] = true;
    return SaveDbfRows(fileName, format, chosen, note);
  }
  TSheetOptions options;
  options.SheetName = SourceSheetName();
  options.Header = HasHeader;
  return WriteWorkbook(Removed(), fileName, WorkbookFormatOf(format), options);
}

platform::TResult TDupDocument::SaveDbfRows(const std::u16string& fileName, TSaveFormat format,
                                            const std::vector<bool>& chosen,
                                            std::u16string* note) const {
  // Copying needs the source file's header and record bytes, so a table that did not come from DBF
  // cannot be saved this way.
  if (!dbfSource_) {
    return platform::TFailure{
        u"Jako tabulku DBF lze uložit jen tabulku otevřenou ze souboru DBF: nová tabulka "
        u"přebírá jeho hlavičku a bajty záznamů. Uložte ji jako CSV, .xlsx nebo .ods.",
        {}};
  }
  // The records are copied by their numbers in the file as it was read.
  const std::optional<platform::TFileStamp> stamp = platform::FileStampOf(dbfSource_->Path);
  // A missing file and a changed stamp both fail, since the record numbers refer to the file as it
  // was opened.
  if (!stamp || stamp != dbfSource_->Stamp) {
    return platform::TFailure{
        u"Tabulka DBF se od otevření změnila nebo už neexistuje, takže její záznamy nelze "
        u"zkopírovat. Otevřete ji znovu, nebo tabulku uložte jako CSV, .xlsx či .ods.",
        {}};
  }
  std::vector<std::int32_t> records;
  const std::vector<std::int32_t>& numbers = dbfSource_->Records;
  // Row 0 is skipped and row r maps to numbers[r - 1]; the loop stops at whichever list ends
  // first. In the example above this copies numbers 0, 2, 3 and 5.
  for (std::size_t row = 1; row < chosen.size() && row - 1 < numbers.size(); ++row) {
    if (chosen[row]) records.push_back(numbers[row - 1]);
  }
  TDbfCopyInfo info;
  const TDbfRemoved removed =
      format == TSaveFormat::kDbfFlagged ? TDbfRemoved::kFlag : TDbfRemoved::kDrop;
  platform::TResult copied = CopyDbfTable(dbfSource_->Path, fileName, records, removed, &info);
  // The note is written only when the copy succeeded, a note was asked for and indexes were left
  // out.
  if (copied && note && info.IndexesLeftOut) {
    std::u16string names;
    for (const std::u16string& name : info.IndexFiles) {
      // The index file names are joined with commas.
      names += (names.empty() ? u"" : u", ") + name;
    }
    *note = u"Indexy tabulky nebyly zkopírovány, protože by popisovaly odstraněné záznamy";
    if (!names.empty()) *note += u" (" + names + u")";
    *note += u": aplikace, které tabulka patří, je musí znovu vytvořit.";
  }
  return copied;
}

}  // namespace zd
