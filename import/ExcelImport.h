#pragma once
// The Excel import against any spreadsheet automation (ImportExcelTable in
// import/ScriptUtils_IO.h uses the one this platform has).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/SpreadsheetAutomation.h"
#include "import/StringTable.h"

namespace zd {

// Reads sheet `sheet` (from 1) of the workbook through the application `start` gives.
// A sheet number above the workbook's sheet count gives success with no rows. When
// `sheetNames` is given, it receives the names of the workbook's sheets once the workbook
// is open (and stays empty when it cannot be opened). Never throws.
bool ImportExcelTable(const TSpreadsheetStarter& start, const std::u16string& fileName,
                      TArrayOfArrayOfString& table, std::u16string& errorText, std::int16_t sheet,
                      std::u16string_view codePageName,
                      std::vector<std::u16string>* sheetNames = nullptr);

// The names of the sheets of the workbook in the file; throws ESpreadsheetError.
std::vector<std::u16string> WorkbookSheetNames(const std::u16string& fileName);

// The application of this platform: a workbook file reader, as no spreadsheet program
// is there to automate.
std::unique_ptr<TSpreadsheetApplication> StartSpreadsheetApplication();

}  // namespace zd
