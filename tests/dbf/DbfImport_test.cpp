/*
 * Drives ImportDbfTable on tables built in memory or taken from fixtures, and checks the resulting
 * string table. That table holds a row of field names followed by one row per live record. The
 * tests cover how the decoding is chosen: the header's code page, a .cpg file beside the table, or
 * the UTF-8 option, which overrides both. They check the two-line error texts for damaged files,
 * the limits that refuse headers and memos promising far more data than the files hold, and that
 * rows read before a value failure are kept. Each test runs under Czech settings, which the
 * expected numbers and dates follow.
 */
#include "dbf/DbfImport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "dbf/dbf_builder.h"
#include "dbf/dbf_dbffile.h"
#include "platform/codepage.h"
#include "platform/settings.h"

namespace zd {
namespace {

namespace descriptor = dbf::descriptor;
namespace header = dbf::header;
using dbf::testing::TableBuilder;
using dbf::testing::TempDir;
using Rows = std::vector<std::vector<std::u16string>>;

// Every test shares one table_, and each Import leaves in it only its own result.
class DbfImportTest : public ::testing::Test {
 protected:
  // error_ gets the failure's text, empty on success.
  bool Import(const std::filesystem::path& p,
              platform::TReadEncoding encoding = platform::TReadEncoding::kAsFound) {
    const platform::TResult imported = ImportDbfTable(platform::FromPath(p), table_, encoding);
    error_ = imported.Failure().Text();
    return imported.Ok();
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  TempDir dir_;
  TStringTable table_;
  std::u16string error_;
};

// The names are upper-cased, and a name that repeats gets a "2" suffix. The deleted record is
// skipped, and blank character and numeric values become empty strings.
TEST_F(DbfImportTest, NamesThenLiveRecords) {
  const auto p = dir_.Write("adresy.dbf",
                            TableBuilder({{"jmeno", 'C', 10}, {"JMENO", 'C', 4}, {"PSC", 'N', 5}})
                                .LangId(0x64)
                                .Record({*platform::Encode(852, u"Šárka"), "A", "11000"})
                                .Record({"smazany", "B", "1"}, '*')
                                .Record({"Petr", "", ""})
                                .Bytes());
  ASSERT_TRUE(Import(p)) << platform::ToUtf8(error_);
  EXPECT_EQ(error_, u"");
  EXPECT_EQ(table_.ToVectors(),
            (Rows{{u"JMENO", u"JMENO2", u"PSC"}, {u"Šárka", u"A", u"11000"}, {u"Petr", u"", u""}}));
}

// Neither a table with no records nor one whose records are all deleted is an error; both give
// just the names row.
TEST_F(DbfImportTest, EmptyTableGivesTheNamesOnly) {
  const auto empty = dir_.Write("e.dbf", TableBuilder({{"A", 'C', 1}}).Bytes());
  ASSERT_TRUE(Import(empty));
  EXPECT_EQ(table_.ToVectors(), (Rows{{u"A"}}));
  const auto deleted =
      dir_.Write("d.dbf", TableBuilder({{"A", 'C', 1}}).Record({"x"}, '*').Bytes());
  ASSERT_TRUE(Import(deleted));
  EXPECT_EQ(table_.ToVectors(), (Rows{{u"A"}}));
}

// The first import decodes the stored bytes as UTF-8. The second decodes the very same bytes with
// the header's code page, so the value differs.
TEST_F(DbfImportTest, Utf8OptionChoosesTheDecoding) {
  constexpr platform::TReadEncoding kUtf8 = platform::TReadEncoding::kUtf8;
  const auto p =
      dir_.Write("u.dbf", TableBuilder({{"A", 'C', 12}}).LangId(0xC8).Record({"řα"}).Bytes());
  ASSERT_TRUE(Import(p, kUtf8));
  EXPECT_EQ(table_.Value(1, 0), u"řα");
  ASSERT_TRUE(Import(p));
  EXPECT_EQ(table_.Value(1, 0), platform::Decode(1250, "řα").value());
  // No code page in the header: the default open code page decides.
  const auto none = dir_.Write("n.dbf", TableBuilder({{"A", 'C', 12}}).Record({"řα"}).Bytes());
  ASSERT_TRUE(Import(none, kUtf8));
  EXPECT_EQ(table_.Value(1, 0), u"řα");
  // Without the option the header's code page (852 here) decides.
  const auto in852 =
      dir_.Write("o.dbf", TableBuilder({{"A", 'C', 12}}).LangId(0x64).Record({"\xFD"}).Bytes());
  ASSERT_TRUE(Import(in852));
  EXPECT_EQ(table_.Value(1, 0), u"ř");
}

// The error text: a sentence for the user that says what went wrong and where, then on
// the next line the reader's own text.
TEST_F(DbfImportTest, FailuresBecomeTheErrorText) {
  const std::string good = TableBuilder({{"JMENO", 'C', 2}, {"KDY", 'D', 8}}).Record({"x"}).Bytes();
  auto with = [&](std::size_t at, std::string bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // The second field's descriptor starts right after the fixed header and the first descriptor.
  constexpr std::size_t kSecond = header::kFixedSize + descriptor::kSize;  // its descriptor
  const auto missing = dir_.Path() / "chybí.dbf";
  const struct {
    const char* what;
    std::string bytes;  // nothing written when empty and write is off
    bool write;
    std::u16string text;
  } cases[] = {
      {"missing", "", false,
       u"Soubor nebyl nalezen.\r\nOpen: file not found: \"" + platform::FromPath(missing) + u"\"."},
      {"empty", "", true, u"Soubor je prázdný, není to tabulka DBF.\r\nInvalid DBF file."},
      {"text", "not a table at all", true,
       u"Soubor není tabulka DBF: jeho první bajt (0x6E) neoznačuje žádnou známou verzi "
       u"formátu.\r\n"
       u"Invalid DBF file."},
      {"zero record length", with(header::kRecordLength, std::string(2, '\0')), true,
       u"Tabulka DBF je poškozená: hlavička udává nulovou délku hlavičky nebo záznamu.\r\n"
       u"Operation aborted"},
      {"no fields", TableBuilder({}).Record({}).Bytes(), true,
       u"Tabulka DBF nemá žádná pole.\r\nInvalid DBF file."},
      {"second name empty", with(kSecond, std::string(1, '\0')), true,
       u"Tabulka DBF je poškozená: pole č. 2 nemá jméno.\r\nInvalid DBF file."},
      // Fields of unknown types alone: no table to show.
      {"only unknown types",
       with(header::kFixedSize + descriptor::kType, "P")
           .replace(kSecond + descriptor::kType, 1, "7"),
       true,
       u"Pole „JMENO“ (č. 1) má neznámý typ „P“: tabulka je poškozená, nebo používá typ pole, "
       u"který program neumí číst.\r\nInvalid DBF file."},
      {"dBase II",
       [&] {
         auto b = with(header::kVersion, "\x02");
         b[header::kFixedSize] = '\0';  // the first field's name
         return b;
       }(),
       true,
       u"Soubor je nejspíš tabulka dBase II, kterou program neumí číst.\r\nInvalid DBF file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The missing case is never written, so that path does not exist.
    const auto p = c.write ? dir_.Write("x.dbf", c.bytes) : missing;
    EXPECT_FALSE(Import(p));
    EXPECT_EQ(error_, c.text);
    // A failure this early leaves no rows at all, not even the names.
    EXPECT_EQ(table_.RowCount(), 0u);
  }
}

// A field of an unknown type is not an error: its bytes are shown in hex and a note is added. The
// 3-byte "ab" is padded with a space, giving 61 62 20 → "616220". The note names a printable type
// as it is and any other in hex.
TEST_F(DbfImportTest, FieldOfUnknownTypeShowsItsBytes) {
  const std::string good =
      TableBuilder({{"JMENO", 'C', 2}, {"KOD", 'C', 3}}).Record({"x", "ab"}).Bytes();
  constexpr std::size_t kSecond = header::kFixedSize + descriptor::kSize;
  const struct {
    const char* letter;
    std::u16string note;
  } cases[] = {
      {"7", u"Pole KOD má neznámý typ 7; zobrazeno šestnáctkově."},
      {"\x01", u"Pole KOD má neznámý typ 0x01; zobrazeno šestnáctkově."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    std::string bytes = good;
    bytes.replace(kSecond + descriptor::kType, 1, c.letter);
    std::vector<std::u16string> notes;
    const platform::TResult imported =
        ImportDbfTable(platform::FromPath(dir_.Write("neznamy.dbf", bytes)), table_,
                       platform::TReadEncoding::kAsFound, nullptr, &notes);
    // TResult converts to bool, true on success.
    ASSERT_TRUE(imported) << platform::ToUtf8(imported.Failure().Text());
    EXPECT_EQ(table_.ToVectors(), (Rows{{u"JMENO", u"KOD"}, {u"x", u"616220"}}));
    EXPECT_EQ(notes, (std::vector<std::u16string>{c.note}));
  }
}

TEST_F(DbfImportTest, HeaderOfEmptyFieldsIsRefusedNotAllocated) {
  // 2000 fields of width 0 and 1-byte records: 200,000 records would claim 400 million
  // values from a file of 264 KB.
  std::vector<dbf::testing::Field> fields;
  for (int i = 0; i < 2000; ++i) {
    fields.push_back({"F", 'C', 0});
    // The names F0 to F1999 are unique, so only the field count and widths can trigger the
    // refusal.
    fields.back().name += std::to_string(i);
  }
  std::string bytes = TableBuilder(fields).Bytes();
  // Each space is a whole one-byte record, which is just the deletion flag when every field is 0
  // wide.
  bytes.append(200000, ' ');
  const auto p = dir_.Write("prazdna.dbf", bytes);
  EXPECT_FALSE(Import(p));
  EXPECT_EQ(error_,
            u"Tabulka DBF je poškozená: hlavička popisuje víc polí, než soubor může obsahovat.\r\n"
            u"Invalid DBF file.");
}

TEST_F(DbfImportTest, ValueFailureKeepsTheRowsRead) {
  // Each T value is two little-endian 32-bit integers, a day number followed by a time. Day
  // 2460370 reads as 29.2.2024, and day 1 fails.
  const auto p = dir_.Write(
      "t.dbf", TableBuilder({{"A", 'C', 1}, {"T", 'T', 8}, {"B", 'C', 1}})
                   .Version(0x30)
                   .Record({"a", dbf::testing::Le32(2460370) + dbf::testing::Le32(0), "b"})
                   .Record({"c", dbf::testing::Le32(1) + dbf::testing::Le32(0), "d"})
                   .Record({"e", "", "f"})
                   .Bytes());
  EXPECT_FALSE(Import(p));
  EXPECT_EQ(error_,
            u"Pole „T“ záznamu 2 neobsahuje platné datum a čas.\r\n'-1721424.0' is not a valid "
            u"timestamp");
  // The rows read so far stay: record 2 keeps its A value, and record 3 gets an empty row.
  EXPECT_EQ(table_.ToVectors(),
            (Rows{{u"A", u"T", u"B"}, {u"a", u"29.2.2024", u"b"}, {u"c", u"", u""}, {}}));
}

// Records of a damaged FoxPro table that all point at one large memo: the import stops
// soon with a message about the memo file instead of filling the memory.
TEST_F(DbfImportTest, SharedLargeMemoReportsADamagedMemoFile) {
  TableBuilder builder({{"JMENO", 'C', 3}, {"POZN", 'M', 4}});
  builder.Version(0x30);
  // All 300 records point at memo block 8.
  for (int r = 0; r < 300; ++r) builder.Record({"abc", dbf::testing::Le32(8)});
  const auto p = dir_.Write("poskozena.dbf", builder.Bytes());
  std::string fpt(512, '\0');  // block size 64: block 8 starts right after the header
  fpt[7] = 64;
  // One memo of 100000 bytes. Read once for each of the 300 records, it would give about 30 MB of
  // text from files of about 100 KB.
  fpt += dbf::testing::Be32(1) + dbf::testing::Be32(100000) + std::string(100000, 'x');
  dir_.Write("poskozena.fpt", fpt);
  EXPECT_FALSE(Import(p));
  EXPECT_THAT(
      platform::ToUtf8(error_),
      ::testing::MatchesRegex("Soubor poznámek „poskozena.fpt“ je poškozený: záznamy odkazují "
                              "na poznámky, které by daly mnohem víc textu, než soubory "
                              "tabulky obsahují \\(pole „POZN“, záznam [0-9]+\\)\\.\r\n"
                              "Memo file \".*poskozena.fpt\" is damaged: .*"));
}

TEST_F(DbfImportTest, CpgFileBesideTheTableAndTheUtf8Option) {
  const auto p =
      dir_.Write("shp.dbf", TableBuilder({{"NAZEV", 'C', 20}}).Record({"Plzeň α"}).Bytes());
  // The table's header has no code page, so the .cpg text decides.
  dir_.Write("shp.cpg", "UTF-8");
  ASSERT_TRUE(Import(p)) << platform::ToUtf8(error_);
  EXPECT_EQ(table_.Value(1, 0), u"Plzeň α");
  const std::string in1250 = *platform::Encode(1250, u"Plzeň");
  const auto q = dir_.Write("q.dbf", TableBuilder({{"NAZEV", 'C', 20}}).Record({in1250}).Bytes());
  dir_.Write("q.cpg", "1250");
  ASSERT_TRUE(Import(q, platform::TReadEncoding::kUtf8));  // the option wins
  // Under the option the 1250 bytes are decoded as UTF-8, showing the .cpg is ignored; without it,
  // the .cpg's 1250 gives back the original text.
  EXPECT_EQ(table_.Value(1, 0), platform::Decode(65001, in1250).value());
  ASSERT_TRUE(Import(q));
  EXPECT_EQ(table_.Value(1, 0), u"Plzeň");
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
  // The values show the Czech formatting: decimal comma, day.month.year dates, and logicals as
  // True or False.
  EXPECT_EQ(table_.ToVectors(), (Rows{{u"JMENO", u"VEK", u"PLAT", u"NAROZEN", u"AKTIVNI", u"POZN"},
                                      {u"Řehoř Šťastný", u"42", u"12345,5", u"28.2.1981", u"True",
                                       u"Poznámka: žluťoučký kůň"},
                                      // An unset logical ("?"): empty.
                                      {u"Anna", u"", u"", u"", u"", u"druhá\r\npoznámka"}}));
  ASSERT_TRUE(Import(dbfData / "fox_orders.dbf")) << platform::ToUtf8(error_);
  // A memo 60 times this phrase long, read whole from the .fpt file.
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
