// The delimited and the line text import on arbitrary bytes, in both code page choices.

#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "platform/settings.h"
#include "text/TextImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string name = zd::fuzz::WriteInput("input.csv", zd::fuzz::Bytes(data, size));
  // The last byte picks the options, so that the fuzzer can steer them.
  const std::uint8_t options = size > 0 ? data[size - 1] : 0;
  zd::TStringTable table;
  static_cast<void>(zd::ImportTextTable(
      name, table, (options & 1) != 0, (options & 2) ? u"'" : u"\"", (options & 4) ? u"," : u";",
      (options & 8) ? zd::platform::TReadEncoding::kUtf8 : zd::platform::TReadEncoding::kAsFound));
  return 0;
}
