#include "import/ScriptUtils_IO.h"

namespace zd {

// Placeholder until the DBF reader lands: every .dbf fails like an unknown extension.
bool ImportDbfTable(const std::u16string&, TArrayOfArrayOfString& table, std::u16string& errorText,
                    std::u16string_view) {
  table.Clear();
  errorText.clear();
  return false;
}

}  // namespace zd
