#pragma once
// Small workbook packages written by the tests themselves: a zip archive of the parts a
// test names, so that each test shows exactly the XML it reads.

#include <string>

#include "support/ZipBytes.h"

namespace zd::test {

// The parts of a one-sheet .xlsx around the given sheet XML (the <sheetData> content),
// with optional shared strings (<si> items) and cell formats (numFmt ids of <cellXfs>).
inline Parts XlsxParts(const std::string& sheetData, const std::string& sharedItems = {},
                       const std::string& styles = {}, const std::string& workbookPr = {}) {
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  Parts parts;
  parts.emplace_back("[Content_Types].xml",
                     "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
                     "package/2006/content-types\"/>");
  parts.emplace_back("_rels/.rels",
                     "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas."
                     "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                     "Type=\"" +
                         rel +
                         "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                         "</Relationships>");
  parts.emplace_back("xl/workbook.xml",
                     "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
                         "\">" + workbookPr +
                         "<sheets><sheet name=\"List1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                         "</workbook>");
  parts.emplace_back(
      "xl/_rels/workbook.xml.rels",
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
      "2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
          rel +
          "/worksheet\" "
          "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
          rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" +
          rel + "/styles\" Target=\"styles.xml\"/></Relationships>");
  parts.emplace_back("xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet xmlns=\"" + ns +
                                                     "\"><sheetData>" + sheetData +
                                                     "</sheetData></worksheet>");
  parts.emplace_back("xl/sharedStrings.xml",
                     "<?xml version=\"1.0\"?><sst xmlns=\"" + ns + "\">" + sharedItems + "</sst>");
  parts.emplace_back("xl/styles.xml", "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + ns + "\">" +
                                          styles + "</styleSheet>");
  return parts;
}

// The parts of an .ods whose content.xml body holds the given tables.
inline Parts OdsParts(const std::string& tables) {
  Parts parts;
  parts.emplace_back("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
  parts.emplace_back(
      "content.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
      "office:version=\"1.2\"><office:body><office:spreadsheet>" +
          tables + "</office:spreadsheet></office:body></office:document-content>");
  return parts;
}

}  // namespace zd::test
