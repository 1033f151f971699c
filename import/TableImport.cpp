#include "import/TableImport.h"

#include <cstring>
#include <exception>

#include "dbf/DbfImport.h"
#include "dbf/dbf_dbffile.h"
#include "platform/ImportFailure.h"
#include "platform/ascii.h"
#include "platform/byteorder.h"
#include "platform/files.h"
#include "platform/utf.h"
#include "text/TextTable.h"
#include "workbook/ExcelImport.h"
#include "workbook/WorkbookFiles.h"

namespace zd {

namespace {

// Enough to tell every kind, and to see zero bytes of a binary file.
constexpr std::size_t kHeadSize = 4096;

std::u16string ExtensionOf(std::u16string_view fileName) {
  const std::size_t slash = fileName.find_last_of(u'/');
  const std::u16string_view name =
      slash == std::u16string_view::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  return platform::AsciiLowered(name.substr(dot));
}

bool IsWorkbookName(std::u16string_view extension) {
  return extension == u".xls" || extension == u".xlsx" || extension == u".xlsm" ||
         extension == u".ods";
}

platform::TResult ImportText(const std::u16string& fileName, TStringTable& table,
                             const TTableImportOptions& options, std::u16string_view extension,
                             TTextImportInfo& info) {
  const bool lines = extension == u".txt";
  // A .tsv or .tab file is split at TABs unless the user has chosen otherwise since.
  const bool tabFirst = options.SniffSeparator && (extension == u".tsv" || extension == u".tab") &&
                        options.Separator != u"\t" && options.Separator != kTabSeparatorName;
  const std::u16string separator = tabFirst ? u"\t" : options.Separator;
  // A .txt file whose first line holds the separator is a delimited table after all; so
  // is one whose separator was found in it.
  platform::TResult opened = ImportTextTable(
      fileName, table, lines ? TTextLayout::kLinesUnlessSplit : TTextLayout::kDelimited,
      options.Quote, separator, options.Encoding, options.SniffSeparator, info);
  if (tabFirst && info.SniffedSeparator == 0) info.SniffedSeparator = u'\t';
  return opened;
}

}  // namespace

std::u16string NonTableKindOf(std::string_view head) {
  const struct {
    std::string_view magic;
    std::u16string_view kind;
  } kinds[] = {
      {"\x89PNG\r\n\x1A\n", u"obrázek PNG"},
      {"\xFF\xD8\xFF", u"obrázek JPEG"},
      {"GIF87a", u"obrázek GIF"},
      {"GIF89a", u"obrázek GIF"},
      {"%PDF-", u"dokument PDF"},
      {"{\\rtf", u"dokument RTF"},
  };
  for (const auto& k : kinds) {
    if (head.starts_with(k.magic)) return std::u16string(k.kind);
  }
  // A Word or PowerPoint document is a zip package like a workbook; its first entries
  // name its kind.
  if (head.starts_with(std::string_view("PK\x03\x04", 4)) &&
      head.find("xl/") == std::string_view::npos) {
    if (head.find("word/") != std::string_view::npos) return u"dokument Word";
    if (head.find("ppt/") != std::string_view::npos) return u"prezentace PowerPoint";
  }
  return {};
}

bool LooksLikeDbfHeader(std::string_view head, std::uint64_t fileSize) {
  namespace header = dbf::header;
  if (head.size() < static_cast<std::size_t>(header::kFixedSize)) return false;
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(head[at]); };
  if (dbf::VersionFromHeader(byte(header::kVersion), byte(header::kLangId)) ==
      dbf::TXBaseVersion::xUnknown) {
    return false;
  }
  // The last update: a month and a day (zeros from writers that leave it out).
  if (byte(header::kLastUpdate + 1) > 12 || byte(header::kLastUpdate + 2) > 31) return false;
  const std::uint16_t headerLength = platform::le::Load16(head.data() + header::kHeaderLength);
  const std::uint16_t recordLength = platform::le::Load16(head.data() + header::kRecordLength);
  // The fixed header, one descriptor and the terminator at least.
  return headerLength > header::kFixedSize && headerLength <= fileSize && recordLength >= 1;
}

TTableFileKind DetectTableFileKind(std::string_view head, std::uint64_t fileSize,
                                   std::u16string_view fileName) {
  if (!NonTableKindOf(head).empty()) return TTableFileKind::kNone;
  if (WorkbookFileKind(head) != TWorkbookFileKind::kOther) return TTableFileKind::kWorkbook;
  const std::u16string extension = ExtensionOf(fileName);
  // A .dbf that is no table is left to the table reader, whose refusal says what is wrong
  // with its header.
  if (extension == u".dbf" || LooksLikeDbfHeader(head, fileSize)) return TTableFileKind::kDbf;
  // So is a workbook by name that is no text either; text under such a name (an export
  // saved as .xls) is read as text.
  const bool binary = head.empty() || head.find('\0') != std::string_view::npos;
  if (binary && IsWorkbookName(extension)) return TTableFileKind::kWorkbook;
  return TTableFileKind::kText;
}

platform::TResult ImportTable(const std::u16string& fileName, TStringTable& table,
                              const TTableImportOptions& options, TTableImportInfo& info) {
  info = TTableImportInfo{};
  table.Clear();
  std::string head;
  std::uint64_t size = 0;
  try {
    if (platform::TResult read = platform::ReadFileHead(fileName, kHeadSize, head, size); !read) {
      return read;
    }
  } catch (const std::exception& e) {
    return ImportFailure(e, u"Soubor se nepodařilo přečíst.");
  }

  info.Kind = DetectTableFileKind(head, size, fileName);
  switch (info.Kind) {
    case TTableFileKind::kWorkbook: {
      platform::TResult opened =
          ImportExcelTable(fileName, table, options.Sheet, &info.SheetNames, &info.Notes);
      if (!opened) info.SheetNames.clear();
      return opened;
    }
    case TTableFileKind::kDbf:
      return ImportDbfTable(fileName, table, options.Encoding, &info.DbfRecords, &info.Notes);
    case TTableFileKind::kNone: {
      // Read as text, a picture or a document would make a table of garbage.
      info.NonTableKind = NonTableKindOf(head);
      platform::TFailure failure{u"Soubor není textová tabulka, tabulka DBF ani sešit.", {}};
      failure.Detail = u"Podle obsahu je to " + info.NonTableKind + u".";
      return failure;
    }
    case TTableFileKind::kText:
      break;
  }
  return ImportText(fileName, table, options, ExtensionOf(fileName), info.Text);
}

}  // namespace zd
