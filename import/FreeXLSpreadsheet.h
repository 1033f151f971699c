#pragma once
// The spreadsheet automation of a platform without a spreadsheet program: workbooks are
// read from their .xls files (Excel 5.0 to 2003, the compound-document ones) by FreeXL.
// Cell texts follow the user's locale (platform/locale.h): numbers in the general number
// form, dates in the short date format, times in the long time format.

#include <memory>
#include <string>

#include "import/SpreadsheetAutomation.h"

namespace zd {

// Opens a compound-document workbook. FreeXL runs in a child process for each read, as it
// can crash on damaged files; no file stays open between the calls.
std::unique_ptr<TSpreadsheetWorkbook> OpenFreeXLWorkbook(const std::u16string& fileName);

}  // namespace zd
