#pragma once
// The text table importer: a delimited text (.csv) or a text of one value per line (.txt)
// into a string table.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FileUtilsEx.h"
#include "platform/StringTable.h"
#include "platform/codepage.h"
#include "platform/failure.h"

namespace zd {

// What opening a text table found out besides the table.
struct TTextImportInfo {
  // How the file's bytes were decoded.
  TTextEncoding Encoding = TTextEncoding::kAnsi;
  // The separator found in the text when asked to look for one (see SniffSeparator); 0
  // when the given one stands. The table is split at it.
  char16_t SniffedSeparator = 0;
  // Line mode: the first line holds the separator text (TAB included, which line mode
  // drops from the values).
  bool FirstLineHoldsSeparator = false;
  // Read one value per line (line mode), not as delimited text.
  bool ReadAsLines = false;
  // The file started with a byte order mark.
  bool ByteOrderMark = false;
  // The first record ends with a bare LF (not CR LF or a lone CR).
  bool LfLineEnds = false;
  // Control characters outside quoted fields that are not in the table.
  std::size_t DroppedControls = 0;
};

// How the text holds its records.
enum class TTextLayout : std::uint8_t {
  kDelimited,  // delimited text
  kLines,      // one value per line
  // One value per line (.txt) unless the first line holds the separator or sniffing
  // finds one that splits the first record: then delimited text after all. Either way
  // the file is read and parsed once.
  kLinesUnlessSplit,
};

// A text table as `layout` says. With `sniffSeparator` set, a text whose first record
// lacks the given separator is split at the one it seems to use. `info` tells how the
// file was read. On failure the table is empty. Never throws.
platform::TResult ImportTextTable(const std::u16string& fileName, TStringTable& table,
                                  TTextLayout layout, std::u16string_view quoteText,
                                  std::u16string_view separatorText,
                                  platform::TReadEncoding encoding, bool sniffSeparator,
                                  TTextImportInfo& info);

// Delimited text or, with lineMode set, one value per line, at the given separator.
platform::TResult ImportTextTable(
    const std::u16string& fileName, TStringTable& table, bool lineMode,
    std::u16string_view quoteText, std::u16string_view separatorText,
    platform::TReadEncoding encoding = platform::TReadEncoding::kAsFound);

}  // namespace zd
