#pragma once
// The workbook importer: one sheet of a workbook into a string table, read through the
// workbook interface. The workbook file reader (workbook/WorkbookFiles.h) stands behind it;
// tests give it any other.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringTable.h"
#include "platform/failure.h"
#include "workbook/SpreadsheetAutomation.h"

namespace zd {

// Reads sheet `sheet` (from 1) of the workbook in the file (.xls, .xlsx, .xlsm, .ods) into
// the table. A sheet number above the workbook's sheet count gives success with no rows.
// When `sheetNames` is given, it receives the names of the workbook's sheets once the
// workbook is open (and stays empty when it cannot be opened). A workbook says itself how
// its texts are encoded. `notes`, when given, receives a sentence when cells could not be read and
// were left empty. Never throws.
platform::TResult ImportExcelTable(const std::u16string& fileName, TStringTable& table,
                                   std::int16_t sheet,
                                   std::vector<std::u16string>* sheetNames = nullptr,
                                   std::vector<std::u16string>* notes = nullptr);

// The same through the workbook `open` gives.
platform::TResult ImportExcelTable(const TWorkbookOpener& open, const std::u16string& fileName,
                                   TStringTable& table, std::int16_t sheet,
                                   std::vector<std::u16string>* sheetNames = nullptr,
                                   std::vector<std::u16string>* notes = nullptr);

// The names of the sheets of the workbook in the file; throws ESpreadsheetError.
std::vector<std::u16string> WorkbookSheetNames(const std::u16string& fileName);

}  // namespace zd
