#pragma once
// The importers: each fills a string table from one kind of file and returns a success
// flag with an error text (the message of the failure that stopped it; empty when the
// failure has none). They never throw.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/StringTable.h"

namespace zd {

// Delimited text (.csv) or, with lineMode set, one value per line (.txt).
bool ImportTextTable(const std::u16string& fileName, TArrayOfArrayOfString& table,
                     std::u16string& errorText, bool lineMode, std::u16string_view quoteText,
                     std::u16string_view separatorText, std::u16string_view codePageName);

// A dBase or FoxPro table: row 0 holds the field names, then one row per live record.
bool ImportDbfTable(const std::u16string& fileName, TArrayOfArrayOfString& table,
                    std::u16string& errorText, std::u16string_view codePageName);

// One worksheet of a workbook (sheet numbers from 1); `sheetNames`, when given, receives
// the names of all its sheets.
bool ImportExcelTable(const std::u16string& fileName, TArrayOfArrayOfString& table,
                      std::u16string& errorText, std::int16_t sheet,
                      std::u16string_view codePageName,
                      std::vector<std::u16string>* sheetNames = nullptr);

}  // namespace zd
