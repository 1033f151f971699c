// .xls workbooks read by our own reader: the cell texts, the sheets, every Excel version,
// the failures and damaged files. The workbooks in data/ come from
// tests/workbook/data/make_xls_fixtures.py; the others are built here record by record.

#include "workbook/XlsWorkbook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/settings.h"
#include "platform/utf.h"
#include "support/TempDir.h"
#include "workbook/ExcelImport.h"
#include "workbook/WorkbookFiles.h"
#include "workbook/ZipFixtures.h"
#include "workbook/ZipWorkbook.h"
#include "workbook/xls_builder.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
namespace xls = test::xls;
using xls::Record;
using xls::U16;
using xls::U32;
using xls::U8;
using Rows = std::vector<std::vector<std::u16string>>;
using ::testing::HasSubstr;

fs::path DataFile(const char* name) {
  const char* dir = std::getenv("ZDVOJKY_TEST_DATA");
  return fs::path(dir ? dir : "tests/workbook/data") / name;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using test::TempDir;

// Open descriptors of this process: a workbook left open shows here.
std::size_t OpenFileCount() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

struct ImportResult {
  bool ok;
  Rows rows;
  std::string error;  // UTF-8, for readable failures
};

ImportResult Import(const fs::path& file, int sheet) {
  TStringTable table{{u"stará data"}};
  const std::size_t filesBefore = OpenFileCount();
  const platform::TResult imported =
      ImportExcelTable(platform::FromPath(file), table, static_cast<std::int16_t>(sheet));
  EXPECT_EQ(OpenFileCount(), filesBefore) << "the workbook file is closed";
  return {imported.Ok(), table.ToVectors(), platform::ToUtf8(imported.Failure().Text())};
}

TEST(XlsWorkbookTest, CellTextsFollowTheUserLocale) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  auto workbook = OpenWorkbookFile(platform::FromPath(DataFile("excel_values.xls")));
  EXPECT_EQ(workbook->SheetCount(), 5);
  EXPECT_EQ(workbook->SheetName(1), u"Adresy");
  EXPECT_EQ(workbook->SheetName(2), u"Druhý list");
  EXPECT_EQ(workbook->SheetName(5), u"Daleká data");
  EXPECT_THROW(workbook->SheetName(6), ESpreadsheetError);
  auto sheet = workbook->Sheet(1);
  EXPECT_EQ(sheet->LastRow(), 6);
  EXPECT_EQ(sheet->LastColumn(), 5);

  const struct {
    int row, column;
    std::u16string text;
  } cases[] = {
      {1, 1, u"Jméno"},
      {2, 2, u"Žluťoučký"},
      {2, 3, u"Ústí nad Labem"},
      {3, 3, u"  mezery  "},
      {6, 4, u"Line\nbreak"},
      {6, 5, u"日本語 ☺"},
      {2, 4, u"42"},
      {3, 4, u"-7"},
      {2, 5, u"3,25"},
      {3, 5, u"-0,5"},
      {4, 1, u"1234567,891"},
      {4, 2, u"1E20"},
      {4, 3, u"0,0001234"},
      {4, 4, u"123456789012"},
      {4, 5, u"0,3"},
      {5, 1, u"29.2.2024"},
      {5, 2, u"29.2.2024 12:30:05"},
      {5, 3, u"29.2.2024"},  // midnight: the date alone
      {5, 4, u"7:05:09"},
      {5, 5, u"31.12.1999"},
      {6, 1, u"True"},
      {6, 2, u"False"},
      {6, 3, u""},  // an empty text
      {7, 1, u""},  // below the stored area
      {1, 6, u""},  // right of it
      {60000, 200, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
    EXPECT_EQ(sheet->CellText(c.row, c.column), c.text);
  }
}

TEST(XlsWorkbookTest, ImportsEachSheet) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const fs::path file = DataFile("excel_values.xls");
  {
    const ImportResult result = Import(file, 1);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.rows.size(), 6u);
    EXPECT_EQ(result.rows[1], (std::vector<std::u16string>{u"Jiří", u"Žluťoučký", u"Ústí nad Labem",
                                                           u"42", u"3,25"}));
  }
  {
    const ImportResult result = Import(file, 2);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.rows, (Rows{{u"druhý", u"", u"", u"", u""}, {u"", u"", u"", u"", u"E2"}}));
  }
  {
    // Booleans, error values and stored formula results, which FreeXL does not give.
    const ImportResult result = Import(file, 4);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.rows, (Rows{{u"2", u"84,5", u"True", u"#DIV/0!", u""},
                                 {u"#DIV/0!", u"#N/A", u"True", u"False", u"#REF!"}}));
  }
  {
    // Dates past 2100 and a time that rounds up to midnight, which FreeXL gets wrong.
    const ImportResult result = Import(file, 5);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.rows, (Rows{{u"28.2.2100", u"1.3.2100", u"31.12.2400", u"31.12.9999"},
                                 {u"15.6.2199 8:00:00", u"1.3.2024", u"23:59:59", u"1.1.1900"}}));
  }
  for (const int sheet : {3, 6, 32767}) {
    const ImportResult result = Import(file, sheet);
    EXPECT_TRUE(result.ok) << sheet << ": " << result.error;
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.rows, Rows{}) << sheet;
  }
  for (const int sheet : {0, -1}) {
    const ImportResult result = Import(file, sheet);
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error, HasSubstr("číslo listu " + std::to_string(sheet)));
    EXPECT_EQ(result.rows, Rows{});
  }
}

TEST(XlsWorkbookTest, FilesThatAreNotReadableWorkbooks) {
  TempDir dir;
  const std::string values = ReadBytes(DataFile("excel_values.xls"));
  ASSERT_GT(values.size(), 512u);
  const struct {
    const char* name;
    fs::path file;
    const char* message;
  } cases[] = {
      {"missing file", dir.Path() / "chybí.xls", "nelze otevřít"},
      {"a folder", DataFile(""), "nelze otevřít"},
      {"empty file", dir.Write("prázdný.xls", ""), "není sešit"},
      {"text", dir.Write("text.xls", "Jméno;Příjmení\r\nJan;Novák\r\n"), "není sešit"},
      {"a record cut short",
       dir.Write("biff4.xls", std::string("\x09\x04\x06\x00\x00\x00\x10\x00", 8)), "poškozený"},
      {"a Word document", dir.Write("dopis.xls", xls::Compound(u"WordDocument", "text")),
       "ne sešit"},
      {"a newer workbook cut short",
       dir.Write("nový.xls", std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml"),
       "archiv ZIP"},
      {"password", DataFile("excel_password.xls"), "chráněn heslem"},
      {"header only", dir.Write("hlava.xls", values.substr(0, 512)), "poškozený"},
      {"signature and noise", dir.Write("šum.xls", values.substr(0, 8) + std::string(4096, '\x5A')),
       "poškozený"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportResult result = Import(c.file, 1);
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error, HasSubstr(c.message));
    EXPECT_EQ(result.rows, Rows{{u"stará data"}}) << "a failed open leaves the table alone";
  }
}

// Truncated and randomly altered workbooks: every import ends, with a message when it
// fails and with a rectangular table when it does not.
TEST(XlsWorkbookTest, SurvivesDamagedWorkbooks) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  TempDir dir;
  const std::string values = ReadBytes(DataFile("excel_values.xls"));
  ASSERT_FALSE(values.empty());

  std::vector<std::string> damaged;
  for (std::size_t size = 0; size < values.size(); size += 61) {
    damaged.push_back(values.substr(0, size));
  }
  std::mt19937 random(20240229);
  for (int i = 0; i < 250; ++i) {
    std::string bytes = values;
    const int changes = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < changes; ++k) {
      // Half of the changes hit the workbook stream past the container's header, where
      // they reach the records rather than only the container.
      const std::size_t at =
          (k % 2 == 0 ? random() % bytes.size() : 512 + random() % (bytes.size() - 512));
      bytes[at] = static_cast<char>(random() % 256);
    }
    damaged.push_back(std::move(bytes));
  }

  int failures = 0;
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "damaged workbook " << i);
    const fs::path file = dir.Write("poškozený.xls", damaged[i]);
    const ImportResult result = Import(file, 1 + static_cast<int>(i % 2));
    if (!result.ok) {
      ++failures;
      EXPECT_FALSE(result.error.empty());
      continue;
    }
    for (const auto& row : result.rows) ASSERT_EQ(row.size(), result.rows.front().size());
  }
  EXPECT_GT(failures, 0);
}

// ---- Workbooks built record by record. ----

// Record ids, as the files have them.
enum : unsigned {
  kBlank2 = 0x0001,
  kInteger2 = 0x0002,
  kNumber2 = 0x0003,
  kLabel2 = 0x0004,
  kBoolErr2 = 0x0005,
  kFormula = 0x0006,
  kString2 = 0x0007,
  kBof2 = 0x0009,
  kEof = 0x000A,
  kFormat2 = 0x001E,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kCodePage = 0x0042,
  kBoundSheet = 0x0085,
  kSheetHeader = 0x008F,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kRString = 0x00D6,
  kXf5 = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kFormula3 = 0x0206,
  kString = 0x0207,
  kBof3 = 0x0209,
  kXf3 = 0x0243,
  kRk = 0x027E,
  kFormula4 = 0x0406,
  kBof4 = 0x0409,
  kFormat4 = 0x041E,
  kXf4 = 0x0443,
  kBof = 0x0809,
};

std::string Bof8(unsigned type) {
  return Record(kBof, U16(0x0600) + U16(type) + std::string(12, '\0'));
}
std::string Eof() { return Record(kEof, ""); }
std::string Xf8(unsigned format) {
  return Record(kXf5, U16(0) + U16(format) + std::string(16, '\0'));
}
std::string Number8(unsigned row, unsigned column, unsigned xf, double v) {
  return Record(kNumber, xls::Cell(row, column, xf) + xls::F64(v));
}
// A formula's result bytes for what is not a number.
std::string Result(unsigned type, unsigned value) {
  return U8(type) + U8(0) + U8(value) + U8(0) + U16(0) + U16(0xFFFF);
}
std::string Formula8(unsigned row, unsigned column, unsigned xf, const std::string& result) {
  return Record(kFormula, xls::Cell(row, column, xf) + result + U16(0) + U32(0) + U16(0));
}

// A BIFF8 workbook: globals with formats and shared strings, then the sheets, whose
// BOUNDSHEET records get their offsets once the globals' size is known.
struct Biff8Book {
  std::string globals;  // after the BOF, before the BOUNDSHEETs and the EOF
  std::vector<std::tuple<std::u16string, unsigned, std::string>> sheets;  // name, type, records

  std::string Stream() const {
    std::size_t boundSize = 0;
    for (const auto& [name, type, records] : sheets) {
      boundSize += Record(kBoundSheet, U32(0) + U8(0) + U8(type) + xls::Short8(name)).size();
    }
    std::string head = Bof8(0x0005) + globals;
    std::size_t offset = head.size() + boundSize + Eof().size();
    std::string bound, body;
    for (const auto& [name, type, records] : sheets) {
      bound += Record(kBoundSheet, U32(static_cast<std::uint32_t>(offset)) + U8(0) + U8(type) +
                                       xls::Short8(name));
      offset += records.size();
      body += records;
    }
    return head + bound + Eof() + body;
  }
  std::string File() const { return xls::Compound(u"Workbook", Stream()); }
};

// Formats: XF 0 general, 1 a built-in date (14, no FORMAT record), 2 a custom date and
// time, 3 a built-in percent, 4 elapsed time, 5 a number with a quoted "d".
std::string Formats8() {
  const auto format = [](unsigned id, std::u16string_view text) {
    return Record(0x041E, U16(id) + xls::Long8(text));
  };
  return format(164, u"d/m/yyyy\\ h:mm") + format(165, u"[h]:mm:ss") + format(166, u"0\" dní\"") +
         Xf8(0) + Xf8(14) + Xf8(164) + Xf8(10) + Xf8(165) + Xf8(166);
}

// Shared strings 0 "Jméno", 1 "Žluťoučký", 2 "abc" + "řšč" split into a CONTINUE whose
// option byte turns the characters wide, 3 the empty text, 4 with formatting runs and an
// extension block.
std::string SharedStrings8() {
  std::string sst =
      U32(5) + U32(5) + xls::Long8(u"Jméno") + xls::Long8(u"Žluťoučký") + U16(6) + U8(0) + "abc";
  std::string cont = U8(1) + U16(u'ř') + U16(u'š') + U16(u'č') + xls::Long8(u"") + U16(3) +
                     U8(0x0C) + U16(1) + U32(2) + "run" + U32(0x00010000) + "xy";
  return Record(kSst, sst) + Record(kContinue, cont);
}

std::string FirstSheet8() {
  std::string s = Bof8(0x0010);
  for (unsigned i = 0; i < 5; ++i) s += Record(kLabelSst, xls::Cell(0, i, 0) + U32(i));
  s += Number8(1, 0, 1, 45351.5);
  s += Record(kRk, xls::Cell(1, 1, 0) + U32(xls::RkInteger(-42)));
  s += Record(kRk, xls::Cell(1, 2, 3) + U32(xls::RkDouble(0.25)));
  s += Number8(1, 3, 5, 3);
  s += Record(kMulRk, U16(2) + U16(0) + U16(0) + U32(xls::RkInteger(1234) | 1) + U16(4) +
                          U32(xls::RkDouble(1.5)) + U16(4) + U32(xls::RkDouble(0.75)) + U16(2));
  s += Formula8(3, 0, 2, xls::F64(45000.25));
  s += Formula8(3, 1, 0, Result(0, 0));
  s += Record(0x04BC, std::string(8, '\0'));  // a shared formula between formula and text
  s += Record(kString, U16(8) + xls::Chars8(u"výsledek"));
  s += Formula8(3, 2, 0, Result(1, 1));
  s += Formula8(3, 3, 0, Result(2, 0x07));
  s += Record(kBoolErr, xls::Cell(3, 4, 0) + U8(1) + U8(0));
  s += Formula8(3, 5, 0, Result(3, 0));  // an empty text
  // An embedded chart: its records are not the sheet's.
  s += Bof8(0x0020) + Number8(0, 9, 0, 999) + Bof8(0x0020) + Eof() + Eof();
  s += Record(kLabel, xls::Cell(4, 0, 0) + xls::Long8(u"popisek"));
  s += Record(kBlank, xls::Cell(4, 1, 0));
  s += Record(kMulBlank, U16(4) + U16(2) + U16(0) + U16(0) + U16(0) + U16(9));
  s += Record(kRString, xls::Cell(5, 0, 0) + xls::Long8(u"tučně") + U16(0));
  s += Number8(6, 6, 0, 1);
  s += Eof();
  return s;
}

Biff8Book SampleBiff8() {
  Biff8Book book;
  book.globals = Record(kCodePage, U16(1200)) + Formats8() + SharedStrings8();
  book.sheets = {{u"Faktury", 0, FirstSheet8()},
                 {u"Graf", 2, Bof8(0x0020) + Eof()},
                 {u"Druhý", 0, Bof8(0x0010) + Eof()}};
  return book;
}

struct BookResult {
  std::vector<std::u16string> names;
  std::vector<Rows> sheets;
};

// With ZDVOJKY_FUZZ_SEEDS set (scripts/fuzz.sh does), the workbooks built here become the
// seeds of the .xls fuzz target.
void Seed(const std::string& name, const std::string& bytes) {
  if (const char* dir = std::getenv("ZDVOJKY_FUZZ_SEEDS")) {
    std::ofstream(fs::path(dir) / (name + ".xls"), std::ios::binary) << bytes;
  }
}

// Every sheet of a workbook in memory, through the import's scan. A damaged workbook can
// claim a cell at the sheet's far corner: `maxCells` bounds what is read of it.
BookResult ReadBook(const std::string& bytes, std::u16string bareName = u"list",
                    long maxCells = -1) {
  BookResult result;
  auto book = ReadXlsWorkbook(bytes, std::move(bareName));
  for (int n = 1; n <= book->SheetCount(); ++n) {
    result.names.push_back(book->SheetName(n));
    auto sheet = book->Sheet(n);
    Rows rows;
    if (maxCells >= 0 && long{sheet->LastRow()} * sheet->LastColumn() > maxCells) {
      sheet->CellText(sheet->LastRow(), sheet->LastColumn());
      continue;
    }
    for (int r = 1; r <= sheet->LastRow(); ++r) {
      rows.emplace_back();
      for (int c = 1; c <= sheet->LastColumn(); ++c) rows.back().push_back(sheet->CellText(r, c));
    }
    result.sheets.push_back(std::move(rows));
  }
  return result;
}

TEST(XlsWorkbookTest, Excel97Records) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  Seed("biff8", SampleBiff8().File());
  Seed("biff8-bare", SampleBiff8().Stream());
  const BookResult book = ReadBook(SampleBiff8().File());
  EXPECT_EQ(book.names, (std::vector<std::u16string>{u"Faktury", u"Druhý"}))
      << "charts are not worksheets";
  ASSERT_EQ(book.sheets.size(), 2u);
  const Rows expected = {
      {u"Jméno", u"Žluťoučký", u"abcřšč", u"", u"run", u"", u""},
      {u"29.2.2024 12:00:00", u"-42", u"0,25", u"3", u"", u"", u""},
      {u"12,34", u"36:00:00", u"18:00:00", u"", u"", u"", u""},  // [h]:mm:ss counts hours
      {u"15.3.2023 6:00:00", u"výsledek", u"True", u"#DIV/0!", u"True", u"", u""},
      {u"popisek", u"", u"", u"", u"", u"", u""},
      {u"tučně", u"", u"", u"", u"", u"", u""},
      {u"", u"", u"", u"", u"", u"", u"1"},
  };
  EXPECT_EQ(book.sheets[0], expected);
  EXPECT_EQ(book.sheets[1], Rows{});
}

TEST(XlsWorkbookTest, DateSystemOf1904) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  Biff8Book book;
  book.globals = Record(kDateMode, U16(1)) + Formats8();
  book.sheets = {{u"List1", 0,
                  Bof8(0x0010) + Number8(0, 0, 1, 0) + Number8(0, 1, 1, 45351.25) +
                      Number8(0, 2, 4, 0.5) + Number8(0, 3, 0, 0) + Eof()}};
  Seed("biff8-1904", book.File());
  EXPECT_EQ(ReadBook(book.File()).sheets.at(0),
            (Rows{{u"1.1.1904", u"1.3.2028 6:00:00", u"12:00:00", u"0"}}));
}

// The .xls and the .xlsx reader show the same serial numbers in the same formats alike,
// in both date systems.
TEST(XlsWorkbookTest, DatesReadAsInXlsx) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const double serials[] = {0,       0.25,    0.9999999, 1,  1.5,      59,
                            59.5,    60,      60.5,      61, 45351.75, 2957003,
                            2957004, 2958465, 2958466,   -1, 1e-9,     45351.0000001};
  // Formats: general, a built-in date (14), a custom date and time, elapsed time; the
  // Formats8() XFs 0, 1, 2 and 4.
  const unsigned xlsXfs[] = {0, 1, 2, 4};
  const std::string styles =
      "<numFmts><numFmt numFmtId=\"164\" formatCode=\"d/m/yyyy\\ h:mm\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm:ss\"/></numFmts>"
      "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
      "<xf numFmtId=\"165\"/></cellXfs>";
  test::TempDir dir;
  for (const bool date1904 : {false, true}) {
    Biff8Book book;
    book.globals = Record(kDateMode, U16(date1904 ? 1 : 0)) + Formats8();
    std::string records = Bof8(0x0010);
    std::string sheetData;
    unsigned row = 0;
    for (const double serial : serials) {
      const std::string number = std::to_string(row + 1);
      sheetData += "<row r=\"" + number + "\">";
      for (unsigned f = 0; f < 4; ++f) {
        records += Number8(row, f, xlsXfs[f], serial);
        char value[32];
        std::snprintf(value, sizeof value, "%.17g", serial);
        sheetData += "<c r=\"" + std::string(1, static_cast<char>('A' + f)) + number + "\" s=\"" +
                     std::to_string(f) + "\"><v>" + value + "</v></c>";
      }
      sheetData += "</row>";
      ++row;
    }
    book.sheets = {{u"List1", 0, records + Eof()}};
    const Rows xls = ReadBook(book.File()).sheets.at(0);
    const auto path =
        dir.Write(date1904 ? "1904.xlsx" : "1900.xlsx",
                  test::ZipBytes(test::XlsxParts(sheetData, "", styles,
                                                 date1904 ? "<workbookPr date1904=\"1\"/>" : "")));
    auto sheet = OpenZipWorkbook(platform::FromPath(path))->Sheet(1);
    ASSERT_EQ(xls.size(), std::size(serials));
    for (std::size_t r = 0; r < xls.size(); ++r) {
      for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_EQ(
            platform::ToUtf8(sheet->CellText(static_cast<int>(r + 1), static_cast<int>(c + 1))),
            platform::ToUtf8(xls[r][c]))
            << serials[r] << " in format " << c << (date1904 ? ", 1904" : "");
      }
    }
    // A few of them spelt out, so that both cannot be wrong alike.
    EXPECT_EQ(xls[7][1], date1904 ? u"1.3.1904" : u"60");
    EXPECT_EQ(xls[10][1], date1904 ? u"1.3.2028 18:00:00" : u"29.2.2024 18:00:00");
    EXPECT_EQ(xls[1][3], u"6:00:00");
  }
}

TEST(XlsWorkbookTest, Excel95Workbook) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const auto bof = [](unsigned type) {
    return Record(kBof, U16(0x0500) + U16(type) + U16(0) + U16(0));
  };
  const auto xf = [](unsigned format) {
    return Record(kXf5, U16(0) + U16(format) + std::string(12, '\0'));
  };
  // "Příliš" and "Čísla" in code page 1250.
  const std::string prilis = "P\xF8\xEDli\x9A";
  const std::string cisla = "\xC8\xEDsla";
  const std::string sheet =
      bof(0x0010) + Record(kLabel, xls::Cell(0, 0, 0) + xls::Bytes16(prilis)) +
      Record(kRString, xls::Cell(0, 1, 0) + xls::Bytes16("run") + U8(0)) +
      Record(kNumber, xls::Cell(1, 0, 1) + xls::F64(36526)) + Formula8(1, 1, 0, Result(0, 0)) +
      Record(kString, xls::Bytes16(cisla)) + Eof();
  std::string globals = bof(0x0005) + Record(kCodePage, U16(1250)) +
                        Record(kFormat4, U16(164) + xls::Bytes8("D.M.YYYY")) + xf(0) + xf(164);
  const std::string bound = Record(kBoundSheet, U32(0) + U8(0) + U8(0) + xls::Bytes8(cisla));
  const std::size_t offset = globals.size() + bound.size() + Eof().size();
  globals += Record(kBoundSheet,
                    U32(static_cast<std::uint32_t>(offset)) + U8(0) + U8(0) + xls::Bytes8(cisla)) +
             Eof();
  Seed("biff5", xls::Compound(u"Book", globals + sheet));
  const BookResult book = ReadBook(xls::Compound(u"Book", globals + sheet));
  EXPECT_EQ(book.names, std::vector<std::u16string>{u"Čísla"});
  EXPECT_EQ(book.sheets.at(0), (Rows{{u"Příliš", u"run"}, {u"1.1.2000", u"Čísla"}}));
}

// Excel 2.1, 3.0 and 4.0 files hold one worksheet as a bare record stream, with their own
// record ids, cell attributes and format numbering; Excel 4.0 workbooks hold several.
TEST(XlsWorkbookTest, OldExcelVersions) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::string cafe = "Caf\xE9";  // code page 1252, the default
  const std::string biff2 =
      Record(kBof2, U16(0x0002) + U16(0x0010)) + Record(kFormat2, xls::Bytes8("General")) +
      Record(kFormat2, xls::Bytes8("D.M.YYYY")) + Record(kInteger2, xls::Cell2(0, 0, 0) + U16(7)) +
      Record(kNumber2, xls::Cell2(0, 1, 1) + xls::F64(45351)) +
      Record(kLabel2, xls::Cell2(0, 2, 0) + xls::Bytes8(cafe)) +
      Record(kBlank2, xls::Cell2(0, 3, 0)) +
      Record(kBoolErr2, xls::Cell2(1, 0, 0) + U8(0) + U8(0)) +
      Record(kBoolErr2, xls::Cell2(1, 1, 0) + U8(0x2A) + U8(1)) +
      Record(kFormula, xls::Cell2(1, 2, 0) + Result(0, 0) + U8(0) + U8(0)) +
      Record(kString2, xls::Bytes8("text")) + Eof();
  const std::string biff3 =
      Record(kBof3, U16(0x0300) + U16(0x0010) + U16(0)) + Record(kFormat2, xls::Bytes8("General")) +
      Record(kFormat2, xls::Bytes8("h:mm:ss")) +
      Record(kXf3, U8(0) + U8(0) + std::string(10, '\0')) +
      Record(kXf3, U8(0) + U8(1) + std::string(10, '\0')) +
      Record(kNumber, xls::Cell(0, 0, 1) + xls::F64(0.5)) +
      Record(kRk, xls::Cell(0, 1, 0) + U32(xls::RkInteger(5))) +
      Record(kLabel, xls::Cell(0, 2, 0) + xls::Bytes16(cafe)) +
      Record(kFormula3, xls::Cell(0, 3, 0) + xls::F64(2.5) + U16(0) + U16(0)) + Eof();
  const auto bof4 = [](unsigned type) { return Record(kBof4, U16(0) + U16(type) + U16(0)); };
  const auto sheet4 = [&](const std::string& records) {
    return bof4(0x0010) + Record(kFormat4, U16(0) + xls::Bytes8("D.M.YYYY")) +
           Record(kXf4, U8(0) + U8(0) + std::string(10, '\0')) + records + Eof();
  };
  const auto header = [](const std::string& body, std::string_view name) {
    return Record(kSheetHeader, U32(static_cast<std::uint32_t>(body.size())) + xls::Bytes8(name));
  };
  const std::string a = sheet4(Record(kNumber, xls::Cell(0, 0, 0) + xls::F64(36526)));
  const std::string macro = bof4(0x0040) + Eof();
  const std::string b =
      sheet4(Record(kFormula4, xls::Cell(1, 1, 0) + xls::F64(36527) + U16(0) + U16(0)));
  const std::string biff4w = bof4(0x0100) + Eof() + header(a, "List A") + a +
                             header(macro, "Makro") + macro + header(b, "List B") + b;

  const struct {
    const char* name;
    std::string bytes;
    BookResult expected;
  } cases[] = {
      {"Excel 2.1",
       biff2,
       {{u"soubor"}, {{{u"7", u"29.2.2024", u"Café"}, {u"False", u"#N/A", u"text"}}}}},
      {"Excel 3.0", biff3, {{u"soubor"}, {{{u"12:00:00", u"5", u"Café", u"2,5"}}}}},
      {"Excel 4.0 workbook",
       biff4w,
       {{u"List A", u"List B"}, {{{u"1.1.2000"}}, {{u"", u""}, {u"", u"2.1.2000"}}}}},
      {"Excel 4.0 workbook whose BOF says worksheet",
       bof4(0x0010) + biff4w.substr(bof4(0x0100).size()),
       {{u"List A", u"List B"}, {{{u"1.1.2000"}}, {{u"", u""}, {u"", u"2.1.2000"}}}}},
      {"Excel 4.0 worksheet with padding after its EOF",
       a + std::string(37, '\0'),
       {{u"soubor"}, {{{u"1.1.2000"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Seed(c.name, c.bytes);
    const BookResult book = ReadBook(c.bytes, u"soubor");
    EXPECT_EQ(book.names, c.expected.names);
    EXPECT_EQ(book.sheets, c.expected.sheets);
  }
}

// The worksheet file's sheet is named after the file, and such a file opens by its content
// whatever its name says.
TEST(XlsWorkbookTest, OpensByContent) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  TempDir dir;
  const std::string biff4 = Record(kBof4, U16(0) + U16(0x0010) + U16(0)) +
                            Record(kLabel, xls::Cell(0, 0, 0) + xls::Bytes16("ano")) + Eof();
  const fs::path file = dir.Write("Stará data.xlc", biff4);
  auto book = OpenXlsWorkbook(platform::FromPath(file));
  EXPECT_EQ(book->SheetName(1), u"Stará data");
  const ImportResult result = Import(file, 1);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.rows, Rows{{u"ano"}});
  EXPECT_EQ(WorkbookFileKind(biff4), TWorkbookFileKind::kBiff);
  EXPECT_EQ(WorkbookFileKind("Jméno;Obec"), TWorkbookFileKind::kOther);
}

// Damage the reader must report rather than read past: each ends at once with a message.
TEST(XlsWorkbookTest, DamagedRecordsAndContainers) {
  const std::string values = ReadBytes(DataFile("excel_values.xls"));
  ASSERT_GT(values.size(), 4096u);
  // The directory entry of the workbook stream in the fixture, and the header fields of
  // the FAT sector list.
  const std::size_t entry = values.find(std::string("W\0o\0r\0k\0b\0o\0o\0k\0", 16));
  ASSERT_NE(entry, std::string::npos);
  std::string hugeStream = values;
  hugeStream.replace(entry + 0x78, 4, U32(0xFFFFFF00));
  // A FAT sector list that continues in sector 0 and claims 2^32 - 1 sectors; sector 0
  // then says it continues in itself.
  std::string selfList = values;
  selfList.replace(0x44, 8, U32(0) + U32(0xFFFFFFFF));
  selfList.replace(512, 512, std::string(508, '\xFF') + U32(0));

  Biff8Book noEof = SampleBiff8();
  std::get<2>(noEof.sheets[0]).resize(std::get<2>(noEof.sheets[0]).size() - 4);
  noEof.sheets.resize(1);
  Biff8Book encrypted = SampleBiff8();
  encrypted.globals.insert(0, Record(kFilePass, U16(0)));
  Biff8Book wideColumn = SampleBiff8();
  std::get<2>(wideColumn.sheets[0]).insert(20, Number8(0, 256, 0, 1));

  const struct {
    const char* name;
    std::string bytes;
    const char* message;
    const char* detail;
  } cases[] = {
      {"a stream size of almost 4 GiB", hugeStream, "poškozený", "compound document damaged"},
      {"cut short", values.substr(0, values.size() - 1024), "poškozený", "cut short"},
      {"an encrypted package", xls::Compound(u"EncryptionInfo", ""), "Sešit je chráněn heslem.",
       "EncryptedPackage"},
      {"a FAT sector list pointing at itself", selfList, "poškozený", "compound document damaged"},
      {"a sheet without its EOF", noEof.File(), "poškozený", "BIFF: "},
      {"a column past the sheet's end", wideColumn.File(), "poškozený", "BIFF: "},
      {"FILEPASS", encrypted.File(), "chráněn heslem", "FILEPASS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadBook(c.bytes);
      ADD_FAILURE() << "read without complaint";
    } catch (const ESpreadsheetError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
      EXPECT_THAT(platform::ToUtf8(e.Failure().Detail), HasSubstr(c.detail));
    }
  }
}

// A shared string that is not there: the cell is left empty and counted, the rest read.
TEST(XlsWorkbookTest, SharedStringThatIsNotThereIsCounted) {
  Biff8Book badIndex = SampleBiff8();
  std::get<2>(badIndex.sheets[0]).insert(20, Record(kLabelSst, xls::Cell(9, 0, 0) + U32(5000)));
  auto book = ReadXlsWorkbook(badIndex.File(), u"list");
  auto sheet = book->Sheet(1);
  EXPECT_EQ(book->UnreadCells(), 1u);
  EXPECT_EQ(sheet->CellText(10, 1), u"");
  EXPECT_EQ(sheet->CellText(1, 1), u"Jméno");
}

// Importing a sheet reads it whole, a large one in two halves on two threads: the table is
// the one that reading cell by cell gives, on one thread or two, with the gaps, the empty
// shared string, inline texts and every kind of number and date in place.
TEST(XlsWorkbookTest, WholeSheetImportMatchesCellByCellOnOneThreadOrTwo) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  std::mt19937 random(26);
  std::string cells = Bof8(0x0010);
  for (unsigned r = 0; r < 5000; ++r) {
    for (unsigned c = 0; c < 8; ++c) {
      switch (random() % 7) {
        case 0:
          break;  // a gap
        case 1:
          cells += Record(kLabelSst, xls::Cell(r, c, 0) + U32(random() % 5));
          break;
        case 2:
          cells +=
              Record(kLabel, xls::Cell(r, c, 0) +
                                 xls::Long8(u"řádek " + platform::FromUtf8(std::to_string(r))));
          break;
        case 3:
          cells += Record(
              kRk, xls::Cell(r, c, 0) +
                       U32(xls::RkInteger(static_cast<std::int32_t>(random() % 2001) - 1000)));
          break;
        case 4:
          cells += Formula8(r, c, 0, Result(1, random() % 2));
          break;
        default:
          cells += Number8(r, c, random() % 6, (random() % 10000000) / 128.0);
      }
    }
  }
  Biff8Book book;
  book.globals = Formats8() + SharedStrings8();
  book.sheets = {{u"List1", 0, cells + Eof()}};
  TempDir dir;
  const fs::path path = dir.File("velky.xls");
  // The bare stream: the test's compound document holds only small streams.
  std::ofstream(path, std::ios::binary) << book.Stream();
  const Rows byCell = ReadBook(book.Stream()).sheets.at(0);
  ASSERT_EQ(byCell.size(), 5000u);
  const char* before = std::getenv("ZDVOJKY_THREADS");
  const std::string saved = before ? before : "";
  for (const char* threads : {"1", "2"}) {
    ::setenv("ZDVOJKY_THREADS", threads, 1);
    const ImportResult imported = Import(path, 1);
    ASSERT_TRUE(imported.ok) << imported.error;
    EXPECT_TRUE(imported.rows == byCell) << "on " << threads << " thread(s)";
  }
  if (before) {
    ::setenv("ZDVOJKY_THREADS", saved.c_str(), 1);
  } else {
    ::unsetenv("ZDVOJKY_THREADS");
  }
}

// What is only unusual in a container is read: a root without a mini stream that starts
// at a free sector, a chain that ends at a free sector, a name length without its zero.
TEST(XlsWorkbookTest, UnusualContainersOpen) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::string good = SampleBiff8().File();
  constexpr std::size_t kDirectory = 1024;  // sector 1
  constexpr std::size_t kSecondEntry = kDirectory + 128;
  std::string freeRoot = good;
  freeRoot.replace(kDirectory + 0x74, 8, U32(0xFFFFFFFF) + U32(0));
  std::string freeEnd = good;
  // The directory's chain (the FAT entry of sector 1) ends at a free sector.
  freeEnd.replace(512 + 4, 4, U32(0xFFFFFFFF));
  std::string shortName = good;
  shortName.replace(kSecondEntry + 0x40, 2, U16(16));  // "Workbook" without its zero
  for (const auto& [name, bytes] :
       {std::pair{"free root", freeRoot}, {"free end", freeEnd}, {"short name", shortName}}) {
    SCOPED_TRACE(name);
    const BookResult book = ReadBook(bytes);
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[0][0][0], u"Jméno");
  }
}

// Random changes to built workbooks of each version, in memory: no crash, no hang, and
// either a message or a rectangular sheet.
TEST(XlsWorkbookTest, SurvivesRandomDamageInMemory) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::vector<std::string> originals = {SampleBiff8().File(), SampleBiff8().Stream(),
                                              ReadBytes(DataFile("excel_values.xls"))};
  std::mt19937 random(11);
  for (const std::string& original : originals) {
    // A missing data file would make the damage loop divide by zero.
    ASSERT_FALSE(original.empty()) << "test data not found; set ZDVOJKY_TEST_DATA";
    for (std::size_t size = 0; size < original.size(); size += 97) {
      try {
        ReadBook(original.substr(0, size), u"list", 10000);
      } catch (const ESpreadsheetError&) {
      }
    }
    for (int i = 0; i < 1500; ++i) {
      std::string bytes = original;
      for (int k = 1 + static_cast<int>(random() % 8); k > 0; --k) {
        bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
      }
      try {
        ReadBook(bytes, u"list", 10000);
      } catch (const ESpreadsheetError& e) {
        EXPECT_STRNE(e.what(), "");
      }
    }
  }
}

}  // namespace
}  // namespace zd
