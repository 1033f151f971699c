#pragma once
// Excel workbooks of the binary kind (.xls): Excel 97-2003 and 5.0/95 workbooks in a
// compound document, Excel 2.1 to 4.0 worksheets and Excel 4.0 workbooks as bare record
// streams. Cell texts follow the user's locale (platform/locale.h): numbers in the general
// number form, dates, times and date-formatted formula results in the short date and the
// long time format, booleans as "True" and "False", error values as Excel writes them.

#include <memory>
#include <string>
#include <string_view>

#include "workbook/SpreadsheetAutomation.h"

namespace zd {

// Opens the workbook in the file, which is read whole and then closed; throws
// ESpreadsheetError with the reason.
std::unique_ptr<TSpreadsheetWorkbook> OpenXlsWorkbook(const std::u16string& fileName);

// The same from the file's bytes. `bareSheetName` names the one sheet of a worksheet file
// (Excel 2.1 to 4.0), which has no name of its own: the file's name is what Excel shows.
std::unique_ptr<TSpreadsheetWorkbook> ReadXlsWorkbook(std::string bytes,
                                                      std::u16string bareSheetName);

}  // namespace zd
