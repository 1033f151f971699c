#pragma once
// Workbooks that are zip packages: Excel 2007 and later (.xlsx, .xlsm) and OpenDocument
// spreadsheets (.ods). Which one a file is comes from what the package holds, not from
// its name.

#include <memory>
#include <string>

#include "workbook/SpreadsheetAutomation.h"

namespace zd {

// Opens the workbook; throws ESpreadsheetError with the reason when the file is not a
// readable workbook package. No file stays open between the calls of the workbook and
// its sheets.
std::unique_ptr<TSpreadsheetWorkbook> OpenZipWorkbook(const std::u16string& fileName);

// The readers on their own, for a package already known to be of their kind.
std::unique_ptr<TSpreadsheetWorkbook> OpenXlsxWorkbook(const std::u16string& fileName);
std::unique_ptr<TSpreadsheetWorkbook> OpenOdsWorkbook(const std::u16string& fileName);

}  // namespace zd
