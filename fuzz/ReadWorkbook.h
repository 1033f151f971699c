#pragma once
// How every workbook fuzz target reads what a reader made of its input: every sheet
// opened and its cells read, and read into a table as the import reads it.

#include <memory>

#include "platform/StringTable.h"
#include "platform/settings.h"
#include "workbook/SpreadsheetAutomation.h"

namespace zd::fuzz {

// Opens a workbook with `open` and reads every sheet; a sheet whose area is too large to
// read whole in a fuzzing round has its last row and last column read, and is not read
// into a table.
template <typename Open>
void ReadWorkbook(Open open) {
  constexpr int kMaxSheets = 16;
  constexpr long kMaxCells = 100'000;
  static zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  try {
    auto book = open();
    for (int n = 1; n <= book->SheetCount() && n <= kMaxSheets; ++n) {
      book->SheetName(n);
      auto sheet = book->Sheet(n);
      const int rows = sheet->LastRow();
      const int columns = sheet->LastColumn();
      const bool whole = long{rows} * columns <= kMaxCells;
      for (int r = whole ? 1 : rows; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) sheet->CellText(r, c);
      }
      if (!whole) {
        for (int r = 1; r <= rows; ++r) sheet->CellText(r, columns);
        continue;
      }
      sheet.reset();
      zd::TStringTable table;
      book->ReadSheet(n, table);
    }
  } catch (const zd::ESpreadsheetError&) {
    // A refused workbook is a fine outcome; only crashes, hangs and leaks are not.
  }
}

}  // namespace zd::fuzz
