#pragma once
// Workbook files behind the workbook interface: the reader is chosen by
// what the file holds, not by its name, so a renamed workbook still opens.

#include <memory>
#include <string>
#include <string_view>

#include "workbook/SpreadsheetAutomation.h"

namespace zd {

enum class TWorkbookFileKind {
  kCompound,  // a compound document: an Excel 5.0 to 2003 workbook (or another Office file)
  kBiff,      // a bare record stream: Excel 2.1 to 4.0
  kZip,       // a zip archive: .xlsx, .xlsm, .ods
  kOther,
};

// The kind by the file's first bytes (8 are enough).
TWorkbookFileKind WorkbookFileKind(std::string_view head);

// Opens the workbook in the file; throws ESpreadsheetError with the reason when it cannot.
std::unique_ptr<TSpreadsheetWorkbook> OpenWorkbookFile(const std::u16string& fileName);

}  // namespace zd
