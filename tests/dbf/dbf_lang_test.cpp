#include "dbf/dbf_lang.h"

#include <gtest/gtest.h>

#include "dbf/dbf_builder.h"
#include "platform/codepage.h"
#include "platform/settings.h"

namespace zd::dbf {
namespace {

using testing::TableBuilder;
using testing::TempDir;

TEST(DbfLangTest, DriverNamesGiveCodePages) {
  const struct {
    const char* name;
    CodePage expected;
  } cases[] = {
      {"DBWINWE0", 1252}, {"DB437US0", 437},
      {"DB1250CZ", 1250}, {"DB852CZ0", 852},
      {"DBHEBREW", 1255}, {"FOXCZWIN", 1252},
      {"FOXCZ895", 895},  {"dbHebrew", 0},
      {"DBxyz", 0},       {"", 0},
      {"FOX", 0},         {"ANSI", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string padded(c.name);
    padded.resize(32, '\0');
    EXPECT_EQ(CodePageFromDriverName(padded), c.expected);
  }
  EXPECT_EQ(LangIdToCodePage(0x64), 852);
  EXPECT_EQ(LangIdToCodePage(0xC8), 1250);
  EXPECT_EQ(LangIdToCodePage(0x68), 895);
  EXPECT_EQ(LangIdToCodePage(0x20), 867);
  EXPECT_EQ(LangIdToCodePage(0x69), 620);
  EXPECT_EQ(LangIdToCodePage(0x00), 0);
  EXPECT_EQ(LangIdToCodePage(0xFF), 0);
}

TEST(DbfLangTest, CpgTextsGiveCodePages) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const struct {
    const char* text;
    CodePage expected;
  } cases[] = {
      {"UTF-8", 65001},
      {"utf8", 65001},
      {"UTF-8\r\n", 65001},
      {"\xEF\xBB\xBFUTF-8", 65001},
      {" utf-8 \n", 65001},
      {"1250", 1250},
      {"CP1250", 1250},
      {"cp1250", 1250},
      {"ANSI 1251", 1251},
      {"ansi 1251", 1251},
      {"windows-1250", 1250},
      {"ISO-8859-2", 28592},
      {"ISO88592", 28592},
      {"8859-2", 28592},
      {"iso 8859-1", 28591},
      {"88591", 28591},
      {"852", 852},
      {"OEM", 852},
      {"IBM852", 852},
      {"KOI8-R", 20866},
      // Nothing to go by: the caller's default applies.
      {"", 0},
      {"System", 0},
      {"UTF-16", 0},
      {"12345", 0},
      {"CP", 0},
      {"0", 0},
      {"1", 0},
      {"ISO-8859-99", 0},
      {"1250 Central Europe", 0},
      {"99999999999", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CodePageFromCpgText(c.text), c.expected);
  }
}

class DbfCodePageTest : public ::testing::Test {
 protected:
  void SetUp() override { TDbfGlobals::Instance().SetDefaultOpenCodePage(1250); }
  void TearDown() override { TDbfGlobals::Instance().SetDefaultOpenCodePage(1250); }

  // The text of a one-field table holding these bytes.
  std::u16string TextOf(const std::string& bytes, std::uint8_t langId, std::uint8_t version = 0x03,
                        CodePage tableCodePage = 0, const std::string& driver = "") {
    const auto p = dir_.Write("t.dbf", TableBuilder({{"JMENO", 'C', 40}})
                                           .Version(version)
                                           .LangId(langId)
                                           .DriverName(driver)
                                           .Record({bytes})
                                           .Bytes());
    TDbf table;
    testing::OpenPath(table, p);
    if (tableCodePage != 0) table.SetTableCodePage(tableCodePage);
    return table.FieldText(0);
  }
  static std::string In(CodePage cp, std::u16string_view text) {
    return *platform::Encode(cp, text);
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  TempDir dir_;
};

TEST_F(DbfCodePageTest, LanguageDriverDecidesTheDecoding) {
  const std::u16string czech = u"Řeřicha, šťovík a žluťoučký kůň";
  EXPECT_EQ(TextOf(In(852, czech), 0x64), czech);
  EXPECT_EQ(TextOf(In(1250, czech), 0xC8), czech);
  EXPECT_EQ(TextOf(In(1250, czech), 0x00), czech);  // no driver: the default, here ANSI
  EXPECT_EQ(TextOf(In(1252, u"Ñandú"), 0x03, 0x30), u"Ñandú");
  // Kamenický under both of its numbers, and Mazovia: no system converter, our tables.
  EXPECT_EQ(TextOf("\x80\x87\xA9\xA8", 0x68, 0x30), u"Ččřš");
  EXPECT_EQ(TextOf("\x80\x87\xA9\xA8", 0x20), u"Ččřš");
  EXPECT_EQ(TextOf("\x86\x92\x9E", 0x69), u"ąłś");
  // dBase VII names its code page.
  EXPECT_EQ(TextOf(In(1252, u"Ñandú"), 0x00, 0x04, 0, "DBWINUS0"), u"Ñandú");
  EXPECT_EQ(TextOf(In(852, czech), 0x00, 0x04, 0, "DB852CZ0"), czech);
}

TEST_F(DbfCodePageTest, Utf8ByDefaultOrSetAfterOpening) {
  const std::string utf8 = "ř š α";
  TDbfGlobals::Instance().SetDefaultOpenCodePage(65001);
  // Every character survives, the Greek letter that 1250 lacks included.
  EXPECT_EQ(TextOf(utf8, 0x00), u"ř š α");
  // A table that names its code page keeps it whatever the default.
  EXPECT_EQ(TextOf(In(852, u"řš"), 0x64), u"řš");
  TDbfGlobals::Instance().SetDefaultOpenCodePage(1250);
  EXPECT_EQ(TextOf(utf8, 0xC8, 0x03, 65001), u"ř š α");
  EXPECT_EQ(TextOf(utf8, 0x64, 0x03, 65001), u"ř š α");
}

// Shapefile tools leave the language driver empty and write the code page into a .cpg
// file beside the table.
TEST_F(DbfCodePageTest, CpgFileNamesTheCodePageWhenTheHeaderDoesNot) {
  const std::u16string text = u"Řeřicha α";
  dir_.Write("t.cpg", "UTF-8\r\n");
  EXPECT_EQ(TextOf(In(65001, text), 0x00), text);
  EXPECT_EQ(TextOf(In(65001, text), 0x00, 0x04), text);  // dBase VII without a driver name
  // A language driver in the header wins over the .cpg.
  EXPECT_EQ(TextOf(In(852, u"řš"), 0x64), u"řš");
  // Whatever the case of its extension.
  std::filesystem::remove(dir_.Path() / "t.cpg");
  dir_.Write("t.CPG", "cp852");
  EXPECT_EQ(TextOf(In(852, u"řš"), 0x00), u"řš");
  // Text that names no code page leaves the default.
  dir_.Write("t.CPG", "nonsense");
  EXPECT_EQ(TextOf(In(1250, u"řš"), 0x00), u"řš");
  std::filesystem::remove(dir_.Path() / "t.CPG");
  EXPECT_EQ(TextOf(In(1250, u"řš"), 0x00), u"řš");
}

TEST_F(DbfCodePageTest, StringsKeepLeadingBlanksAndStopAtZero) {
  EXPECT_EQ(TextOf("  Jan   ", 0xC8), u"  Jan");
  EXPECT_EQ(TextOf("    ", 0xC8), u"");
  EXPECT_EQ(TextOf(std::string("\0abc", 4), 0xC8), u"");
  EXPECT_EQ(TextOf(std::string("ab\0cd", 5), 0xC8), u"ab");
}

TEST(DbfConvertTextTest, ConvertsBeforeTheFirstZeroByte) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  std::string bytes = std::string("\xFD\xE7", 2) + '\0' + "\xFD";
  ConvertText(852, 1250, bytes);
  EXPECT_EQ(bytes, std::string("\xF8\x9A", 2) + '\0' + "\xFD");
  std::string same = "abc";
  ConvertText(1250, 1250, same);
  EXPECT_EQ(same, "abc");
  std::string utf8 = "žα";
  ConvertText(65001, 1250, utf8);
  EXPECT_EQ(utf8.substr(0, 1), "\x9E");
  EXPECT_EQ(utf8.size(), 2u);
}

TEST(DbfTextDecoderTest, SingleAndMultiByteCodePages) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  std::u16string out;
  TTextDecoder(1250).AppendTo(std::string("a\0\x9A", 3), out);
  EXPECT_EQ(out, std::u16string(u"a\0š", 3));
  out.clear();
  TTextDecoder(65001).AppendTo("žluť", out);
  EXPECT_EQ(out, u"žluť");
  // A code page with no converter reads as ANSI.
  TTextDecoder unknown(12345);
  EXPECT_EQ(unknown.EffectiveCodePage(), 1250);
}

}  // namespace
}  // namespace zd::dbf
