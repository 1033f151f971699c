// The .xlsx reader on arbitrary XML: the input holds the sheet, the shared strings, the
// styles and the workbook part, separated by zero bytes (missing ones are left out or,
// for the workbook, a plain one is used), packed in a valid archive so that every round
// reaches the XML.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ZipFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && pieces.size() < 4)
      pieces.emplace_back();
    else
      pieces.back().push_back(static_cast<char>(data[i]));
  }
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::vector<std::pair<std::string, std::string>> parts = {
      {"_rels/.rels", "<Relationships><Relationship Id=\"a\" Type=\"" + rel +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships><Relationship Id=\"s1\" Type=\"" + rel +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"s2\" Type=\"" + rel +
           "/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/><Relationship Id=\"t\" "
           "Type=\"" +
           rel +
           "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship "
           "Id=\"y\" Type=\"" +
           rel + "/styles\" Target=\"styles.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", pieces[0]},
  };
  if (pieces.size() > 1) parts.emplace_back("xl/sharedStrings.xml", pieces[1]);
  if (pieces.size() > 2) parts.emplace_back("xl/styles.xml", pieces[2]);
  parts.emplace_back("xl/workbook.xml",
                     pieces.size() > 3
                         ? pieces[3]
                         : "<workbook xmlns:r=\"" + rel +
                               "\"><sheets><sheet "
                               "name=\"A\" r:id=\"s1\"/><sheet name=\"B\" r:id=\"s2\"/>"
                               "</sheets></workbook>");
  const std::string bytes = zd::test::ZipBytes(parts, /*store=*/true);
  zd::fuzz::ReadEverySheet(zd::fuzz::WriteInput("input.xlsx", bytes));
  return 0;
}
