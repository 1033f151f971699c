#include "import/ExcelImport.h"

#include <new>

#include "import/ScriptUtils_IO.h"
#include "platform/utf.h"

namespace zd {

namespace {

// A row ends after this many empty cells in a row, the sheet after this many empty rows.
constexpr int kEmptyRun = 4;

// Reads the used area of the sheet into the table, which is empty on entry. A sheet has
// no stated end, so the area is found by probing: each row is read as wide as the widest
// row so far and then probed to the right until four cells in a row are empty.
void ScanSheet(TSpreadsheetSheet& sheet, TArrayOfArrayOfString& table) {
  int row = 1;             // the sheet row being read
  std::size_t width = 0;   // the number of values of every row so far; it only grows
  int emptyRows = 0;       // consecutive rows, up to this one, with no value
  while (emptyRows < kEmptyRun) {
    const std::size_t t = table.RowCount();
    table.AppendRow();
    table.SetRowLength(t, width);
    bool rowEmpty = true;
    for (std::size_t k = 1; k <= width; ++k) {
      const std::u16string text = sheet.CellText(row, static_cast<int>(k));
      if (!text.empty()) {
        table.Set(t, k - 1, text);
        rowEmpty = false;
      }
    }

    int column = static_cast<int>(width) + 1;
    int emptyCells = 0;
    while (emptyCells < kEmptyRun) {
      if (sheet.CellText(row, column).empty()) {
        ++emptyCells;
      } else {
        emptyCells = 0;
        rowEmpty = false;
      }
      ++column;
    }
    const std::size_t last = static_cast<std::size_t>(column - emptyCells - 1);

    if (last > width) {
      // The probe's texts are not kept: the widened cells are read again as they are
      // stored, so every stored value comes from one read of its own.
      table.SetRowLength(t, last);
      for (std::size_t k = width + 1; k <= last; ++k) {
        const std::u16string text = sheet.CellText(row, static_cast<int>(k));
        if (!text.empty()) table.Set(t, k - 1, text);
      }
      width = last;
    }

    emptyRows = rowEmpty ? emptyRows + 1 : 0;
    ++row;
  }

  // The empty rows that ended the scan are not part of the sheet; runs of one to three
  // empty rows between filled rows stay.
  table.SetRowCount(table.RowCount() - static_cast<std::size_t>(emptyRows));
  for (std::size_t t = 0; t < table.RowCount(); ++t) {
    if (table.RowLength(t) < width) table.SetRowLength(t, width);
  }
}

}  // namespace

bool ImportExcelTable(const TSpreadsheetStarter& start, const std::u16string& fileName,
                      TArrayOfArrayOfString& table, std::u16string& errorText,
                      std::int16_t sheet, std::u16string_view /*codePageName*/) {
  errorText.clear();
  try {
    // Declared in the order of release: the sheet first, the application last.
    std::unique_ptr<TSpreadsheetApplication> application = start();
    if (!application) {
      errorText = u"Microsoft Excel is not installed";
      return false;
    }
    application->AddWorkbook(fileName);
    std::unique_ptr<TSpreadsheetWorkbook> workbook =
        application->Workbook(application->WorkbookCount());
    table.Clear();
    if (sheet > workbook->SheetCount()) return true;
    std::unique_ptr<TSpreadsheetSheet> worksheet = workbook->Sheet(sheet);
    ScanSheet(*worksheet, table);
    return true;
  } catch (const std::bad_alloc&) {
    errorText = u"Na načtení listu není dost paměti.";
  } catch (const std::exception& e) {
    errorText = platform::FromUtf8(e.what());
  } catch (...) {
    // A failure without a message leaves the error text empty.
  }
  return false;
}

bool ImportExcelTable(const std::u16string& fileName, TArrayOfArrayOfString& table,
                      std::u16string& errorText, std::int16_t sheet,
                      std::u16string_view codePageName) {
  return ImportExcelTable(StartSpreadsheetApplication, fileName, table, errorText, sheet,
                          codePageName);
}

}  // namespace zd
