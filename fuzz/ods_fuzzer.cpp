// The .ods reader on arbitrary XML: the input is the content part, packed in a valid
// archive so that every round reaches the XML.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ZipFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes =
      zd::test::ZipBytes({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                          {"content.xml", std::string(zd::fuzz::Bytes(data, size))}},
                         /*store=*/true);
  zd::fuzz::ReadEverySheet(zd::fuzz::WriteInput("input.ods", bytes));
  return 0;
}
