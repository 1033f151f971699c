#include "workbook/ExcelImport.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/ImportFailure.h"
#include "platform/utf.h"
#include "workbook/WorkbookFiles.h"
#include "workbook/WorkbookMessages.h"

namespace zd {

namespace {

// Reads the sheet's area from A1 to its last row and last column into the table, which is
// empty on entry: every cell of it, so no value is lost to gaps of empty rows or columns.
// Every row gets the area's width; empty cells cost no storage.
void ScanSheet(TSpreadsheetSheet& sheet, TStringTable& table) {
  const int lastRow = sheet.LastRow();
  const int lastColumn = sheet.LastColumn();
  if (lastRow < 1 || lastColumn < 1) return;
  const auto width = static_cast<std::size_t>(lastColumn);
  table.Reserve(static_cast<std::size_t>(lastRow), sheet.StoredValueCount());
  std::vector<int> columns;
  for (int row = 1; row <= lastRow; ++row) {
    const std::size_t t = table.RowCount();
    table.AppendRow();
    table.SetRowLength(t, width);
    sheet.ValueColumns(row, columns);
    for (const int column : columns) {
      if (column < 1 || column > lastColumn) continue;
      const std::u16string text = sheet.CellText(row, column);
      if (!text.empty()) table.Set(t, static_cast<std::size_t>(column - 1), text);
    }
  }
}

}  // namespace

platform::TResult ImportExcelTable(const TWorkbookOpener& open, const std::u16string& fileName,
                                   TStringTable& table, std::int16_t sheet,
                                   std::vector<std::u16string>* sheetNames,
                                   std::vector<std::u16string>* notes) {
  if (sheetNames) sheetNames->clear();
  const std::u16string unreadable = platform::FromUtf8(workbook_messages::kDamaged);
  try {
    // Declared in the order of release: the sheet first, the workbook last.
    std::unique_ptr<TSpreadsheetWorkbook> workbook = open(fileName);
    if (sheetNames) {
      const int count = workbook->SheetCount();
      for (int n = 1; n <= count; ++n) sheetNames->push_back(workbook->SheetName(n));
    }
    table.Clear();
    if (sheet > workbook->SheetCount()) return {};
    if (!workbook->ReadSheet(sheet, table)) {
      table.Clear();
      std::unique_ptr<TSpreadsheetSheet> worksheet = workbook->Sheet(sheet);
      ScanSheet(*worksheet, table);
    }
    if (notes && workbook->UnreadCells() > 0) {
      notes->push_back(u"Počet buněk, které nešlo přečíst a zůstaly prázdné: " +
                       platform::FromUtf8(std::to_string(workbook->UnreadCells())) + u".");
    }
    return {};
  } catch (const std::exception& e) {
    return ImportFailure(e, unreadable);
  } catch (...) {
    // Nothing below throws anything else; should a library ever do, the import still
    // fails here instead of taking the window down.
    return platform::TFailure{unreadable, {}};
  }
}

platform::TResult ImportExcelTable(const std::u16string& fileName, TStringTable& table,
                                   std::int16_t sheet, std::vector<std::u16string>* sheetNames,
                                   std::vector<std::u16string>* notes) {
  return ImportExcelTable(OpenWorkbookFile, fileName, table, sheet, sheetNames, notes);
}

std::vector<std::u16string> WorkbookSheetNames(const std::u16string& fileName) {
  std::unique_ptr<TSpreadsheetWorkbook> workbook = OpenWorkbookFile(fileName);
  std::vector<std::u16string> names;
  for (int n = 1; n <= workbook->SheetCount(); ++n) names.push_back(workbook->SheetName(n));
  return names;
}

}  // namespace zd
