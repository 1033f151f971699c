// The DBF import on arbitrary bytes as a table without a memo file.

#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "dbf/DbfImport.h"
#include "platform/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string name = zd::fuzz::WriteInput("input.dbf", zd::fuzz::Bytes(data, size));
  zd::TStringTable table;
  static_cast<void>(zd::ImportDbfTable(name, table, zd::platform::TReadEncoding::kAsFound));
  return 0;
}
