// The .xls reader on arbitrary bytes: every sheet is opened and its cells read, as the
// import reads them. A sheet whose area is too large to read whole in a fuzzing round has
// its last row and last column read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ReadWorkbook.h"
#include "workbook/XlsWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zd::fuzz::ReadWorkbook([&] {
    return zd::ReadXlsWorkbook(std::string(reinterpret_cast<const char*>(data), size), u"list");
  });
  return 0;
}
