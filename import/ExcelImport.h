#pragma once
// The Excel import against any spreadsheet automation (ImportExcelTable in
// import/ScriptUtils_IO.h uses the one this platform has).

#include <cstdint>
#include <string>
#include <string_view>

#include "import/SpreadsheetAutomation.h"
#include "import/StringTable.h"

namespace zd {

// Reads sheet `sheet` (from 1) of the workbook through the application `start` gives.
// A sheet number above the workbook's sheet count gives success with no rows. Never throws.
bool ImportExcelTable(const TSpreadsheetStarter& start, const std::u16string& fileName,
                      TArrayOfArrayOfString& table, std::u16string& errorText,
                      std::int16_t sheet, std::u16string_view codePageName);

// The application of this platform: a workbook file reader, as no spreadsheet program
// is there to automate.
std::unique_ptr<TSpreadsheetApplication> StartSpreadsheetApplication();

}  // namespace zd
