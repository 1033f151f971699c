#pragma once
// Text tables (.csv, .txt) beyond the importer's plain call: what opening one finds out
// about the file, and the separator texts of the window's list.

#include <string>
#include <string_view>

#include "import/FileUtilsEx.h"
#include "import/StringTable.h"

namespace zd {

// The separator list's item for TAB, which the list cannot show as itself.
inline constexpr std::u16string_view kTabSeparatorName = u"Tabulátor";

// The separator text as reading and writing use it: the TAB item stands for a TAB.
std::u16string_view SeparatorTextOf(std::u16string_view separatorText);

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
};

// ImportTextTable, telling also how the file was read. With `sniffSeparator` set, a text
// whose first record lacks the given separator is split at the one it seems to use.
bool ImportTextTable(const std::u16string& fileName, TArrayOfArrayOfString& table,
                     std::u16string& errorText, bool lineMode, std::u16string_view quoteText,
                     std::u16string_view separatorText, std::u16string_view codePageName,
                     bool sniffSeparator, TTextImportInfo& info);

}  // namespace zd
