// Workbook packages (.xlsx, .ods): cell values and their texts, sheets and their parts,
// and damaged or foreign archives. Most packages are written here part by part
// (ZipFixtures.h), so each test shows the XML it reads.

#include "workbook/ZipWorkbook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/locale.h"
#include "platform/settings.h"
#include "platform/utf.h"
#include "support/MemoryLimit.h"
#include "support/TempDir.h"
#include "workbook/ExcelImport.h"
#include "workbook/ZipFixtures.h"

namespace zd {
namespace {

using test::OdsParts;
using test::Parts;
using test::XlsxParts;
using test::ZipBytes;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Every test gets a fresh fixture: Czech settings, which the expected texts rely on (decimal comma
// as in "-0,5", dates as "1.3.2024"), a temporary directory that each package is written into
// before it is opened by path, and a counter that gives each written file its own name.
class ZipWorkbookTest : public ::testing::Test {
 protected:
  // Turns the parts into archive bytes and opens them. `store` is passed on to ZipBytes; the tests
  // use true for the stored variant of a package, as opposed to the deflated one.
  std::unique_ptr<TSpreadsheetWorkbook> Open(const Parts& parts, bool store = false) {
    const std::string bytes = ZipBytes(parts, store);
    // Seeds are written before the package is opened, so a package that then fails to open still
    // becomes a seed. Both calls see the same value of files_, so the seed "<test>-0" belongs to
    // the file "book0".
    WriteSeeds(parts, bytes);
    return OpenBytes(bytes);
  }
  // Each package gets its own file, book0, book1 and so on. The post-increment names the file by
  // the old count, so workbooks opened earlier in the same test keep their files. The caller owns
  // the returned workbook.
  std::unique_ptr<TSpreadsheetWorkbook> OpenBytes(const std::string& bytes) {
    const auto path = dir_.Write("book" + std::to_string(files_++), bytes);
    return OpenZipWorkbook(platform::FromPath(path));
  }
  // The message OpenZipWorkbook or reading every sheet fails with; "" when all is read.
  std::string Failure(const std::string& bytes) {
    // Only ESpreadsheetError is caught. Any other exception leaves the fixture and fails the test,
    // and CorruptedBytesNeverCrash relies on this.
    try {
      auto book = OpenBytes(bytes);
      // Sheets are numbered from 1, as Sheet and SheetName take them.
      for (int n = 1; n <= book->SheetCount(); ++n) {
        auto sheet = book->Sheet(n);
        // At most a 50 by 50 block from A1 is asked for text. A damaged package may claim up to
        // 1,048,576 rows, and asking for every cell would make each round slow.
        const int rows = std::min(sheet->LastRow(), 50);
        const int columns = std::min(sheet->LastColumn(), 50);
        for (int r = 1; r <= rows; ++r) {
          for (int c = 1; c <= columns; ++c) sheet->CellText(r, c);
        }
      }
      // An empty string means the package opened and every asked cell gave a text. HasSubstr
      // checks on it then fail for any expected message.
      return "";
    } catch (const ESpreadsheetError& e) {
      return e.what();
    }
  }

  // With ZDVOJKY_ZIP_SEEDS set, the packages the tests read become the fuzzers' seeds:
  // the archive (zip/), the .xlsx parts as xlsx_fuzzer takes them (xlsx/) and the .ods
  // content (ods/).
  void WriteSeeds(const Parts& parts, const std::string& bytes) {
    // Without the variable, seed writing is skipped entirely; this is the normal test run.
    const char* dir = std::getenv("ZDVOJKY_ZIP_SEEDS");
    if (dir == nullptr) return;
    // files_ is captured by reference, so the name suffix is the counter's value at the moment of
    // writing. For the first package of a test it is 0.
    const auto write = [&](const char* kind, const std::string& content) {
      const std::filesystem::path folder = std::filesystem::path(dir) / kind;
      std::filesystem::create_directories(folder);
      const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
      // Binary mode, so the NUL separators and the compressed archive bytes reach the file
      // unchanged.
      std::ofstream(folder / (std::string(info->name()) + "-" + std::to_string(files_)),
                    std::ios::binary)
          << content;
    };
    write("zip", bytes);
    std::string xlsx;
    // The order comes from this list, not from the order of the parts. The sheet comes first, then
    // the shared strings, then the styles, each followed by a NUL byte. A name that is not among
    // the parts is simply left out.
    for (const char* name : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"}) {
      for (const auto& [part, content] : parts) {
        if (part == name) xlsx += content + std::string(1, '\0');
      }
    }
    // A package without any of the three .xlsx parts, such as an .ods, leaves xlsx empty and
    // writes no xlsx seed.
    if (!xlsx.empty()) write("xlsx", xlsx);
    // Only the content.xml part goes to the ods folder, whatever else the package holds.
    for (const auto& [part, content] : parts) {
      if (part == "content.xml") write("ods", content);
    }
  }

  // Members are built in declaration order, so the settings are in force before anything in a test
  // body runs.
  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  test::TempDir dir_;
  // Counts the files written so far. It is used both for file names and for seed names.
  int files_ = 0;
};

// Converts the UTF-16 cell text to UTF-8, so expectations can be written as narrow literals with
// Czech letters.
std::string Text(TSpreadsheetSheet& sheet, int row, int column) {
  return platform::ToUtf8(sheet.CellText(row, column));
}

// One expected cell. Row and column are 1-based, as CellText takes them.
struct CellCase {
  int row;
  int column;
  const char* text;
};

// Uses EXPECT rather than ASSERT, so every wrong cell of a sheet is reported, each labelled with
// its address.
void ExpectCells(TSpreadsheetSheet& sheet, const std::vector<CellCase>& cases) {
  for (const CellCase& c : cases) {
    EXPECT_EQ(Text(sheet, c.row, c.column), c.text) << "row " << c.row << ", column " << c.column;
  }
}

TEST_F(ZipWorkbookTest, XlsxValuesOfEveryKind) {
  // Styles: 0 general, 1 built-in date 14, 2 built-in time 21, 3 built-in 22, 4 percent 10,
  // 5 custom date and time, 6 custom "mm:ss", 7 custom number with a quoted "d", 8 [h]:mm.
  const std::string styles =
      "<numFmts><numFmt numFmtId=\"164\" formatCode=\"d/m/yyyy\\ h:mm\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"mm:ss\"/>"
      "<numFmt numFmtId=\"166\" formatCode=\"#,##0.00\\ &quot;Kčd&quot;;[Red]-0\"/>"
      "<numFmt numFmtId=\"167\" formatCode=\"[h]:mm\"/></numFmts>"
      "<cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs>"
      "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"21\"/>"
      "<xf numFmtId=\"22\"/><xf numFmtId=\"10\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
      "<xf numFmtId=\"166\"/><xf numFmtId=\"167\"/></cellXfs>";
  // Shared string indexes 0 to 3. In index 2, _x000D_ stands for a carriage return, and _x005F_
  // escapes the underscore itself, so "_x005F_x0041_" reads as the literal "_x0041_" rather than
  // "A". Index 3 is an empty item, read as "".
  const std::string strings =
      "<si><t>Jiří</t></si>"
      "<si><r><rPr><b/></rPr><t>Žlu</t></r><r><t xml:space=\"preserve\">ťoučký kůň</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>FONETIKA</t></rPh></si>"
      "<si><t>řádek_x000D_\ndruhý _x005F_x0041_</t></si>"
      "<si><t></t></si>";
  // Row 3 shows that a formula cell gives its cached <v>: E3's formula 1/0 still shows "7". In row
  // 4, t="d" holds ISO dates, and a value that is no date ("kdysi") is kept as its text. F4 has
  // <is> but no t=, and is still read as inline text.
  const std::string sheet =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
      "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>42</v></c><c r=\"B2\"><v>-0.5</v></c>"
      "<c r=\"C2\"><v>1.5E-7</v></c><c r=\"D2\" s=\"4\"><v>0.25</v></c>"
      "<c r=\"E2\" s=\"7\"><v>1234.5</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"b\"><v>1</v></c><c r=\"B3\" t=\"b\"><v>0</v></c>"
      "<c r=\"C3\" t=\"e\"><v>#DIV/0!</v></c><c r=\"D3\" t=\"str\"><f>A1&amp;\"x\"</f>"
      "<v>Jiříx</v></c><c r=\"E3\"><f>1/0</f><v>7</v></c></row>"
      "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>vložený</t></is></c>"
      "<c r=\"B4\" t=\"inlineStr\"><is><r><t>bo</t></r><r><rPr><i/></rPr><t>hatý</t></r>"
      "<rPh><t>x</t></rPh></is></c>"
      "<c r=\"C4\" t=\"d\"><v>2024-03-01T08:30:00</v></c><c r=\"D4\" t=\"d\"><v>2024-03-01</v></c>"
      "<c r=\"E4\" t=\"d\"><v>kdysi</v></c><c r=\"F4\"><is><t>bez typu</t></is></c></row>"
      "<row r=\"5\"><c r=\"A5\" s=\"1\"><v>45352</v></c><c r=\"B5\" s=\"2\"><v>0.5</v></c>"
      "<c r=\"C5\" s=\"3\"><v>45352.75</v></c><c r=\"D5\" s=\"5\"><v>45352.25</v></c>"
      "<c r=\"E5\" s=\"6\"><v>0.0006944444444444445</v></c><c r=\"F5\" s=\"1\"><v>-3</v></c>"
      "<c r=\"G5\" s=\"8\"><v>1.75</v></c><c r=\"H5\" s=\"99\"><v>45352</v></c>"
      "<c r=\"I5\" s=\"1\"><v>1</v></c><c r=\"J5\" s=\"1\"><v>61</v></c>"
      "<c r=\"K5\" s=\"1\"><v>60</v></c><c r=\"L5\" s=\"1\"><v>45352.5</v></c>"
      "<c r=\"M5\" s=\"1\"><v>0.25</v></c></row>";
  // The styles attribute s indexes <cellXfs>, and the numFmtId of that xf decides whether a number
  // reads as a date. The single <cellStyleXfs> entry has no effect on the expected texts.
  auto book = Open(XlsxParts(sheet, strings, styles));
  ASSERT_EQ(book->SheetCount(), 1);
  EXPECT_EQ(platform::ToUtf8(book->SheetName(1)), "List1");
  auto s = book->Sheet(1);
  // Row 5 follows the 1900 serial count with the fictitious leap day. Serial 1 is 1.1.1900, 61 is
  // 1.3.1900, and 60 (29.2.1900) stays the number "60". 45352 is 1.3.2024. A fraction is a time of
  // day: .75 is 18:00 and .25 is 6:00. 0.00069444 is 1/1440 of a day, one minute. Under [h]:mm,
  // 1.75 days is 42 hours. A style that shows only a date still gets its time when the fraction is
  // not zero.
  ExpectCells(*s, {
                      {1, 1, "Jiří"},
                      {1, 2, "Žluťoučký kůň"},  // rich runs joined, the phonetic guide left out
                      {1, 3, "řádek\r\ndruhý _x0041_"},
                      {1, 4, ""},
                      {2, 1, "42"},
                      {2, 2, "-0,5"},
                      {2, 3, "1,5E-7"},
                      {2, 4, "0,25"},  // the value, not "25%"
                      {2, 5, "1234,5"},
                      {3, 1, "True"},
                      {3, 2, "False"},
                      {3, 3, "#DIV/0!"},
                      {3, 4, "Jiříx"},
                      {3, 5, "7"},
                      {4, 1, "vložený"},
                      {4, 2, "bohatý"},
                      {4, 3, "1.3.2024 8:30:00"},
                      {4, 4, "1.3.2024"},
                      {4, 5, "kdysi"},
                      {4, 6, "bez typu"},
                      {5, 1, "1.3.2024"},
                      {5, 2, "12:00:00"},
                      {5, 3, "1.3.2024 18:00:00"},
                      {5, 4, "1.3.2024 6:00:00"},
                      {5, 5, "0:01:00"},
                      {5, 6, "-3"},     // no date before 1900
                      {5, 7, "42:00"},  // elapsed time: a duration, not a date
                      {5, 8, "45352"},  // a style the file does not have
                      {5, 9, "1.1.1900"},
                      {5, 10, "1.3.1900"},
                      {5, 11, "60"},  // 29 February 1900 never was
                      {5, 12, "1.3.2024 12:00:00"},
                      {5, 13, "6:00:00"},
                  });
  // Column M, the 13th, holds the last value in row 5, and row 5 is the last row.
  EXPECT_EQ(s->LastRow(), 5);
  EXPECT_EQ(s->LastColumn(), 13);
}

TEST_F(ZipWorkbookTest, XlsxDate1904) {
  const std::string styles =
      "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"21\"/></cellXfs>";
  // Both spellings of true are accepted for the 1904 date system.
  for (const char* pr : {"<workbookPr date1904=\"1\"/>", "<workbookPr date1904=\"true\"/>"}) {
    auto book =
        Open(XlsxParts("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>43890</v></c>"
                       "<c r=\"B1\"><v>43890</v></c><c r=\"C1\" s=\"1\"><v>0.5</v></c>"
                       "<c r=\"D1\" s=\"2\"><v>0.5</v></c></row>",
                       "", styles, pr));
    auto s = book->Sheet(1);
    // In the 1904 system, serial 43890 is 1.3.2024: 43890 + 1462 = 45352, the 1900 serial of the
    // same day. Serial 0 is 1.1.1904, so 0.5 in a date style is that day at noon. An unstyled cell
    // stays a plain number.
    ExpectCells(
        *s, {{1, 1, "1.3.2024"}, {1, 2, "43890"}, {1, 3, "1.1.1904 12:00:00"}, {1, 4, "12:00:00"}});
  }
}

TEST_F(ZipWorkbookTest, XlsxCellsWithoutAddressesAndOutOfOrder) {
  // Rows and cells without r follow the one before; a file that does not keep the order
  // still gives every cell its place, and a repeated address keeps the later value.
  auto book =
      Open(XlsxParts("<row><c><v>1</v></c><c><v>2</v></c></row>"
                     "<row><c r=\"C2\"><v>3</v></c><c><v>4</v></c></row>"
                     "<row r=\"5\"><c r=\"B5\"><v>5</v></c><c r=\"A5\"><v>6</v></c></row>"
                     "<row r=\"4\"><c r=\"A4\"><v>7</v></c></row>"
                     "<row r=\"2\"><c r=\"A2\"><v>8</v></c><c r=\"C2\"><v>9</v></c></row>"));
  // Tracing the file: the first row has no r and becomes row 1, with A1 and B1. The next row
  // follows it as row 2, and its cell without r follows C2 as D2. The later row 2 writes A2, and
  // replaces C2's 3 with 9, while D2 keeps 4. Row 3 never appears.
  auto s = book->Sheet(1);
  ExpectCells(*s, {{1, 1, "1"},
                   {1, 2, "2"},
                   {2, 1, "8"},
                   {2, 3, "9"},
                   {2, 4, "4"},
                   {4, 1, "7"},
                   {5, 1, "6"},
                   {5, 2, "5"},
                   {3, 1, ""}});
  EXPECT_EQ(s->LastRow(), 5);
  EXPECT_EQ(s->LastColumn(), 4);
  std::vector<int> columns;
  s->ValueColumns(2, columns);
  // ValueColumns lists the columns of a row that hold values, in ascending order. It replaces the
  // vector's contents, as the second call leaving it empty shows.
  EXPECT_EQ(columns, (std::vector<int>{1, 3, 4}));
  s->ValueColumns(3, columns);
  EXPECT_TRUE(columns.empty());
}

// Package paths are resolved relative to the part that names them. An absolute target starts at
// the archive root, and %20 decodes to a space. "./x/../../sheets/two.xml" from data/ reaches
// sheets/two.xml. A part's relationships live in _rels/<name>.rels beside it.
TEST_F(ZipWorkbookTest, XlsxRelationshipsAbsoluteRelativeAndSheetKinds) {
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const auto worksheet = [&](const std::string& value) {
    return "<worksheet xmlns=\"" + ns +
           "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
           "<is><t>" +
           value + "</t></is></c></row></sheetData></worksheet>";
  };
  Parts parts = {
      {"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"" + rel +
                          "/officeDocument\" Target=\"/data/My%20Book.xml\"/></Relationships>"},
      {"data/My Book.xml",
       "<x:workbook xmlns:x=\"" + ns + "\" xmlns:r=\"" + rel +
           "\"><x:sheets>"
           "<x:sheet name=\"Druhý\" sheetId=\"7\" r:id=\"b\"/>"
           "<x:sheet name=\"Graf\" sheetId=\"8\" r:id=\"c\"/>"
           "<x:sheet name=\"První\" sheetId=\"9\" r:id=\"a\"/></x:sheets></x:workbook>"},
      {"data/_rels/My Book.xml.rels",
       "<Relationships>"
       "<Relationship Id=\"a\" Type=\"" +
           rel +
           "/worksheet\" Target=\"/sheets/one.xml\"/>"
           "<Relationship Id=\"b\" Type=\"" +
           rel +
           "/worksheet\" Target=\"./x/../../sheets/two.xml\"/>"
           "<Relationship Id=\"c\" Type=\"" +
           rel +
           "/chartsheet\" Target=\"charts/c.xml\"/>"
           "<Relationship Id=\"d\" Type=\"" +
           rel +
           "/hyperlink\" Target=\"http://x\" "
           "TargetMode=\"External\"/></Relationships>"},
      {"sheets/one.xml", worksheet("jedna")},
      {"sheets/two.xml", worksheet("dva")},
  };
  // There is no [Content_Types].xml here, and the workbook's elements carry a prefix rather than
  // the default namespace; the package is still read.
  auto book = Open(parts);
  // The chartsheet and the external hyperlink give no sheets. The two worksheets keep the order of
  // <sheets>, not that of sheetId or of the relationships.
  ASSERT_EQ(book->SheetCount(), 2);
  EXPECT_EQ(platform::ToUtf8(book->SheetName(1)), "Druhý");
  EXPECT_EQ(platform::ToUtf8(book->SheetName(2)), "První");
  EXPECT_EQ(Text(*book->Sheet(1), 1, 1), "dva");
  EXPECT_EQ(Text(*book->Sheet(2), 1, 1), "jedna");
  // Sheet numbers outside 1..SheetCount(), 0 included, throw rather than return null.
  EXPECT_THROW(book->Sheet(3), ESpreadsheetError);
  EXPECT_THROW(book->Sheet(0), ESpreadsheetError);
  EXPECT_THROW(book->SheetName(3), ESpreadsheetError);
}

// Values come from the office:* attributes, not the shown paragraphs: "42,00" reads as 42, and "25
// %" as 0,25. In row 2, paragraphs join with "\n", <text:s c="3"/> gives three spaces, and a bare
// <text:s/> gives one. string-value wins over the paragraph. Annotation and footnote text is left
// out. A float whose value is no number falls back to its text "###". The repeated row fills rows
// 5 to 7, with 7 in columns 3 to 5.
const char* const kOdsTable =
    "<table:table table:name=\"Data\">"
    "<table:table-column table:number-columns-repeated=\"3\"/>"
    "<table:table-row>"
    "<table:table-cell office:value-type=\"float\" office:value=\"42\"><text:p>42,00</text:p>"
    "</table:table-cell>"
    "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"><text:p>25 %"
    "</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"currency\" office:currency=\"CZK\" "
    "office:value=\"-1234.5\"><text:p>-1 234,50 Kč</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-01\">"
    "<text:p>pátek</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"date\" office:date-value=\"1850-12-31T07:05:09\">"
    "<text:p>x</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"time\" office:time-value=\"PT13H45M30S\"><text:p>x"
    "</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"><text:p>PRAVDA"
    "</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"/>"
    "</table:table-row>"
    "<table:table-row>"
    "<table:table-cell office:value-type=\"string\"><text:p>první</text:p>"
    "<text:p>druhý <text:span>řádek</text:span><text:s text:c=\"3\"/>x<text:tab/>y"
    "<text:line-break/>z<text:s/></text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\" office:string-value=\"hodnota\">"
    "<text:p>zobrazeno</text:p></table:table-cell>"
    "<table:table-cell><office:annotation><dc:creator>já</dc:creator><text:p>poznámka</text:p>"
    "</office:annotation><text:p>s poznámkou<text:note><text:note-body><text:p>pod čarou"
    "</text:p></text:note-body></text:note></text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\" office:string-value=\"\" "
    "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"float\" office:value=\"nic\"><text:p>###</text:p>"
    "</table:table-cell>"
    "</table:table-row>"
    // A merged area: A3:B4; its covered cells may hold old values, which do not count.
    "<table:table-row>"
    "<table:table-cell table:number-columns-spanned=\"2\" table:number-rows-spanned=\"2\" "
    "office:value-type=\"string\"><text:p>sloučeno</text:p></table:table-cell>"
    "<table:covered-table-cell office:value-type=\"string\"><text:p>skryto</text:p>"
    "</table:covered-table-cell>"
    "<table:table-cell office:value-type=\"float\" office:value=\"3\"/></table:table-row>"
    "<table:table-row><table:covered-table-cell table:number-columns-repeated=\"2\"/>"
    "<table:table-cell office:value-type=\"float\" office:value=\"4\"/></table:table-row>"
    // Repeated cells and rows with values.
    "<table:table-row table:number-rows-repeated=\"3\">"
    "<table:table-cell table:number-columns-repeated=\"2\"/>"
    "<table:table-cell table:number-columns-repeated=\"3\" office:value-type=\"float\" "
    "office:value=\"7\"/></table:table-row>"
    // What an office suite writes after the data: empty rows to the last one of the sheet.
    "<table:table-row table:number-rows-repeated=\"1048567\">"
    "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
    "</table:table>";

TEST_F(ZipWorkbookTest, OdsValuesRepeatsAndMergedAreas) {
  // A second table in the same content part becomes sheet 2, named by table:name.
  auto book = Open(OdsParts(std::string(kOdsTable) +
                            "<table:table table:name=\"Druhý list\"><table:table-row>"
                            "<table:table-cell office:value-type=\"float\" office:value=\"2\"/>"
                            "</table:table-row></table:table>"));
  ASSERT_EQ(book->SheetCount(), 2);
  EXPECT_EQ(platform::ToUtf8(book->SheetName(1)), "Data");
  EXPECT_EQ(platform::ToUtf8(book->SheetName(2)), "Druhý list");
  auto s = book->Sheet(1);
  // An ODS date is an ISO text, so a date before 1900 still shows as a date, unlike the xlsx
  // serial -3 above.
  ExpectCells(*s, {
                      {1, 1, "42"},
                      {1, 2, "0,25"},
                      {1, 3, "-1234,5"},
                      {1, 4, "1.3.2024"},
                      {1, 5, "31.12.1850 7:05:09"},
                      {1, 6, "13:45:30"},
                      {1, 7, "True"},
                      {1, 8, "False"},
                      {2, 1, "první\ndruhý řádek   x\ty\nz "},
                      {2, 2, "hodnota"},
                      {2, 3, "s poznámkou"},
                      {2, 4, "#DIV/0!"},
                      {2, 5, "###"},
                      {3, 1, "sloučeno"},
                      {3, 2, ""},
                      {3, 3, "3"},
                      {4, 1, ""},
                      {4, 2, ""},
                      {4, 3, "4"},
                      {5, 2, ""},
                      {5, 3, "7"},
                      {7, 5, "7"},
                      {7, 6, ""},
                      {8, 3, ""},
                  });
  // The trailing empty rows and cells do not move LastRow or LastColumn. Row 7 is the last
  // repeated row with values, and column 8 is the last cell of row 1.
  EXPECT_EQ(s->LastRow(), 7);
  EXPECT_EQ(s->LastColumn(), 8);
  std::vector<int> columns;
  // Row 6 lies inside the repeat of rows 5 to 7. Its first two cells are empty, and the three
  // repeated 7s stand in columns 3 to 5.
  s->ValueColumns(6, columns);  // a repeated row of repeated cells
  EXPECT_EQ(columns, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(Text(*book->Sheet(2), 1, 1), "2");
  // A sheet is handed out once; asked for again, as cells or as a table, it is read again.
  EXPECT_EQ(Text(*book->Sheet(1), 1, 1), "42");
  TStringTable table;
  // ReadSheet fills a TStringTable with the whole sheet and returns true when it has read it.
  ASSERT_TRUE(book->ReadSheet(2, table));
  EXPECT_EQ(table.ToVectors(), (std::vector<std::vector<std::u16string>>{{u"2"}}));
}

TEST_F(ZipWorkbookTest, OdsTimesOfADayOrMoreAreDurations) {
  struct Case {
    const char* value;
    const char* text;
  };
  // A duration of a day or more counts all its hours: P1DT12H is 24 + 12 = 36 hours, and PT24H
  // shows as 24:00:00 rather than 0:00:00.
  const Case cases[] = {
      {"PT296296H17M36S", "296296:17:36"},
      {"PT24H", "24:00:00"},
      {"P1DT12H", "36:00:00"},
      {"PT10H10M10S", "10:10:10"},  // under a day: a time of day
  };
  std::string cells;
  for (const Case& c : cases) {
    cells += "<table:table-cell office:value-type=\"time\" office:time-value=\"" +
             std::string(c.value) + "\"/>";
  }
  auto book = Open(OdsParts("<table:table table:name=\"A\"><table:table-row>" + cells +
                            "</table:table-row></table:table>"));
  auto s = book->Sheet(1);
  // The cells come in the same order as the cases, so case i is column i + 1.
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    EXPECT_EQ(Text(*s, 1, i + 1), cases[i].text) << cases[i].value;
  }
}

TEST_F(ZipWorkbookTest, OdsRepeatCountsBeyondTheSheetAreCut) {
  // A handful of bytes asking for more rows and columns than any sheet has: the counts
  // are cut at the sheet's end and nothing is made per repeated cell.
  auto book = Open(
      OdsParts("<table:table table:name=\"A\">"
               "<table:table-row><table:table-cell table:number-columns-repeated=\"4000000000\" "
               "office:value-type=\"float\" office:value=\"1\"/></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"99999999999\">"
               "<table:table-cell table:number-columns-repeated=\"2\"/><table:table-cell "
               "office:value-type=\"float\" office:value=\"2\"/></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"18446744073709551616\">"
               "<table:table-cell table:number-columns-repeated=\"-5\"/></table:table-row>"
               "</table:table>"));
  auto s = book->Sheet(1);
  // The first row's 4,000,000,000 columns are cut to 16,384. The second row's repeat is cut to
  // reach row 1,048,576.
  EXPECT_EQ(s->LastRow(), 1048576);
  EXPECT_EQ(s->LastColumn(), 16384);
  EXPECT_EQ(Text(*s, 1, 16384), "1");
  // The last row is still a copy of the repeated row: two empty cells, then 2 in column 3, and
  // nothing after it.
  EXPECT_EQ(Text(*s, 1048576, 3), "2");
  EXPECT_EQ(Text(*s, 1048576, 4), "");

  // A million rows of 16,384 values each cannot become a table: a message, at once.
  auto huge = Open(OdsParts(
      "<table:table table:name=\"A\"><table:table-row table:number-rows-repeated=\"1048576\">"
      "<table:table-cell table:number-columns-repeated=\"16384\" office:value-type=\"float\" "
      "office:value=\"1\"/></table:table-row></table:table>"));
  // 1,048,576 rows times 16,384 values is about 17 billion cells. Sheet(1) is expected to refuse
  // this by throwing, not to start building the table.
  EXPECT_THROW(huge->Sheet(1), ESpreadsheetError);

  // A value after the last row cannot be kept: a clear message, not a lost value.
  auto beyond = Open(
      OdsParts("<table:table table:name=\"A\">"
               "<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell/>"
               "</table:table-row><table:table-row><table:table-cell office:value-type=\"float\" "
               "office:value=\"1\"/></table:table-row></table:table>"));
  // The 1,048,576 repeated empty rows fill the sheet, so the value row would be row 1,048,577.
  EXPECT_THROW(beyond->Sheet(1), ESpreadsheetError);
}

// Repeat counts say how much text a sheet of a few hundred bytes stands for before any
// of it is made: past what a table holds it is refused at once, with the sizes; what fits
// is read. A value in A1 and one in the last cell make a sheet of a million rows that
// stores two values, and opening it stays as cheap as that.
TEST_F(ZipWorkbookTest, RepeatedCellsCostWhatTheyExpandTo) {
  // The check needs a limit on address space, which the sanitizer builds cannot use.
  if (!test::AddressSpaceLimitWorks()) GTEST_SKIP() << "no memory limit under a sanitizer";
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  // Builds rows times 16,384 cells, each holding textBytes letters. The first case stands for
  // 60,000 × 16,384 × 100, about 98 GB of text. The second is 1,000 × 16,384 × 2, about 33 MB,
  // which fits the limit.
  const auto repeated = [](std::size_t textBytes, int rows) {
    return ZipBytes(
        OdsParts("<table:table table:name=\"A\"><table:table-row table:number-rows-repeated=\"" +
                 std::to_string(rows) +
                 "\"><table:table-cell table:number-columns-repeated=\"16384\" "
                 "office:value-type=\"string\"><text:p>" +
                 std::string(textBytes, 'x') +
                 "</text:p></table:table-cell></table:table-row></table:table>"));
  };
  // Row 1 is A1 = "a", then 1,048,574 empty rows, then 16,383 empty cells and "z". That puts "z"
  // in the last cell, XFD1048576: 1 + 1,048,574 + 1 rows.
  const std::string odsCorners = ZipBytes(OdsParts(
      "<table:table table:name=\"A\"><table:table-row><table:table-cell "
      "office:value-type=\"string\"><text:p>a</text:p></table:table-cell></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"1048574\"><table:table-cell "
      "table:number-columns-repeated=\"16384\"/></table:table-row><table:table-row>"
      "<table:table-cell table:number-columns-repeated=\"16383\"/><table:table-cell "
      "office:value-type=\"string\"><text:p>z</text:p></table:table-cell></table:table-row>"
      "</table:table>"));
  const std::string xlsxCorners =
      ZipBytes(XlsxParts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>"
                         "<row r=\"1048576\"><c r=\"XFD1048576\" t=\"inlineStr\"><is><t>z</t></is>"
                         "</c></row>"));
  // The expected reason is taken from the exception type itself, so the test compares it without
  // restating the wording.
  const std::u16string tooLarge = ETableTooLarge().Failure().Reason;
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
    std::size_t rows;
    std::string first, last;  // the values of A1 and of the last cell
  };
  const std::string kilobyte(1000, 'x');
  // The refused case must also name its size: 16,384 × 100 = 1,638,400 values, written by
  // CountToText, inside the failure's detail.
  const Case cases[] = {
      {"60 KB x 16,384 x 100.ods", repeated(60000, 100), false, 0, "", ""},
      {"1 KB x 16,384 x 2.ods", repeated(1000, 2), true, 2, kilobyte, kilobyte},
      {"corners.ods", odsCorners, true, 1048576, "a", "z"},
      {"corners.xlsx", xlsxCorners, true, 1048576, "a", "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = platform::FromPath(dir_.Write(c.name, c.bytes));
    // Each import runs under a limit of 160 << 20 = 167,772,160 bytes, and every case must end as
    // kDone. The refused case must therefore fail before it has spent that much.
    const auto run = test::RunWithinMemory(std::size_t{160} << 20, [&] {
      TStringTable table;
      const platform::TResult imported = ImportExcelTable(path, table, 1);
      if (!c.read) {
        return !imported && imported.Failure().Reason == tooLarge &&
               imported.Failure().Detail.find(platform::CountToText(16384 * 100) + u" hodnot") !=
                   std::u16string::npos;
      }
      // TStringTable rows and columns are 0-based, so the last cell is at row rows - 1 and column
      // 16383.
      return imported && table.RowCount() == c.rows && table.RowLength(c.rows - 1) == 16384 &&
             table.Utf8(0, 0) == c.first && table.Utf8(c.rows - 1, 16383) == c.last;
    });
    EXPECT_EQ(run, test::TLimitedRun::kDone);
  }
}

TEST_F(ZipWorkbookTest, OdsSpacesCannotOutgrowTheFile) {
  std::string cells;
  // 200 cells each asking for 2,000,000,000 spaces would be 400 billion characters if they were
  // made.
  for (int i = 0; i < 200; ++i) {
    cells +=
        "<table:table-cell><text:p>a<text:s text:c=\"2000000000\"/></text:p>"
        "</table:table-cell>";
  }
  auto book = Open(OdsParts("<table:table table:name=\"A\"><table:table-row>" + cells +
                            "</table:table-row></table:table>"));
  auto s = book->Sheet(1);
  std::size_t total = 0;
  for (int c = 1; c <= 200; ++c) total += s->CellText(1, c).size();
  // The total of all 200 texts must stay under 64 MiB.
  EXPECT_LT(total, 64u * 1024 * 1024);
  // At least the first spaces after "a" are kept. The run is shortened, not dropped.
  EXPECT_THAT(Text(*s, 1, 1), StartsWith("a   "));
}

TEST_F(ZipWorkbookTest, NamesGoByNamespaceNotByPrefix) {
  // Other prefixes, a namespace declared deeper down, and a look-alike in a foreign one.
  const Parts parts = {
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
      {"content.xml",
       "<d xmlns=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"><body><spreadsheet "
       "xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" xmlns:x=\"urn:cizí\">"
       "<t:table t:name=\"Jiný\"><x:table-row><x:table-cell/></x:table-row><t:table-row>"
       "<t:table-cell x:number-columns-repeated=\"5\" value-type=\"string\"/>"
       "<t:table-cell xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
       "o:value-type=\"float\" o:value=\"8\" x:value=\"9\"/></t:table-row></t:table>"
       "</spreadsheet></body></d>"}};
  auto book = Open(parts);
  ASSERT_EQ(book->SheetCount(), 1);
  EXPECT_EQ(platform::ToUtf8(book->SheetName(1)), "Jiný");
  auto s = book->Sheet(1);
  EXPECT_EQ(Text(*s, 1, 2), "8");
  EXPECT_EQ(s->LastRow(), 1);
  EXPECT_EQ(s->LastColumn(), 2);

  // A table that declares its namespace again: the names resolved under it (its own end
  // tag among them) outlive its scope. Under the address sanitizer a freed URI shows.
  auto again = Open(
      OdsParts("<table:table xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "table:name=\"A\"><table:table-row><table:table-cell office:value-type=\"float\" "
               "office:value=\"1\"/></table:table-row></table:table><table:table table:name=\"B\">"
               "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"2\"/>"
               "</table:table-row></table:table>"));
  ASSERT_EQ(again->SheetCount(), 2);
  EXPECT_EQ(platform::ToUtf8(again->SheetName(2)), "B");
  EXPECT_EQ(Text(*again->Sheet(1), 1, 1), "1");
  EXPECT_EQ(Text(*again->Sheet(2), 1, 1), "2");
}

TEST_F(ZipWorkbookTest, ImportReadsThePackageWhateverItsName) {
  // Through the import, as the program opens files: a renamed .xlsx, and an .ods with a
  // value far to the right of an empty column.
  const std::string xlsx =
      ZipBytes(XlsxParts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>"
                         "<row r=\"3\"><c r=\"C3\"><v>1.5</v></c></row>"));
  // In the .ods, one string cell and five repeated empty cells put the value 2 in column 7.
  const std::string ods = ZipBytes(OdsParts(
      "<table:table table:name=\"A\"><table:table-row><table:table-cell "
      "office:value-type=\"string\"><text:p>x</text:p></table:table-cell><table:table-cell "
      "table:number-columns-repeated=\"5\"/><table:table-cell office:value-type=\"float\" "
      "office:value=\"2\"/></table:table-row></table:table>"));
  struct Case {
    const char* name;
    const std::string& bytes;
    std::vector<std::vector<std::u16string>> rows;
  };
  const std::vector<Case> cases = {
      {"tabulka.xls", xlsx, {{u"a", u"", u""}, {u"", u"", u""}, {u"", u"", u"1,5"}}},
      {"tabulka.ods", ods, {{u"x", u"", u"", u"", u"", u"", u"2"}}},
  };
  for (const Case& c : cases) {
    TStringTable table;
    const platform::TResult imported =
        ImportExcelTable(platform::FromPath(dir_.Write(c.name, c.bytes)), table, 1);
    EXPECT_TRUE(imported) << c.name << ": " << platform::ToUtf8(imported.Failure().Text());
    EXPECT_EQ(table.ToVectors(), c.rows) << c.name;
  }
}

TEST_F(ZipWorkbookTest, KindComesFromTheContent) {
  // The same sheet stored and deflated, and an .ods without its mimetype part.
  const Parts ods = OdsParts(
      "<table:table table:name=\"A\"><table:table-row><table:table-cell "
      "office:value-type=\"string\"><text:p>ods</text:p></table:table-cell></table:table-row>"
      "</table:table>");
  // true writes the parts stored rather than deflated.
  EXPECT_EQ(Text(*Open(ods, true)->Sheet(1), 1, 1), "ods");
  // The first part, the mimetype, is dropped. The content part alone still makes the package an
  // .ods.
  EXPECT_EQ(Text(*Open(Parts(ods.begin() + 1, ods.end()))->Sheet(1), 1, 1), "ods");
  const Parts xlsx = XlsxParts("<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>");
  EXPECT_EQ(Text(*Open(xlsx, true)->Sheet(1), 1, 1), "5");
}

TEST_F(ZipWorkbookTest, ForeignAndDamagedPackagesFailWithAReason) {
  const Parts xlsx =
      XlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "<si><t>a</t></si>");
  // Index 4 is xl/worksheets/sheet1.xml, by the order in which XlsxParts adds its parts: content
  // types, package relationships, workbook, workbook relationships, sheet.
  Parts missingSheet = xlsx;
  missingSheet.erase(missingSheet.begin() + 4);
  Parts badXml = xlsx;
  // The <c> element is never closed, so the sheet is not well-formed XML.
  badXml[4].second = "<worksheet><sheetData><row><c><v>1</v></row></sheetData></worksheet>";
  Parts entities = xlsx;
  // A document type declaration with entity declarations is refused with a message, rather than
  // expanded.
  entities[4].second =
      "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
      "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData>"
      "</worksheet>";
  Parts badAddress = xlsx;
  // XFE is column 16,385, one past XFD, the last column.
  badAddress[4].second =
      "<worksheet><sheetData><row><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>";
  // The package relationship points to a word-processing part, not to a workbook.
  const std::string word =
      ZipBytes({{"_rels/.rels",
                 "<Relationships><Relationship Id=\"r\" Type=\"http://schemas.openxmlformats.org/"
                 "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                 "</Relationships>"},
                {"word/document.xml", "<w:document xmlns:w=\"urn:w\"/>"}});
  // The undamaged package, halved below to cut off its end.
  const std::string good = ZipBytes(xlsx);

  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // a part of it
  };
  // Each message is matched as a fragment of the expected text. The three "ZIP" cases fail before
  // any part is read.
  const std::vector<Case> cases = {
      {"empty file", "", "ZIP"},
      {"not a zip", "PK\x03\x04 nothing else", "ZIP"},
      {"cut short", good.substr(0, good.size() / 2), "ZIP"},
      {"only a text", ZipBytes({{"readme.txt", "ahoj"}}), "není sešit"},
      {"text document",
       ZipBytes({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<x/>"}}),
       "ne tabulka"},
      {"Word document", word, "není sešit"},
      {"missing sheet part", ZipBytes(missingSheet), "chybí"},
      {"broken XML", ZipBytes(badXml), "není platné XML"},
      {"entity declarations", ZipBytes(entities), "definici typu dokumentu"},
      {"address beyond the sheet", ZipBytes(badAddress), "16 384"},
      {"encrypted archive", ZipBytes(xlsx, false, "heslo"), "zašifrovaném"},
      {"encrypted .ods",
       ZipBytes({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                 {"META-INF/manifest.xml",
                  "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:"
                  "manifest:1.0\"><manifest:file-entry manifest:full-path=\"content.xml\">"
                  "<manifest:encryption-data manifest:checksum-type=\"SHA1/1K\"/>"
                  "</manifest:file-entry></manifest:manifest>"},
                 {"content.xml", "\x8F\x11 encrypted bytes"}}),
       "Sešit je chráněn heslem."},
  };
  for (const Case& c : cases) {
    // Each case goes through Failure, so the message may come from opening the workbook or from
    // reading its cells.
    EXPECT_THAT(Failure(c.bytes), HasSubstr(c.message)) << c.name;
  }
}

TEST_F(ZipWorkbookTest, UnreadableCellsAreLeftEmptyAndCounted) {
  struct Case {
    const char* name;
    const char* cell;  // the second cell of row 1
  };
  // In each case only B1 cannot be read. A1 and C1 around it must still come through.
  const Case cases[] = {
      {"string index outside the table", "<c r=\"B1\" t=\"s\"><v>7</v></c>"},
      {"string index that is no number", "<c r=\"B1\" t=\"s\"><v>x</v></c>"},
      {"address that is none", "<c r=\"1B\"><v>2</v></c>"},
      {"unknown cell type", "<c r=\"B1\" t=\"x\"><v>2</v></c>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes =
        ZipBytes(XlsxParts(std::string("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>") + c.cell +
                               "<c r=\"C1\"><v>3</v></c></row>",
                           "<si><t>a</t></si>"));
    TStringTable table;
    std::vector<std::u16string> notes;
    // The fifth argument collects notes about the import. The fourth, left null, is not used here.
    const platform::TResult imported = ImportExcelTable(
        platform::FromPath(dir_.Write("bunky.xlsx", bytes)), table, 1, nullptr, &notes);
    ASSERT_TRUE(imported) << platform::ToUtf8(imported.Failure().Text());
    EXPECT_EQ(table.ToVectors(), (std::vector<std::vector<std::u16string>>{{u"a", u"", u"3"}}));
    // The note counts the unreadable cells. Here the count is exactly one, and the import as a
    // whole still succeeds.
    EXPECT_EQ(
        notes,
        (std::vector<std::u16string>{u"Počet buněk, které nešlo přečíst a zůstaly prázdné: 1."}));
  }
}

TEST_F(ZipWorkbookTest, CorruptedBytesNeverCrash) {
  // Flipped bytes and cut ends of stored and deflated packages: each either reads or
  // fails with a message.
  const std::vector<std::string> packages = {
      ZipBytes(XlsxParts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\">"
                         "<v>45000</v></c></row>",
                         "<si><r><t>a</t></r></si>",
                         "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>")),
      ZipBytes(XlsxParts("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>"),
               true),
      ZipBytes(OdsParts(kOdsTable)),
      ZipBytes(OdsParts(kOdsTable), true),
  };
  // A fixed seed, so every run damages the same bytes in the same way.
  std::mt19937 random(12345);
  for (const std::string& package : packages) {
    for (int round = 0; round < 150; ++round) {
      std::string bytes = package;
      // Each round changes 1 to 8 bytes at random offsets. An offset may repeat, and a byte may
      // get its old value again.
      const int flips = 1 + static_cast<int>(random() % 8);
      for (int i = 0; i < flips; ++i) {
        bytes[random() % bytes.size()] = static_cast<char>(random());
      }
      // One round in five is also cut to a random length below the full size. That length may be
      // zero, which makes the empty file one of the cases.
      if (round % 5 == 0) bytes.resize(random() % bytes.size());
      Failure(bytes);  // no crash, no hang; ESpreadsheetError is the only way out
    }
  }
}

// Workbooks written by the spreadsheet libraries of Python, when they are installed.
TEST_F(ZipWorkbookTest, WorkbooksOfOtherWriters) {
  // The script's directory comes from ZDVOJKY_TEST_DATA when that is set. Otherwise it is the
  // workbook/data folder under the test directory fixed at build time.
  const std::string script =
      std::string(std::getenv("ZDVOJKY_TEST_DATA") ? std::getenv("ZDVOJKY_TEST_DATA")
                                                   : ZDVOJKY_TESTS_DIR "/workbook/data") +
      "/make_zip_fixtures.py";
  // The paths are quoted for the shell, and the script's error output is discarded. Any non-zero
  // exit is taken as the Python libraries being absent.
  const std::string command =
      "/usr/bin/python3 '" + script + "' '" + dir_.Path().string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    GTEST_SKIP() << "python3-openpyxl or python3-odf is missing";
  }
  for (const char* name : {"openpyxl.xlsx", "odfpy.ods"}) {
    SCOPED_TRACE(name);
    // The script is expected to write both files into the fixture's directory.
    auto book = OpenZipWorkbook(platform::FromPath(dir_.Path() / name));
    ASSERT_EQ(book->SheetCount(), 2);
    EXPECT_EQ(platform::ToUtf8(book->SheetName(2)), "Čísla");
    auto s = book->Sheet(1);
    // Both writers must give the same texts. 29.2.1904 is a real leap day. The last value lies in
    // F4, past an empty column.
    ExpectCells(*s, {{1, 1, "Jméno"},
                     {1, 2, "Narozen"},
                     {1, 3, "Částka"},
                     {1, 4, "Platí"},
                     {2, 1, "Jiří"},
                     {2, 2, "1.3.2024"},
                     {2, 3, "1234,5"},
                     {2, 4, "True"},
                     {3, 1, "Řehoř"},
                     {3, 2, "29.2.1904 13:30:00"},
                     {3, 3, "-0,25"},
                     {3, 4, "False"},
                     {4, 6, "daleko"}});
    EXPECT_EQ(s->LastRow(), 4);
    EXPECT_EQ(s->LastColumn(), 6);
    EXPECT_EQ(Text(*book->Sheet(2), 1, 1), "7");
  }
}

TEST_F(ZipWorkbookTest, WholeNumbersShowAsEveryNumberShows) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const char* numbers[] = {"0",
                           "-0",
                           "7",
                           "-7",
                           "120",
                           "999999999999999",
                           "-999999999999999",
                           "1000000000000000",
                           "-1000000000000000",
                           "123456789012345678",
                           "9007199254740993",
                           "1e300"};
  std::string row = "<row r=\"1\">";
  for (const char* number : numbers) row += std::string("<c><v>") + number + "</v></c>";
  auto s = Open(XlsxParts(row + "</row>"))->Sheet(1);
  for (int c = 1; c <= static_cast<int>(std::size(numbers)); ++c) {
    // Each number must show exactly as FloatToText shows the double that strtod reads from it. For
    // example, 9007199254740993 is above 2^53, where not every integer fits in a double, so it
    // reads as 9007199254740992. "-0" is read as the double -0.0.
    EXPECT_EQ(s->CellText(1, c), platform::FloatToText(std::strtod(numbers[c - 1], nullptr)))
        << numbers[c - 1];
  }
}

// The import builds its table while the sheet is read, rows handed over a block at a
// time; it must hold exactly what the sheet's cells show one by one, also where the file
// goes back to rows already handed over (the sheet is then read whole).
TEST_F(ZipWorkbookTest, ImportHoldsWhatTheSheetShows) {
  std::mt19937 random(7);
  // Shared string 0 is empty. String 1 escapes half of a surrogate pair on its own. Strings 2 to
  // 501 are numbered texts, so random() % 502 can pick any of the 502 items.
  std::string strings = "<si><t></t></si><si><t>_xD800_ samotná půlka</t></si>";
  for (int i = 0; i < 500; ++i)
    strings += "<si><t>text " + std::to_string(i) + " žluťoučký</t></si>";
  // Rows with gaps between them and in them, some far wider than the rest, empty texts,
  // and a row whose cells come right to left.
  std::string rows;
  // Every seventh row is left out. Every thousandth row that remains also gets a value in AN,
  // column 40. Row 20000 gets a B cell after its C cell, so its cells come right to left.
  for (int r = 1; r <= 30000; ++r) {
    if (r % 7 == 0) continue;
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" +
            std::to_string(random() % 502) + "</v></c><c r=\"C" + n + "\"><v>" +
            std::to_string(random() % 100000) + ".5</v></c>";
    if (r % 1000 == 0) rows += "<c r=\"AN" + n + "\" t=\"inlineStr\"><is><t>daleko</t></is></c>";
    if (r == 20000) rows += "<c r=\"B" + n + "\"><v>-3</v></c>";
    rows += "</row>";
  }
  // An .ods of repeated rows and cells, merged areas and empty rows up to the sheet's end.
  std::string table = "<table:table table:name=\"A\">";
  // Every fifth row repeats three times. Its first cell repeats 1 + r % 3 times, followed by r % 4
  // empty cells (none when r % 4 is 0). Then comes a string cell spanning two columns, whose
  // paragraphs join as "a\nb", and the cell it covers.
  for (int r = 1; r <= 3000; ++r) {
    table +=
        "<table:table-row" + std::string(r % 5 == 0 ? " table:number-rows-repeated=\"3\"" : "") +
        "><table:table-cell office:value-type=\"float\" office:value=\"" + std::to_string(r) +
        "\" table:number-columns-repeated=\"" + std::to_string(1 + r % 3) +
        "\"/><table:table-cell table:number-columns-repeated=\"" + std::to_string(r % 4) +
        "\"/><table:table-cell office:value-type=\"string\" table:number-columns-spanned=\"2\">"
        "<text:p>a</text:p><text:p>b</text:p></table:table-cell><table:covered-table-cell/>"
        "</table:table-row>";
  }
  // Empty rows after the data, all the way to near the sheet's end.
  table +=
      "<table:table-row table:number-rows-repeated=\"1040000\"><table:table-cell/>"
      "</table:table-row></table:table>";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"in order", ZipBytes(XlsxParts(rows, strings))},
      {"ods", ZipBytes(OdsParts(table))},
      {"an early row again at the end",
       ZipBytes(
           XlsxParts(rows + "<row r=\"3\"><c r=\"A3\"><v>99</v></c><c r=\"E3\"><v>1</v></c></row>",
                     strings))},
      {"small, out of order",
       ZipBytes(XlsxParts("<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"A2\"><v>2</v></c></row>"
                          "<row r=\"1\"><c r=\"C1\" t=\"s\"><v>1</v></c></row>",
                          strings))},
      {"no values",
       ZipBytes(XlsxParts("<row r=\"4\"><c r=\"A4\" t=\"s\"><v>0</v></c></row>", strings))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = platform::FromPath(dir_.Write("book.xlsx", c.bytes));
    auto book = OpenZipWorkbook(path);
    auto sheet = book->Sheet(1);
    // The reference is every cell's text from row 1 to LastRow and column 1 to LastColumn, stored
    // 0-based.
    std::vector<std::vector<std::u16string>> cells(static_cast<std::size_t>(sheet->LastRow()));
    for (int r = 1; r <= sheet->LastRow(); ++r) {
      for (int col = 1; col <= sheet->LastColumn(); ++col) {
        cells[static_cast<std::size_t>(r - 1)].push_back(sheet->CellText(r, col));
      }
    }
    TStringTable table;
    const platform::TResult imported = ImportExcelTable(path, table, 1);
    ASSERT_TRUE(imported) << platform::ToUtf8(imported.Failure().Text());
    EXPECT_EQ(table.ToVectors(), cells);
    // The sheet read again from the workbook that handed it out already.
    TStringTable again;
    // Sheet 1 was already handed out by this workbook, so this read starts again from the package.
    book->ReadSheet(1, again);
    EXPECT_EQ(again.ToVectors(), cells);
  }
}

// Reading large parts with one thread and with a second one decompressing ahead gives the
// same cells, and the same message for a damaged part.
TEST_F(ZipWorkbookTest, ReadAheadReadsAsOneThread) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  std::mt19937 random(5);
  // Makes 1 to 12 pieces from ten choices. The escaped &amp; and &lt; make the XML text differ
  // from the value it stands for.
  const auto word = [&] {
    static constexpr const char* kPieces[] = {"a", "á", "b",     "č",    "ř",
                                              "ž", " ", "&amp;", "&lt;", "x"};
    std::string w;
    for (int k = 1 + static_cast<int>(random() % 12); k > 0; --k) w += kPieces[random() % 10];
    return w;
  };
  // Enough rows that the sheet and the content part are several pieces of the read-ahead.
  std::string sheetData, strings, table;
  // 40,000 rows give about 40,000 × 4 = 160,000 xlsx cells, through column D, and 40,000 × 3 =
  // 120,000 ods cells. Column B holds serials 30000 to 49999 under the date style.
  for (int r = 1; r <= 40000; ++r) {
    const std::string n = std::to_string(r);
    sheetData += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + n + "</v></c><c r=\"B" +
                 n + "\" s=\"1\"><v>" + std::to_string(30000 + random() % 20000) +
                 "</v></c><c r=\"D" + n + "\"><v>" + std::to_string(random() % 100000) +
                 ".25</v></c></row>";
    strings += "<si><t>" + word() + "</t></si>";
    table += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + word() +
             "</text:p></table:table-cell><table:table-cell/><table:table-cell "
             "office:value-type=\"float\" office:value=\"" +
             n + "\"/></table:table-row>";
  }
  // Index 0 is added in front, so row n's index n picks the n-th generated string: 1 to 40,000
  // among 40,001 items.
  strings = "<si><t>nula</t></si>" + strings;
  const std::string xlsx = ZipBytes(XlsxParts(
      sheetData, strings, "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>"));
  const std::string ods =
      ZipBytes(OdsParts("<table:table table:name=\"A\">" + table + "</table:table>"));
  // Every cell of the first sheet as text, or the failure.
  const auto read = [&](const std::string& bytes, const char* threads) {
    ::setenv("ZDVOJKY_THREADS", threads, 1);
    std::vector<std::u16string> cells;
    try {
      auto sheet = OpenBytes(bytes)->Sheet(1);
      for (int r = 1; r <= sheet->LastRow(); ++r) {
        for (int c = 1; c <= sheet->LastColumn(); ++c) cells.push_back(sheet->CellText(r, c));
      }
    } catch (const ESpreadsheetError& e) {
      // A failure becomes a one-element result, so two reads compare equal only if they fail with
      // the same message.
      cells.assign(1, platform::FromUtf8(e.what()));
    }
    ::unsetenv("ZDVOJKY_THREADS");
    return cells;
  };
  for (const std::string* bytes : {&xlsx, &ods}) {
    const std::vector<std::u16string> one = read(*bytes, "1");
    // Shows that the whole sheet was read, not just a failure message.
    EXPECT_GT(one.size(), 100000u);
    EXPECT_EQ(read(*bytes, "2"), one);
    // Bytes changed in the middle of the compressed data: whatever the one thread makes
    // of it, the two make too.
    for (const std::size_t at : {bytes->size() / 3, bytes->size() / 2}) {
      std::string damaged = *bytes;
      for (std::size_t i = at; i < at + 64; ++i) damaged[i] = static_cast<char>(random());
      EXPECT_EQ(read(damaged, "2"), read(damaged, "1"));
    }
  }
}

}  // namespace
}  // namespace zd
