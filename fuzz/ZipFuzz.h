#pragma once
// What the package fuzz targets share besides the archive of their parts
// (test::ZipBytes, stored so that the input reaches the XML as it is): a read of every
// sheet as the import reads it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FuzzFile.h"
#include "import/ZipWorkbook.h"
#include "platform/settings.h"
#include "support/ZipBytes.h"

namespace zd::fuzz {

// Opens the file as a package and reads every sheet; a sheet whose area is too large to
// read whole in a round has its last row and last column read.
inline void ReadEverySheet(const std::u16string& file) {
  constexpr int kMaxSheets = 16;
  constexpr long kMaxCells = 100'000;
  static zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  try {
    auto book = zd::OpenZipWorkbook(file);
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
      }
    }
  } catch (const zd::ESpreadsheetError&) {
    // A refused workbook is a fine outcome; only crashes, hangs and leaks are not.
  }
}

}  // namespace zd::fuzz
