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
};

// ImportTextTable, telling also how the file was read.
bool ImportTextTable(const std::u16string& fileName, TArrayOfArrayOfString& table,
                     std::u16string& errorText, bool lineMode, std::u16string_view quoteText,
                     std::u16string_view separatorText, std::u16string_view codePageName,
                     TTextImportInfo& info);

}  // namespace zd
