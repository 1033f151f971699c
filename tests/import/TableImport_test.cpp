// The entry every open goes through: the file's content chooses the reader, whatever the
// file is called.

#include "import/TableImport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dbf/dbf_builder.h"
#include "platform/settings.h"
#include "platform/utf.h"
#include "support/TempDir.h"
#include "support/ZipBytes.h"

namespace zd {
namespace {

using Rows = std::vector<std::vector<std::u16string>>;

// A one-sheet .xlsx holding "x" in A1.
std::string Xlsx() {
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  return test::ZipBytes(
      {{"_rels/.rels", "<Relationships><Relationship Id=\"r\" Type=\"" + rel +
                           "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
       {"xl/workbook.xml", "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
                               "\"><sheets><sheet name=\"A\" r:id=\"s\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"s\" Type=\"" + rel +
                                          "/worksheet\" Target=\"sheet.xml\"/></Relationships>"},
       {"xl/sheet.xml", "<worksheet xmlns=\"" + ns +
                            "\"><sheetData><row><c t=\"inlineStr\"><is><t>x</t></is></c></row>"
                            "</sheetData></worksheet>"}});
}

// A workbook of the tests' data: an Excel 97 compound file.
std::string Xls() {
  std::ifstream in(ZDVOJKY_TESTS_DIR "/workbook/data/excel_values.xls", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TableImportTest : public ::testing::Test {
 protected:
  platform::TResult Import(const std::string& name, const std::string& bytes, bool sniff = true) {
    TTableImportOptions options;
    options.SniffSeparator = sniff;
    return ImportTable(platform::FromPath(dir_.Write(name, bytes)), table_, options, info_);
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  test::TempDir dir_;
  TStringTable table_;
  TTableImportInfo info_;
};

TEST_F(TableImportTest, TheContentDecidesNotTheName) {
  const std::string dbf = dbf::testing::TableBuilder({{"JMENO", 'C', 4}}).Record({"Eva"}).Bytes();
  const std::string xls = Xls();
  ASSERT_GT(xls.size(), 512u);
  ASSERT_TRUE(Import("vzor.xls", xls));
  const Rows xlsRows = table_.ToVectors();
  ASSERT_FALSE(xlsRows.empty());
  struct Case {
    const char* name;
    std::string bytes;
    TTableFileKind kind;
    Rows rows;
  };
  const Case cases[] = {
      {"sesit.biff5", xls, TTableFileKind::kWorkbook, xlsRows},
      {"sesit", xls, TTableFileKind::kWorkbook, xlsRows},
      {"bez pripony", Xlsx(), TTableFileKind::kWorkbook, {{u"x"}}},
      {"sesit.xls", Xlsx(), TTableFileKind::kWorkbook, {{u"x"}}},
      {"sesit.xlsx", xls, TTableFileKind::kWorkbook, xlsRows},
      {"tabulka.dat", dbf, TTableFileKind::kDbf, {{u"JMENO"}, {u"Eva"}}},
      {"seznam.dat", "a;b\r\nc;d\r\n", TTableFileKind::kText, {{u"a", u"b"}, {u"c", u"d"}}},
      {"seznam", "a,b\r\n", TTableFileKind::kText, {{u"a", u"b"}}},
      // TABs first, even where the first line holds the chosen separator too.
      {"seznam.tsv", "a\tb;c\r\n", TTableFileKind::kText, {{u"a", u"b;c"}}},
      {"seznam.TAB", "a\tb;c\r\n", TTableFileKind::kText, {{u"a", u"b;c"}}},
      // An export saved under a workbook's name is the text it holds.
      {"export.xls", "a;b\r\n", TTableFileKind::kText, {{u"a", u"b"}}},
      {"radky.txt", "a\r\nb\r\n", TTableFileKind::kText, {{u"a"}, {u"b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::TResult imported = Import(c.name, c.bytes);
    ASSERT_TRUE(imported) << platform::ToUtf8(imported.Failure().Text());
    EXPECT_EQ(info_.Kind, c.kind);
    EXPECT_EQ(table_.ToVectors(), c.rows);
  }
  // The TAB is reported as the separator found, so that the window shows it.
  ASSERT_TRUE(Import("seznam.tsv", "a\tb\r\n"));
  EXPECT_EQ(info_.Text.SniffedSeparator, u'\t');
  // Reopened with a separator the user chose since, the choice stands.
  ASSERT_TRUE(Import("seznam.tsv", "a\tb;c\r\n", false));
  EXPECT_EQ(table_.ToVectors(), (Rows{{u"ab", u"c"}}));
}

TEST_F(TableImportTest, DbfHeadersAreToldFromText) {
  const std::string dbf = dbf::testing::TableBuilder({{"A", 'C', 1}}).Record({"x"}).Bytes();
  EXPECT_TRUE(LooksLikeDbfHeader(dbf, dbf.size()));
  EXPECT_FALSE(LooksLikeDbfHeader(dbf, 40)) << "a header longer than the file";
  EXPECT_FALSE(LooksLikeDbfHeader(dbf.substr(0, 20), dbf.size()));
  // Texts whose first byte would name a version: the date and lengths give them away.
  for (const std::string text : {"Cena;Mnozstvi;Jednotka;Poznamka\r\n1;2;3;4\r\n",
                                 "0;1;2;3;4;5;6;7;8;9;10;11;12;13;14\r\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(LooksLikeDbfHeader(text, text.size()));
  }
}

TEST_F(TableImportTest, NotesOfAnUnknownDbfFieldType) {
  std::string bytes =
      dbf::testing::TableBuilder({{"JMENO", 'C', 2}, {"X", 'C', 1}}).Record({"a", "b"}).Bytes();
  bytes[dbf::header::kFixedSize + dbf::descriptor::kSize + dbf::descriptor::kType] = '7';
  ASSERT_TRUE(Import("t.dbf", bytes));
  EXPECT_EQ(info_.Notes,
            (std::vector<std::u16string>{u"Pole X má neznámý typ 7; zobrazeno šestnáctkově."}));
  EXPECT_EQ(table_.ToVectors(), (Rows{{u"JMENO", u"X"}, {u"a", u"62"}}));
}

TEST(NonTableKindTest, NamesWhatTheFirstBytesShow) {
  const struct {
    std::string head;
    std::u16string_view kind;
  } cases[] = {
      {"\x89PNG\r\n\x1A\n", u"obrázek PNG"},
      {"\xFF\xD8\xFF\xE0", u"obrázek JPEG"},
      {"GIF89a", u"obrázek GIF"},
      {"%PDF-1.4", u"dokument PDF"},
      {std::string("PK\x03\x04", 4) + "..ppt/slides", u"prezentace PowerPoint"},
      {std::string("PK\x03\x04", 4) + "..word/document.xml", u"dokument Word"},
      // A workbook is a zip package too, and a table.
      {std::string("PK\x03\x04", 4) + "..xl/workbook.xml", u""},
      {"jm\xC3\xA9no;obec\r\n", u""},
      {"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NonTableKindOf(c.head), c.kind) << c.head;
    // Whatever its name: a picture called .csv is no text to split.
    EXPECT_EQ(DetectTableFileKind(c.head, c.head.size(), u"seznam.csv") == TTableFileKind::kNone,
              !c.kind.empty())
        << c.head;
  }
}

}  // namespace
}  // namespace zd
