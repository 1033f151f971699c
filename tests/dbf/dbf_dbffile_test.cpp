/*
 * Tests how TDbfFile and TDbfFieldDef read a table header. The version byte and language driver
 * fix the xBase version, and a descriptor's type letter, width and decimals fix its field type,
 * size and precision. Further cases cover FoxPro wide fields, null and varchar bit positions,
 * dBase VII descriptors and property blocks, and the fault, message, field and byte that each
 * malformed header raises. Images come from TableBuilder, are sometimes patched at offsets taken
 * from the header, descriptor, descriptor7 and properties constants, and are opened through TDbf
 * from a temporary folder. Other tests check that opening leaves the file unchanged and that open
 * errors name the path.
 */
#include "dbf/dbf_dbffile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dbf/dbf_builder.h"
#include "platform/settings.h"

namespace zd::dbf {
namespace {

using testing::Field;
using testing::TableBuilder;
using testing::TempDir;

// Version 0x03 reads as dBase III without a language driver and as dBase IV with one, while 0x04
// and 0x8C give dBase VII. Version 0x00, 0x01 and 0x07 are unknown.
TEST(DbfHeaderTest, VersionByteAndLanguageDriverGiveTheFormat) {
  const struct {
    int version, langId;
    TXBaseVersion expected;
  } cases[] = {
      {0x03, 0x00, TXBaseVersion::xBaseIII}, {0x03, 0x57, TXBaseVersion::xBaseIV},
      {0x83, 0x00, TXBaseVersion::xBaseIII}, {0x8B, 0x64, TXBaseVersion::xBaseIV},
      {0xFB, 0x00, TXBaseVersion::xBaseIII}, {0xFB, 0x01, TXBaseVersion::xBaseIV},
      {0x30, 0x00, TXBaseVersion::xFoxPro},  {0x31, 0x03, TXBaseVersion::xFoxPro},
      {0x32, 0x00, TXBaseVersion::xFoxPro},  {0xF5, 0x00, TXBaseVersion::xFoxPro},
      {0x02, 0x00, TXBaseVersion::xFoxPro},  {0x04, 0x00, TXBaseVersion::xBaseVII},
      {0x8C, 0x00, TXBaseVersion::xBaseVII}, {0x00, 0x00, TXBaseVersion::xUnknown},
      {0x07, 0x00, TXBaseVersion::xUnknown}, {0x01, 0x00, TXBaseVersion::xUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(VersionFromHeader(std::uint8_t(c.version), std::uint8_t(c.langId)), c.expected);
  }
}

// The rows show the rules. A 'N' field becomes Smallint up to width 4, Integer for 5 to 9 and
// Largeint from 10, with size capped at 20, so 25 gives 20. Precision is bounded by width (3,2
// gives 1 and 1,5 gives 0). 'D' is forced to 8 and 'L' to 1. A FoxPro 'M' keeps 4 or 10 but turns
// 7 into 4, while a dBase IV 'M' becomes 10. Letters such as '+', 'V' and 'W' are known only in
// some versions.
TEST(DbfHeaderTest, TypeLetterFixesTypeAndBoundsSize) {
  using T = TFieldType;
  const auto fox = TXBaseVersion::xFoxPro, iv = TXBaseVersion::xBaseIV,
             vii = TXBaseVersion::xBaseVII;
  const struct {
    char letter;
    int width, decimals;
    TXBaseVersion version;
    T type;
    int size, precision;
  } cases[] = {
      {'C', 40, 0, iv, T::ftString, 40, 0},    {'c', 10, 0, iv, T::ftString, 10, 0},
      {'N', 4, 0, iv, T::ftSmallint, 4, 0},    {'N', 5, 0, iv, T::ftInteger, 5, 0},
      {'N', 9, 0, iv, T::ftInteger, 9, 0},     {'N', 10, 0, iv, T::ftLargeint, 10, 0},
      {'N', 25, 0, iv, T::ftLargeint, 20, 0},  {'N', 3, 2, iv, T::ftFloat, 3, 1},
      {'F', 20, 10, iv, T::ftFloat, 20, 10},   {'N', 1, 5, iv, T::ftFloat, 1, 0},
      {'N', 0, 0, iv, T::ftSmallint, 1, 0},    {'D', 6, 0, iv, T::ftDate, 8, 0},
      {'L', 3, 0, iv, T::ftBoolean, 1, 0},     {'M', 4, 0, fox, T::ftMemo, 4, 0},
      {'M', 10, 0, fox, T::ftMemo, 10, 0},     {'M', 7, 0, fox, T::ftMemo, 4, 0},
      {'M', 4, 0, iv, T::ftMemo, 10, 0},       {'G', 4, 0, fox, T::ftDBaseOle, 4, 0},
      {'B', 8, 2, fox, T::ftFloat, 8, 2},      {'B', 10, 0, iv, T::ftBlob, 10, 0},
      {'I', 4, 0, iv, T::ftInteger, 4, 0},     {'+', 4, 0, vii, T::ftAutoInc, 4, 0},
      {'+', 4, 0, iv, T::ftUnknown, 4, 0},     {'O', 8, 0, vii, T::ftFloat, 8, 0},
      {'@', 8, 0, vii, T::ftDateTime, 8, 0},   {'T', 8, 0, fox, T::ftDateTime, 8, 0},
      {'T', 14, 0, iv, T::ftDateTime, 14, 0},  {'Y', 8, 0, fox, T::ftBCD, 8, 4},
      {'0', 2, 0, fox, T::ftBytes, 2, 0},      {'\x91', 7, 1, iv, T::ftString, 7, 1},
      {'V', 10, 0, fox, T::ftString, 10, 0},   {'X', 10, 0, iv, T::ftUnknown, 10, 0},
      {'Q', 12, 0, fox, T::ftVarBytes, 12, 0}, {'W', 4, 0, fox, T::ftBlob, 4, 0},
      {'V', 10, 0, iv, T::ftUnknown, 10, 0},   {'W', 4, 0, vii, T::ftUnknown, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.letter << c.width);
    TDbfFieldDef def;
    EXPECT_EQ(def.SetNativeFieldType(c.letter, c.width, c.decimals, c.version), c.type);
    // For an unknown type only the returned type is checked, not size or precision.
    if (c.type == T::ftUnknown) continue;
    EXPECT_EQ(def.Size(), c.size);
    EXPECT_EQ(def.Precision(), c.precision);
  }
}

class DbfFileTest : public ::testing::Test {
 protected:
  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  TempDir dir_;
};

TEST_F(DbfFileTest, FoxProWideCharacterFieldMovesTheNextField) {
  // Width 300 puts its high byte where decimals would go. Trailer(263) adds zero bytes after the
  // 0x0D that the reader must not take for descriptors.
  const auto p = dir_.Write("wide.dbf", TableBuilder({{"DLOUHY", 'C', 300}, {"DALSI", 'c', 3}})
                                            .Version(0x30)
                                            .Trailer(263)
                                            .Record({std::string(299, 'x') + "y", "abc"})
                                            .Bytes());
  TDbf table;
  testing::OpenPath(table, p);
  const TDbfFieldDefs& defs = *table.FieldDefs();
  ASSERT_EQ(defs.Count(), 2);  // the 263 bytes after 0x0D are no descriptors
  EXPECT_EQ(defs.Items(0).Size(), 300);
  EXPECT_EQ(defs.Items(0).Precision(), 0);
  // Offset 301 is the flag byte plus the first field's 300 bytes.
  EXPECT_EQ(defs.Items(1).ByteOffset(), 301);
  // The descriptor holds a lower-case 'c', which is reported upper-cased.
  EXPECT_EQ(defs.Items(1).NativeFieldType(), 'C');
  EXPECT_EQ(table.FieldText(1), u"abc");
  EXPECT_EQ(table.FieldText(0).size(), 300u);
}

// Each field with flag 0x02 takes the next null bit in descriptor order, so A gets bit 0 and C bit
// 1. B and the _NullFlags field itself get none.
TEST_F(DbfFileTest, NullBitsAreNumberedInDescriptorOrder) {
  const auto p = dir_.Write("nulls.dbf", TableBuilder({{"A", 'C', 2, 0, 0x02},
                                                       {"B", 'N', 3},
                                                       {"C", 'D', 8, 0, 0x02},
                                                       {"_NullFlags", '0', 1, 0, 0x05}})
                                             .Version(0x30)
                                             .Bytes());
  TDbf table;
  testing::OpenPath(table, p);
  const TDbfFieldDefs& defs = *table.FieldDefs();
  EXPECT_EQ(defs.Items(0).NullPosition(), 0);
  EXPECT_EQ(defs.Items(1).NullPosition(), -1);
  EXPECT_EQ(defs.Items(2).NullPosition(), 1);
  EXPECT_EQ(defs.Items(3).NullPosition(), -1);
  EXPECT_EQ(defs.Items(3).FieldName(), u"_NULLFLAGS");
  EXPECT_EQ(table.DbfFile()->NullFlagsField(), 3);
}

// The pairs are {VarLengthPosition, NullPosition}. Nullable V takes bit 1 for its length and bit 2
// for null, and Q takes length bit 3 without being nullable. The bits are handed out in descriptor
// order.
TEST_F(DbfFileTest, VarcharFieldsTakeALengthBitBeforeTheirNullBit) {
  const auto p = dir_.Write("var.dbf", TableBuilder({{"A", 'C', 2, 0, 0x02},
                                                     {"V", 'V', 10, 0, 0x02},
                                                     {"Q", 'Q', 4},
                                                     {"N", 'N', 3, 0, 0x02},
                                                     {"_NullFlags", '0', 1, 0, 0x05}})
                                           .Version(0x32)
                                           .Trailer(263)
                                           .Bytes());
  TDbf table;
  testing::OpenPath(table, p);
  const TDbfFieldDefs& defs = *table.FieldDefs();
  const std::pair<int, int> expected[] = {{-1, 0}, {1, 2}, {3, -1}, {-1, 4}, {-1, -1}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(defs.Items(i).VarLengthPosition(), expected[i].first);
    EXPECT_EQ(defs.Items(i).NullPosition(), expected[i].second);
  }
}

// The lambda with overwrites bytes of a valid one-field image at a header offset. The lambda
// second overwrites bytes inside the second descriptor of a two-field image.
TEST_F(DbfFileTest, RefusalsCarryTheirMessages) {
  const std::string good = TableBuilder({{"A", 'C', 2}}).Record({"x"}).Bytes();
  auto with = [&](std::size_t at, std::string bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  const std::string twoFields = TableBuilder({{"A", 'C', 2}, {"B", 'N', 3}}).Record({"x"}).Bytes();
  auto second = [&](std::size_t at, std::string bytes) {
    std::string b = twoFields;
    b.replace(header::kFixedSize + descriptor::kSize + at, bytes.size(), bytes);
    return b;
  };
  using F = TDbfFault;
  // Field -1 and byte 0 are the defaults for faults tied to no field or byte. In the "header
  // shorter than a descriptor" case, the length 0x21 = 33 leaves a single byte after the builder's
  // 32-byte fixed part, so no descriptor fits.
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
    TDbfFault fault;
    int field = -1;
    std::uint8_t byte = 0;
  } cases[] = {
      {"version 0", with(header::kVersion, std::string(1, '\0')), "Invalid DBF file.",
       F::kUnknownVersion},
      {"version 7", with(header::kVersion, "\x07"), "Invalid DBF file.", F::kUnknownVersion, -1, 7},
      {"empty file", "", "Invalid DBF file.", F::kEmptyFile},
      {"header length 0", with(header::kHeaderLength, std::string(2, '\0')), "Operation aborted",
       F::kZeroLength},
      {"record length 0", with(header::kRecordLength, std::string(2, '\0')), "Operation aborted",
       F::kZeroLength},
      {"empty name", with(header::kFixedSize, std::string(1, '\0')), "Invalid DBF file.",
       F::kFieldWithoutName, 0},
      {"second name empty", second(0, std::string(1, '\0')), "Invalid DBF file.",
       F::kFieldWithoutName, 1},
      {"unknown letter", with(header::kFixedSize + descriptor::kType, "X"), "Invalid DBF file.",
       F::kUnknownFieldType, 0, 'X'},
      {"every letter unknown",
       [&] {
         // Both descriptors get letters no version knows, and the fault names the first one, field
         // 0 with '7'. Compare the last check, where only the second field is unknown and the
         // table opens.
         std::string b = second(descriptor::kType, "\xC4");
         b[header::kFixedSize + descriptor::kType] = '7';
         return b;
       }(),
       "Invalid DBF file.", F::kUnknownFieldType, 0, '7'},
      {"autoinc outside dBase VII", with(header::kFixedSize + descriptor::kType, "+"),
       "Invalid DBF file.", F::kUnknownFieldType, 0, '+'},
      {"header shorter than a descriptor", with(header::kHeaderLength, "\x21\x00"),
       "Invalid DBF file.", F::kNoFields},
      {"no fields", TableBuilder({}).Record({}).Bytes(), "Invalid DBF file.", F::kNoFields},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TDbf table;
    try {
      testing::OpenPath(table, dir_.Write("bad.dbf", c.bytes));
      ADD_FAILURE() << "opened";
    } catch (const EDbfFailure& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.Info().fault, c.fault);
      EXPECT_EQ(e.Info().field, c.field);
      EXPECT_EQ(e.Info().byte, c.byte);
    }
  }
  // The unpatched image opens, so each refusal above comes from its own patch.
  EXPECT_EQ(testing::OpenFailure(dir_.Write("good.dbf", good)), "");
  // One field of an unknown type beside known ones: the table opens.
  EXPECT_EQ(testing::OpenFailure(dir_.Write("one.dbf", second(descriptor::kType, "\xC4"))), "");
}

TEST_F(DbfFileTest, MissingAndUnreadableFilesNameThePath) {
  const auto missing = dir_.Path() / "chybí.dbf";
  // A missing file, a directory and a named pipe all give the same message with the path quoted.
  EXPECT_EQ(testing::OpenFailure(missing), "Open: file not found: \"" + missing.string() + "\".");
  EXPECT_EQ(testing::OpenFailure(dir_.Path()),
            "Open: file not found: \"" + dir_.Path().string() + "\".");
  // A named pipe is no table either, and opening it must not wait for a writer.
  const auto pipe = dir_.Path() / "roura.dbf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(testing::OpenFailure(pipe), "Open: file not found: \"" + pipe.string() + "\".");
  // Skipped under root, because root can still open a file with mode 0.
  if (::geteuid() != 0) {
    const auto locked = dir_.Write("zamceno.dbf", TableBuilder({{"A", 'C', 1}}).Bytes());
    ::chmod(locked.c_str(), 0);
    EXPECT_THAT(testing::OpenFailure(locked),
                ::testing::StartsWith("Cannot open file \"" + locked.string() + "\". "));
  }
}

// Opening must not change the user's file in any way, and a read-only file opens too.
TEST_F(DbfFileTest, OpeningWritesNothingAndReadOnlyTablesOpen) {
  std::string bytes =
      TableBuilder({{"A", 'C', 3}}).Version(0x83).Record({"one"}).Record({"two"}).Bytes();
  // The header claims 7 records while the file holds 2.
  TableBuilder::Put32(bytes, header::kRecordCount, 7);  // a stale record count
  bytes.pop_back();                                     // and no 0x1A after the last record
  const auto p = dir_.Write("tabulka.dbf", bytes);
  ::chmod(p.c_str(), 0444);
  TDbf table;
  testing::OpenPath(table, p);
  EXPECT_EQ(table.LiveRecordCount(), 2);
  // The reader takes the count from the file size and keeps the correction in memory, while the
  // file is checked byte for byte after Close.
  EXPECT_EQ(table.DbfFile()->HeaderRecordCount(), 2u);  // corrected in memory only
  EXPECT_EQ(testing::ReadRows(table), (testing::Rows{{u"one"}, {u"two"}}));
  table.Close();
  EXPECT_EQ(TempDir::Read(p), bytes);
}

TEST_F(DbfFileTest, PathsWithCzechLettersOpen) {
  // Both the folder and the file name hold non-ASCII letters, which must survive FromPath under
  // UTF-8 settings.
  std::filesystem::create_directory(dir_.Path() / "Účetnictví");
  const auto p = dir_.Write("Účetnictví/Příjmy ěščř.dbf",
                            TableBuilder({{"A", 'C', 2}}).Record({"ok"}).Bytes());
  TDbf table;
  testing::OpenPath(table, p);
  EXPECT_EQ(testing::ReadRows(table), (testing::Rows{{u"ok"}}));
}

TEST_F(DbfFileTest, DbaseViiDescriptorsAndProperties) {
  // Two 48-byte descriptors, then a property block giving field 2 a default and field 1
  // the required flag.
  TableBuilder builder({{"NAZEV_DLOUHE_JMENO_POLE", 'C', 5}, {"POCET", 'I', 4}});
  // Trailer(64) leaves zero bytes after the 0x0D for the property block patched below. The four
  // bytes of the 'I' value must read as 42, as the last check shows.
  builder.Version(0x04)
      .DriverName("DBWINUS0")
      .Trailer(64)
      .Record({"abc", std::string("\x80\0\0\x2A", 4)});
  std::string b = builder.Bytes();
  namespace prop = properties;
  // p is the first byte after the terminator, where the property block begins.
  const std::size_t p = header::kFixedSizeVII + 2 * descriptor7::kSize + 1;  // after 0x0D
  TableBuilder::Put16(b, p + prop::kEntryCount, 2);
  TableBuilder::Put16(b, p + prop::kEntryStart, 16);  // from P + 16
  const std::size_t e1 = p + 16, e2 = e1 + prop::kEntrySize;
  TableBuilder::Put16(b, e1 + prop::kFieldNumber, 2);
  b[e1 + prop::kKind] = prop::kDefault;
  // The default's data lies at p + 46 with a stated length of 9. Only the first two bytes are set
  // to "42", and the rest stay zero.
  TableBuilder::Put16(b, e1 + prop::kDataOffset, 46);
  TableBuilder::Put16(b, e1 + prop::kDataLength, 9);  // longer than the field: cut to 4 bytes
  b.replace(p + 46, 2, "42");
  TableBuilder::Put16(b, e2 + prop::kFieldNumber, 1);
  b[e2 + prop::kKind] = prop::kRequired;
  // The next autoincrement value goes into the second descriptor, which starts one
  // descriptor7::kSize after the fixed dBase VII header.
  b.replace(header::kFixedSizeVII + descriptor7::kSize + descriptor7::kNextAutoInc, 4,
            testing::Le32(77));
  const auto path = dir_.Write("seven.dbf", b);
  TDbf table;
  testing::OpenPath(table, path);
  const TDbfFieldDefs& defs = *table.FieldDefs();
  EXPECT_EQ(defs.Items(0).FieldName(), u"NAZEV_DLOUHE_JMENO_POLE");
  EXPECT_TRUE(defs.Items(0).Required());
  EXPECT_EQ(defs.Items(1).DefaultValue().size(), 4u);
  EXPECT_EQ(defs.Items(1).DefaultValue().substr(0, 2), "42");
  EXPECT_EQ(defs.Items(1).NextAutoIncValue(), 77);
  // The code page comes from the DBWINUS0 driver name, and version 0x04 gives table level 7.
  EXPECT_EQ(table.DbfFile()->HeaderCodePage(), 1252);
  EXPECT_EQ(table.TableLevel(), 7);
  EXPECT_EQ(testing::ReadRows(table), (testing::Rows{{u"abc", u"42"}}));
}

}  // namespace
}  // namespace zd::dbf
