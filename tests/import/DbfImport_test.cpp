#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "dbf/dbf_builder.h"
#include "import/ScriptUtils_IO.h"
#include "platform/codepage.h"
#include "platform/settings.h"

namespace zd {
namespace {

using dbf::testing::TableBuilder;
using dbf::testing::TempDir;
using Rows = std::vector<std::vector<std::u16string>>;

class DbfImportTest : public ::testing::Test {
 protected:
  bool Import(const std::filesystem::path& p, std::u16string_view codePageName = u"") {
    return ImportDbfTable(platform::FromPath(p), table_, error_, codePageName);
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  TempDir dir_;
  TArrayOfArrayOfString table_;
  std::u16string error_;
};

TEST_F(DbfImportTest, NamesThenLiveRecords) {
  const auto p = dir_.Write("adresy.dbf", TableBuilder({{"jmeno", 'C', 10}, {"JMENO", 'C', 4}, {"PSC", 'N', 5}})
                                              .LangId(0x64)
                                              .Record({*platform::Encode(852, u"Šárka"), "A", "11000"})
                                              .Record({"smazany", "B", "1"}, '*')
                                              .Record({"Petr", "", ""})
                                              .Bytes());
  ASSERT_TRUE(Import(p)) << platform::ToUtf8(error_);
  EXPECT_EQ(error_, u"");
  EXPECT_EQ(table_.ToVectors(), (Rows{{u"JMENO", u"JMENO2", u"PSC"},
                                      {u"Šárka", u"A", u"11000"},
                                      {u"Petr", u"", u""}}));
}

TEST_F(DbfImportTest, EmptyTableGivesTheNamesOnly) {
  const auto empty = dir_.Write("e.dbf", TableBuilder({{"A", 'C', 1}}).Bytes());
  ASSERT_TRUE(Import(empty));
  EXPECT_EQ(table_.ToVectors(), (Rows{{u"A"}}));
  const auto deleted = dir_.Write("d.dbf", TableBuilder({{"A", 'C', 1}}).Record({"x"}, '*').Bytes());
  ASSERT_TRUE(Import(deleted));
  EXPECT_EQ(table_.ToVectors(), (Rows{{u"A"}}));
}

TEST_F(DbfImportTest, CodePageNameChoosesTheDecoding) {
  const auto p = dir_.Write("u.dbf", TableBuilder({{"A", 'C', 12}}).LangId(0xC8).Record({"řα"}).Bytes());
  ASSERT_TRUE(Import(p, u"utf-8"));
  EXPECT_EQ(table_.Get(1, 0), u"řα");
  ASSERT_TRUE(Import(p, u""));
  EXPECT_EQ(table_.Get(1, 0), platform::Decode(1250, "řα").value());
  // No code page in the header: the default open code page decides.
  const auto none = dir_.Write("n.dbf", TableBuilder({{"A", 'C', 12}}).Record({"řα"}).Bytes());
  ASSERT_TRUE(Import(none, u"utf-8"));
  EXPECT_EQ(table_.Get(1, 0), u"řα");
  // A name not in the table of code pages stands for ANSI.
  const auto in852 = dir_.Write("o.dbf", TableBuilder({{"A", 'C', 12}}).LangId(0x64).Record({"\xFD"}).Bytes());
  ASSERT_TRUE(Import(in852, u"no-such-code-page"));
  EXPECT_EQ(table_.Get(1, 0), u"ý");
  ASSERT_TRUE(Import(in852, u""));
  EXPECT_EQ(table_.Get(1, 0), u"ř");
}

TEST_F(DbfImportTest, FailuresBecomeTheErrorText) {
  EXPECT_FALSE(Import(dir_.Path() / "chybí.dbf"));
  EXPECT_EQ(platform::ToUtf8(error_),
            "Open: file not found: \"" + (dir_.Path() / "chybí.dbf").string() + "\".");
  EXPECT_EQ(table_.RowCount(), 0u);
  EXPECT_FALSE(Import(dir_.Write("x.dbf", "not a table at all")));
  EXPECT_EQ(error_, u"Invalid DBF file.");
  EXPECT_EQ(table_.RowCount(), 0u);
}

TEST_F(DbfImportTest, HeaderOfEmptyFieldsIsRefusedNotAllocated) {
  // 2000 fields of width 0 and 1-byte records: 200,000 records would claim 400 million
  // values from a file of 264 KB.
  std::vector<dbf::testing::Field> fields;
  for (int i = 0; i < 2000; ++i) fields.push_back({"F" + std::to_string(i), 'C', 0});
  std::string bytes = TableBuilder(fields).Bytes();
  bytes.append(200000, ' ');
  const auto p = dir_.Write("prazdna.dbf", bytes);
  EXPECT_FALSE(Import(p));
  EXPECT_EQ(error_, u"Invalid DBF file.");
}

TEST_F(DbfImportTest, ValueFailureKeepsTheRowsRead) {
  const auto p = dir_.Write("t.dbf", TableBuilder({{"A", 'C', 1}, {"T", 'T', 8}, {"B", 'C', 1}})
                                         .Version(0x30)
                                         .Record({"a", dbf::testing::Le32(2460370) + dbf::testing::Le32(0), "b"})
                                         .Record({"c", dbf::testing::Le32(1) + dbf::testing::Le32(0), "d"})
                                         .Record({"e", "", "f"})
                                         .Bytes());
  EXPECT_FALSE(Import(p));
  EXPECT_EQ(error_, u"'-1721424.0' is not a valid timestamp");
  EXPECT_EQ(table_.ToVectors(), (Rows{{u"A", u"T", u"B"}, {u"a", u"29.2.2024", u"b"}, {u"c", u"", u""}, {}}));
}

TEST_F(DbfImportTest, ReadOnlyTableImportsAndStaysUnchanged) {
  const std::string bytes = TableBuilder({{"A", 'C', 2}}).Version(0x83).Record({"ok"}).Bytes();
  const auto p = dir_.Write("ro.dbf", bytes);
  ::chmod(p.c_str(), 0444);
  ASSERT_TRUE(Import(p)) << platform::ToUtf8(error_);
  EXPECT_EQ(table_.ToVectors(), (Rows{{u"A"}, {u"ok"}}));
  EXPECT_EQ(TempDir::Read(p), bytes);
}

TEST_F(DbfImportTest, FixturesWrittenByOtherPrograms) {
  const std::filesystem::path dbfData = std::filesystem::path(ZDVOJKY_TESTS_DIR) / "dbf" / "data";
  ASSERT_TRUE(Import(dbfData / "db3_people.dbf")) << platform::ToUtf8(error_);
  EXPECT_EQ(table_.ToVectors(),
            (Rows{{u"JMENO", u"VEK", u"PLAT", u"NAROZEN", u"AKTIVNI", u"POZN"},
                  {u"Řehoř Šťastný", u"42", u"12345,5", u"28.2.1981", u"True", u"Poznámka: žluťoučký kůň"},
                  {u"Anna", u"", u"", u"", u"False", u"druhá\r\npoznámka"}}));
  ASSERT_TRUE(Import(dbfData / "fox_orders.dbf")) << platform::ToUtf8(error_);
  std::u16string longMemo;
  for (int i = 0; i < 60; ++i) longMemo += u"Dlouhý popis ";
  EXPECT_EQ(table_.ToVectors(),
            (Rows{{u"FIRMA", u"CASTKA", u"DATUM", u"ZAPLACENO", u"POPIS"},
                  {u"Žabka s.r.o.", u"1500,25", u"29.2.2024", u"True", longMemo},
                  {u"Ďábel a syn", u"-3", u"31.12.1999", u"False", u""}}));
  ASSERT_TRUE(Import(dbfData / "vfp_types.dbf")) << platform::ToUtf8(error_);
  EXPECT_EQ(table_.ToVectors(),
            (Rows{{u"NAZEV", u"CISLO", u"CENA", u"PODIL", u"KDY", u"_NULLFLAGS"},
                  {u"první", u"42", u"12,5", u"3,125", u"29.2.2024 12:30:00", u""},
                  {u"", u"-7", u"-0,0001", u"-2,5", u"29.2.2024", u""}}));
}

}  // namespace
}  // namespace zd
