#pragma once
// The one way from a file to a table: what the file holds chooses the reader, not its
// name. A workbook renamed, a table saved as .dat or a list without any extension opens
// all the same; the name only says how a text is meant (.txt one value per line, .tsv
// and .tab split at TABs first).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringTable.h"
#include "platform/failure.h"
#include "text/TextImport.h"

namespace zd {

enum class TTableFileKind : std::uint8_t {
  kText,      // delimited text, or one value per line
  kDbf,       // a dBase or FoxPro table
  kWorkbook,  // a compound file, a bare BIFF stream or a zip package
  kNone,      // no table at all: a picture, a PDF, a Word document
};

// What a file that is no table is, in Czech ("obrázek PNG", "dokument PDF"), told by its
// first bytes; empty when they say nothing known.
std::u16string NonTableKindOf(std::string_view head);

// Whether the first bytes of a file (32 are enough; fewer when the file is shorter) and
// its size look like the header of a dBase or FoxPro table: a known version, a sane last
// update date, and header and record lengths the file can hold.
bool LooksLikeDbfHeader(std::string_view head, std::uint64_t fileSize);

// The reader for a file that begins with `head` (at least its first 4 KB when it has
// them), `fileSize` bytes in all, named `fileName`. A file whose first bytes show it is
// no table (NonTableKindOf) is none; a file that is no workbook and no table is text,
// except a .dbf, and one named as a workbook whose head holds zero bytes:
// its own reader says why it cannot read it.
TTableFileKind DetectTableFileKind(std::string_view head, std::uint64_t fileSize,
                                   std::u16string_view fileName);

struct TTableImportOptions {
  std::u16string Quote = u"\"";
  std::u16string Separator = u";";
  platform::TReadEncoding Encoding = platform::TReadEncoding::kAsFound;
  // The workbook sheet, from 1.
  std::int16_t Sheet = 1;
  // A text whose first record lacks the separator is split at the one it uses.
  bool SniffSeparator = false;
};

// What reading found out besides the table.
struct TTableImportInfo {
  TTableFileKind Kind = TTableFileKind::kText;
  // Of a text: how it was decoded and the separator found in it (0 when the given one
  // stands); the table is split at that separator.
  TTextImportInfo Text;
  // Of a workbook: the names of its sheets, when it opened.
  std::vector<std::u16string> SheetNames;
  // Of a DBF table: the number in the file (from 1) of the record of each row after row 0.
  std::vector<std::int32_t> DbfRecords;
  // A sentence for each thing read other than the file meant it, for the status bar.
  std::vector<std::u16string> Notes;
  // Of a file that is no table: what it is, when known.
  std::u16string NonTableKind;
};

// Reads the file into the table (emptied first). The failure always has a reason; the
// kind in `info` says which reader gave it. Never throws.
platform::TResult ImportTable(const std::u16string& fileName, TStringTable& table,
                              const TTableImportOptions& options, TTableImportInfo& info);

}  // namespace zd
