// The DBF import on arbitrary bytes as a table without a memo file.

#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "import/ScriptUtils_IO.h"
#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string name = zd::fuzz::WriteInput("input.dbf", zd::fuzz::Bytes(data, size));
  zd::TArrayOfArrayOfString table;
  std::u16string error;
  zd::ImportDbfTable(name, table, error, u"");
  return 0;
}
