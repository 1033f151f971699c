#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbf/dbf_builder.h"
#include "dbf/dbf_fields.h"
#include "platform/settings.h"

namespace zd::dbf {
namespace {

using testing::Bytes;
using testing::Field;
using testing::TableBuilder;
using testing::TempDir;

class DbfValuesTest : public ::testing::Test {
 protected:
  // The text of one field holding these bytes, or "!" and the failure message.
  std::u16string TextOf(const Field& field, const std::string& bytes, std::uint8_t version) {
    const auto p =
        dir_.Write("v.dbf", TableBuilder({field}).Version(version).Record({bytes}).Bytes());
    TDbf table;
    testing::OpenPath(table, p);
    try {
      return table.FieldText(0);
    } catch (const std::exception& e) {
      return u"!" + platform::FromUtf8(e.what());
    }
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  TempDir dir_;
};

constexpr std::uint8_t kDb3 = 0x03, kFox = 0x30, kDb7 = 0x04;

TEST_F(DbfValuesTest, CharacterCodedValues) {
  const struct {
    Field field;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {{"N", 'N', 5}, "  -42", u"-42"},
      {{"N", 'N', 12}, " 12345678901", u"12345678901"},
      {{"N", 'N', 4}, "    ", u""},
      {{"N", 'N', 4}, "+7  ", u"7"},
      {{"N", 'N', 6}, "$1F", u"31"},
      {{"N", 'N', 6}, "0x1f", u"31"},
      {{"N", 'N', 6}, "12a", u"0"},
      {{"N", 'N', 10}, std::string(10, '\0'), u"0"},
      {{"N", 'N', 12}, " 99999999999", u"99999999999"},
      {{"N", 'N', 9}, "999999999", u"999999999"},
      {{"N", 'N', 20}, "99999999999999999999", u"0"},  // beyond 64 bits
      {{"N", 'N', 25, 0}, std::string(20, '1') + "99999", u"0"},
      {{"N", 'N', 25, 0}, "     123456789012345    ", u"123456789012345"},
      {{"N", 'N', 8, 2}, "  123.50", u"123,5"},
      {{"N", 'N', 8, 2}, "  123,50", u"123,5"},
      {{"N", 'N', 8, 2}, "********", u"0"},
      {{"N", 'N', 8, 2}, "   -0.25", u"-0,25"},
      {{"N", 'N', 8, 2}, "    1e3 ", u"1000"},
      {{"N", 'N', 8, 2}, "    1e  ", u"0"},
      {{"F", 'F', 20, 10}, "        0.0000100000", u"1E-5"},
      {{"F", 'F', 20, 10}, "    1234567890123456", u"1,23456789012346E15"},
      {{"F", 'F', 20, 10}, "              1e400 ", u"INF"},
      {{"F", 'F', 20, 10}, "             -1e400 ", u"-INF"},
      {{"D", 'D', 8}, "20240229", u"29.2.2024"},
      // A date that is no date keeps its text; zeros are the empty date.
      {{"D", 'D', 8}, "20230229", u"20230229"},
      {{"D", 'D', 8}, "20061341", u"20061341"},
      {{"D", 'D', 8}, "NotAYear", u"NotAYear"},
      {{"D", 'D', 8}, "  2024x ", u"2024x"},
      {{"D", 'D', 8}, "00000000", u"30.12.1899"},
      {{"D", 'D', 8}, "        ", u""},
      {{"D", 'D', 8}, "2024    ", u"1.1.2024"},
      {{"D", 'D', 8}, "19991231", u"31.12.1999"},
      {{"L", 'L', 1}, "T", u"True"},
      {{"L", 'L', 1}, "t", u"True"},
      {{"L", 'L', 1}, "Y", u"True"},
      {{"L", 'L', 1}, "y", u"True"},
      {{"L", 'L', 1}, "F", u"False"},
      {{"L", 'L', 1}, "f", u"False"},
      {{"L", 'L', 1}, "N", u"False"},
      {{"L", 'L', 1}, "n", u"False"},
      {{"L", 'L', 1}, "?", u""},
      {{"L", 'L', 1}, " ", u""},
      {{"L", 'L', 1}, "1", u"1"},  // no logical value: as it stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.field.type << c.field.width << " [" << c.bytes << "]");
    EXPECT_EQ(TextOf(c.field, c.bytes, kDb3), c.text);
  }
}

TEST_F(DbfValuesTest, FullStopUserReadsCommaAsNoNumber) {
  platform::TLocaleSettings english = platform::SettingsForLocale("en_US.UTF-8");
  platform::ScopedSettings settings(english);
  EXPECT_EQ(TextOf({"N", 'N', 8, 2}, "  123,50", kDb3), u"0");
  EXPECT_EQ(TextOf({"N", 'N', 8, 2}, "  123.50", kDb3), u"123.5");
}

TEST_F(DbfValuesTest, ByteCodedValues) {
  const struct {
    Field field;
    std::uint8_t version;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {{"I", 'I', 4}, kFox, Bytes({0, 0, 0, 0}), u"0"},
      {{"I", 'I', 4}, kFox, Bytes({0xF9, 0xFF, 0xFF, 0xFF}), u"-7"},
      {{"I", 'I', 4}, kDb7, Bytes({0, 0, 0, 0}), u""},
      {{"I", 'I', 4}, kDb7, Bytes({0x80, 0, 0, 0x2A}), u"42"},
      {{"I", 'I', 4}, kDb7, Bytes({0x7F, 0xFF, 0xFF, 0xFF}), u"-1"},
      {{"A", '+', 4}, kDb7, Bytes({0x80, 0, 0, 1}), u"1"},
      {{"Y", 'Y', 8}, kFox, Bytes({0x48, 0xE8, 0x01, 0, 0, 0, 0, 0}), u"12,5"},
      {{"Y", 'Y', 8}, kFox, std::string(8, '\xFF'), u"-0,0001"},
      {{"Y", 'Y', 8}, kFox, std::string(8, '\0'), u"0"},
      {{"Y", 'Y', 8}, kFox, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80}), u"-922337203685477,5808"},
      {{"O", 'O', 8}, kDb7, Bytes({0xC0, 0x09, 0, 0, 0, 0, 0, 0}), u"3,125"},
      {{"O", 'O', 8}, kDb7, Bytes({0x3F, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), u"-2,5"},
      {{"O", 'O', 8}, kDb7, std::string(8, '\0'), u""},
      {{"B", 'B', 8}, kFox, Bytes({0, 0, 0, 0, 0, 0, 0x09, 0x40}), u"3,125"},
      {{"T", 'T', 8},
       kFox,
       testing::Le32(2460370) + testing::Le32(45000000),
       u"29.2.2024 12:30:00"},
      {{"T", 'T', 8}, kFox, testing::Le32(2460370) + testing::Le32(0), u"29.2.2024"},
      {{"T", 'T', 8}, kFox, testing::Le32(2460370) + testing::Le32(999), u"29.2.2024"},
      {{"T", 'T', 8}, kFox, std::string(8, '\0'), u""},
      {{"T", 'T', 8},
       kFox,
       testing::Le32(0) + testing::Le32(1000),
       u"!'-1721425.1000' is not a valid timestamp"},
      {{"T", 'T', 8},
       kFox,
       testing::Le32(2460370) + testing::Le32(0xFFFFFFFF),
       u"!'738945.-1' is not a valid timestamp"},
      {{"T", 'T', 8},
       kFox,
       testing::Le32(5373485) + testing::Le32(3600000),
       u"10000-01-01 1:00:00"},
      // dBase VII: milliseconds since 1 January 0001 (day 1) as a double, sign bit set.
      {{"S", '@', 8},
       kDb7,
       Bytes({0xC2, 0xCD, 0x08, 0x86, 0x15, 0x80, 0xA0, 0x00}),
       u"29.2.2024 12:30:00"},
      {{"S", '@', 8},
       kDb7,
       Bytes({0x42, 0xCD, 0x08, 0x86, 0x15, 0x80, 0xA0, 0x00}),
       u"29.2.2024 12:30:00"},
      {{"S", '@', 8}, kDb7, Bytes({0, 0, 0, 0, 1, 2, 3, 4}), u""},
      // A 14-byte T field outside FoxPro: the stamp written as digits.
      {{"T", 'T', 14}, kDb3, "20240229123000", u"29.2.2024 12:30:00"},
      {{"T", 'T', 14}, kDb3, "20240229      ", u"29.2.2024"},
      {{"T", 'T', 14}, kDb3, "20061341000000", u"20061341000000"},  // no date: as it stands
      {{"T", 'T', 14}, kDb3, "00000000000000", u"30.12.1899"},
      {{"T", 'T', 14}, kDb3, "              ", u""},
      // Not digits: read like a FoxPro stamp from the first 8 bytes.
      {{"T", 'T', 14},
       kDb3,
       testing::Le32(2460370) + testing::Le32(45000000) + std::string(6, '\0'),
       u"29.2.2024 12:30:00"},
      {{"T", 'T', 14}, kDb3, std::string(14, '\0'), u""},
      // _NULLFLAGS holds bits, not a value.
      {{"_NULLFLAGS", '0', 1}, kFox, Bytes({0x03}), u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.field.type << " " << c.text.size());
    EXPECT_EQ(TextOf(c.field, c.bytes, c.version), c.text);
  }
}

// A Visual FoxPro table as Visual FoxPro writes one with varchar, varbinary and blob
// fields: version 0x32, the 263-byte backlink after the descriptors, and the hidden
// _NullFlags field whose bits say which variable-length values are shorter than their
// field (their length is then in the field's last byte).
TEST_F(DbfValuesTest, VisualFoxProVarcharVarbinaryAndBlob) {
  TableBuilder builder({{"JMENO", 'V', 10, 0, 0x02},  // length bit 0, null bit 1
                        {"DATA", 'Q', 6},             // length bit 2
                        {"BLOB", 'W', 4},
                        {"_NullFlags", '0', 1, 0, 0x05}});
  builder.Version(0x32).LangId(0xC8).Trailer(263);
  auto value = [](std::string bytes, std::size_t width, int length = -1) {
    bytes.resize(width, '\0');
    if (length >= 0) bytes.back() = static_cast<char>(length);
    return bytes;
  };
  builder
      .Record({value("\xD8"
                     "eho\xF8",
                     10, 5),
               value(std::string("\x00\x01\xFF", 3), 6, 3), testing::Le32(8), "\x05"})
      .Record({"0123456789", "ABCDEF", testing::Le32(0), std::string(1, '\0')})
      .Record({"  abc", value("", 6, 0), testing::Le32(0), "\x04"})
      .Record({value("kl\xED\xE8", 10, 200), value("xyz", 6, 6), testing::Le32(9), "\x05"})
      .Record({"", "", "", "\x02"});  // null: its bytes give the value, as everywhere
  const auto p = dir_.Write("vfp.dbf", builder.Bytes());
  std::string fpt(512, '\0');  // block size 64: block 8 starts right after the header
  fpt[7] = 64;
  fpt += testing::Be32(0) + testing::Be32(4) + "\xDE\xAD\xBE\xEF";
  fpt.resize(9 * 64, '\0');
  fpt += testing::Be32(0) + testing::Be32(0);
  dir_.Write("vfp.fpt", fpt);
  TDbf table;
  testing::OpenPath(table, p);
  EXPECT_EQ(testing::ReadRows(table),
            (testing::Rows{{u"Řehoř", u"0001FF", u"DEADBEEF", u""},
                           {u"0123456789", u"414243444546", u"", u""},
                           {u"  abc", u"", u"", u""},
                           // A length past the field: all but the length byte.
                           {u"klíč" + std::u16string(5, u'\0'), u"78797A0000", u"", u""},
                           {u"", u"202020202020", u"", u""}}));
}

TEST(DbfNumberTextTest, IntegersAndCurrency) {
  EXPECT_EQ(ParseIntegerText("-9223372036854775808", INT64_MIN, INT64_MAX), INT64_MIN);
  EXPECT_EQ(ParseIntegerText("9223372036854775808", INT64_MIN, INT64_MAX), std::nullopt);
  EXPECT_EQ(ParseIntegerText("2147483648", INT32_MIN, INT32_MAX), std::nullopt);
  EXPECT_EQ(ParseIntegerText("-", INT32_MIN, INT32_MAX), std::nullopt);
  EXPECT_EQ(ParseIntegerText("0x", INT32_MIN, INT32_MAX), std::nullopt);
  std::u16string out;
  AppendCurrency(out, 10000, u',');
  EXPECT_EQ(out, u"1");
  out.clear();
  AppendCurrency(out, -5, u',');
  EXPECT_EQ(out, u"-0,0005");
  std::int64_t year;
  int month, day;
  CivilFromDays(DaysFromCivil(2024, 2, 29), year, month, day);
  EXPECT_EQ(year * 10000 + month * 100 + day, 20240229);
  EXPECT_EQ(DaysFromCivil(1, 1, 1), 1);
}

}  // namespace
}  // namespace zd::dbf
