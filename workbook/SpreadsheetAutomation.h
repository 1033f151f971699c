#pragma once
// The workbook interface the sheet import drives: workbooks with numbered sheets, and
// sheets that give the text of one cell at a time. The import knows nothing of what stands
// behind it (a workbook file reader, or a grid of texts in a test).
//
// Numbers of workbooks, sheets, rows and columns start at 1. Every failure is raised as an
// ESpreadsheetError: the sentence the user reads and, where the reader knows more, a
// detail for whoever looks into the file. The import returns it as its failure.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/utf.h"

namespace zd {

class TStringTable;

class ESpreadsheetError : public platform::EFailure {
 public:
  // Both texts are UTF-8.
  explicit ESpreadsheetError(const std::string& message, const std::string& detail = {})
      : EFailure({platform::FromUtf8(message), platform::FromUtf8(detail)}) {}
};

// A worksheet. Valid for as long as the workbook that gave it lives.
class TSpreadsheetSheet {
 public:
  virtual ~TSpreadsheetSheet() = default;
  // The cell's value as text in the user's locale forms; the empty text for an empty cell
  // and for any cell outside the sheet's used area. Called once per cell the import
  // reads, so it has to be cheap.
  virtual std::u16string CellText(int row, int column) = 0;
  // The last row and the last column that hold a non-empty value (0 and 0 for a sheet
  // with no values). They need not be in one cell: the import reads the whole area from
  // A1 to (LastRow(), LastColumn()).
  virtual int LastRow() = 0;
  virtual int LastColumn() = 0;
  // How many values the import will store: in each row, those up to its last non-empty
  // one (0 when the sheet cannot tell). The table reserves that room once instead of
  // growing step by step, which for a million rows holds the old and the new storage at
  // once.
  virtual std::size_t StoredValueCount() { return 0; }
  // The columns of the row that may hold a value, ascending; the import asks CellText of
  // these only, the rest of the area being empty. By default every column up to
  // LastColumn(); a sheet that knows its cells lists them, which keeps a sheet with one
  // value far out from costing a call per cell of its area.
  virtual void ValueColumns(int row, std::vector<int>& columns) {
    columns.clear();
    const int last = LastColumn();
    for (int c = 1; c <= last; ++c) columns.push_back(c);
  }
};

// A workbook, read whole when it is opened: no file stays open.
class TSpreadsheetWorkbook {
 public:
  virtual ~TSpreadsheetWorkbook() = default;
  virtual int SheetCount() = 0;
  // The name of the sheet as the workbook shows it on its tab. Throws for a number outside
  // 1 .. SheetCount().
  virtual std::u16string SheetName(int number) = 0;
  // Throws for a number outside 1 .. SheetCount().
  virtual std::unique_ptr<TSpreadsheetSheet> Sheet(int number) = 0;
  // Reads the sheet straight into `table` (empty on entry), as the import would build it
  // from Sheet(number): every row up to the last one with a value, each as wide as the
  // sheet. A reader that can do so without holding the whole sheet first does; false
  // (the table left empty) sends the import through Sheet(number) instead.
  virtual bool ReadSheet(int /*number*/, TStringTable& /*table*/) { return false; }
  // How many cells of the sheet read last (by Sheet or ReadSheet) could not be read and
  // were left empty: a text index outside the workbook's texts, an address that is none,
  // a cell type no writer uses. The rest of the sheet is read all the same.
  virtual std::size_t UnreadCells() { return 0; }
};

// Opens the workbook in the file; throws ESpreadsheetError when it cannot. The import
// takes it as a parameter so that tests can give it any workbook.
using TWorkbookOpener =
    std::function<std::unique_ptr<TSpreadsheetWorkbook>(const std::u16string& fileName)>;

}  // namespace zd
