#pragma once
// How every workbook fuzz target reads what a reader made of its input: every sheet
// opened and its cells read, and read into a table as the import reads it.

#include <cstddef>
#include <memory>

#include "platform/StringTable.h"
#include "platform/settings.h"
#include "workbook/SpreadsheetAutomation.h"

namespace zd::fuzz {

// Opens a workbook with `open` and reads every sheet; a sheet whose area is too large to
// read whole in a fuzzing round (by its cells, or by the text its repeated cells stand
// for) has its last row and last column read, and is not read into a table: what a
// sheet legitimately expands to is not what the memory limits are to catch.
template <typename Open>
void ReadWorkbook(Open open) {
  constexpr int kMaxSheets = 16;
  constexpr long kMaxCells = 100'000;
  constexpr std::size_t kMaxTextUnits = std::size_t{16} << 20;
  static zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  try {
    auto book = open();
    for (int n = 1; n <= book->SheetCount() && n <= kMaxSheets; ++n) {
      book->SheetName(n);
      auto sheet = book->Sheet(n);
      const int rows = sheet->LastRow();
      const int columns = sheet->LastColumn();
      bool whole = long{rows} * columns <= kMaxCells;
      std::size_t text = 0;
      for (int r = whole ? 1 : rows; r <= rows && text <= kMaxTextUnits; ++r) {
        for (int c = 1; c <= columns && text <= kMaxTextUnits; ++c) {
          text += sheet->CellText(r, c).size();
        }
      }
      whole = whole && text <= kMaxTextUnits;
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
  } catch (const zd::ETableTooLarge&) {
    // So is one whose repeated cells stand for more than a table holds.
  }
}

}  // namespace zd::fuzz
