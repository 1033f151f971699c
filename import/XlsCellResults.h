#pragma once
// The cell values of an .xls workbook that FreeXL does not give: booleans and error values
// (FreeXL reads both as the integers 0 and 1) and the stored results of formulas (FreeXL
// reads formula cells as empty). They are read straight from the workbook's records.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

struct TXlsCellResult {
  enum class Kind : std::uint8_t { kNumber, kText, kBoolean, kEmpty };
  std::uint32_t row = 0;     // from 0
  std::uint32_t column = 0;  // from 0
  Kind kind = Kind::kEmpty;
  double number = 0;         // kNumber
  bool boolean = false;      // kBoolean
  std::string text;          // kText, UTF-8: a formula's text or an error value ("#DIV/0!")
};

// The results of the worksheet named `sheetName` (UTF-8) in the workbook file's bytes (a
// compound document holding an Excel 5.0 to 2003 workbook), in row order and column order
// within a row. Anything the reader does not understand gives fewer results or none; it
// never throws and never reads outside `file`.
std::vector<TXlsCellResult> ReadXlsCellResults(std::string_view file, std::string_view sheetName);

}  // namespace zd
