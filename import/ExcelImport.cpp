#include "import/ScriptUtils_IO.h"

namespace zd {

// Placeholder until the workbook reader lands: every .xls fails like an unknown extension.
bool ImportExcelTable(const std::u16string&, TArrayOfArrayOfString&, std::u16string& errorText,
                      std::int16_t, std::u16string_view) {
  errorText.clear();
  return false;
}

}  // namespace zd
