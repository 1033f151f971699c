// The .xls reader on arbitrary bytes: every sheet is opened and its cells read, as the
// import reads them. A sheet whose area is too large to read whole in a fuzzing round has
// its last row and last column read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "import/XlsWorkbook.h"
#include "platform/settings.h"

namespace {

constexpr int kMaxSheets = 16;
constexpr long kMaxCells = 100'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  try {
    auto book =
        zd::ReadXlsWorkbook(std::string(reinterpret_cast<const char*>(data), size), u"list");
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
  return 0;
}
