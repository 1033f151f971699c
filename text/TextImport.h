#pragma once
// The text table importer: a delimited text (.csv) or a text of one value per line (.txt)
// into a string table.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/FileUtilsEx.h"
#include "platform/StringTable.h"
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

// Delimited text or, with lineMode set, one value per line. On failure the table is empty.
// Never throws.
platform::TResult ImportTextTable(const std::u16string& fileName, TStringTable& table,
                                  bool lineMode, std::u16string_view quoteText,
                                  std::u16string_view separatorText,
                                  std::u16string_view codePageName);

// The same, telling also how the file was read. With `sniffSeparator` set, a text whose
// first record lacks the given separator is split at the one it seems to use.
platform::TResult ImportTextTable(const std::u16string& fileName, TStringTable& table,
                                  bool lineMode, std::u16string_view quoteText,
                                  std::u16string_view separatorText,
                                  std::u16string_view codePageName, bool sniffSeparator,
                                  TTextImportInfo& info);

// A text of one value per line (.txt) that is delimited text after all when its first
// line holds the separator, or when `sniffSeparator` finds one that splits its first
// record; the file is read and parsed once either way. `info` as above.
platform::TResult ImportLineTextTable(const std::u16string& fileName, TStringTable& table,
                                      std::u16string_view quoteText,
                                      std::u16string_view separatorText,
                                      std::u16string_view codePageName, bool sniffSeparator,
                                      TTextImportInfo& info);

}  // namespace zd
