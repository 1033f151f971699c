#pragma once
// What the .xlsx and the .ods reader share: a sheet over the cells read from its part,
// and the checks of a sheet number.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "workbook/SheetCells.h"
#include "workbook/SpreadsheetAutomation.h"

namespace zd {

class TCellsSheet final : public TSpreadsheetSheet {
 public:
  explicit TCellsSheet(std::shared_ptr<const TTextPool> pool)
      : pool_(std::move(pool)), cells_(pool_.get()) {}
  TSheetCells& Cells() noexcept { return cells_; }
  const TTextPool& Pool() const noexcept { return *pool_; }

  std::u16string CellText(int row, int column) override {
    if (row < 1 || column < 1) return {};
    return cells_.CellText(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column));
  }
  int LastRow() override { return static_cast<int>(cells_.LastRow()); }
  int LastColumn() override { return static_cast<int>(cells_.LastColumn()); }
  std::size_t StoredValueCount() override { return cells_.StoredValueCount(); }
  void ValueColumns(int row, std::vector<int>& columns) override {
    if (row < 1) {
      columns.clear();
      return;
    }
    cells_.ValueColumns(static_cast<std::uint32_t>(row), columns);
  }

 private:
  std::shared_ptr<const TTextPool> pool_;  // the texts the cells refer to
  TSheetCells cells_;
};

// Throws the message for a sheet whose repeated rows and cells stand for more values than
// a table can hold (a few bytes of an .ods can ask for a million rows of 16,384 values).
void CheckSheetSize(const TSheetCells& cells);

// Throws the message for a sheet number outside 1 .. count.
void CheckSheetNumber(int number, int count);

// "Sešit je příliš velký: ..." for cells beyond the largest sheet.
[[noreturn]] void FailSheetTooLarge();

}  // namespace zd
