// The .ods reader on arbitrary XML: the input is the content part, packed in a valid
// archive so that every round reaches the XML.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ZipFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zd::fuzz::TFuzzFile file(".ods");
  const std::string bytes =
      zd::test::ZipBytes({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                          {"content.xml", std::string(reinterpret_cast<const char*>(data), size)}},
                         /*store=*/true);
  zd::fuzz::ReadEverySheet(
      file.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return 0;
}
