/*
 * Tests the text importer by writing bytes to a file in a fresh temporary folder, importing it
 * with ImportTextTable and comparing the table's rows, or the info and failure it reports, with
 * the expected ones. Most tests are tables of cases that run in a loop, each writing its file
 * through the fixture before the import. The cases cover the delimited rules, line mode, counted
 * controls, the byte-order mark and line ends, reasons for failing, separator sniffing and the
 * choice of encoding between UTF-8, ANSI 1250 and UTF-16.
 */
#include "text/TextImport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/utf.h"
#include "support/TempDir.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::u16string>>;

constexpr platform::TReadEncoding kAsFound = platform::TReadEncoding::kAsFound;

// Turns the bool of the shorter ImportTextTable call into the layout the longer call takes: true
// gives line mode, false the delimited table.
TTextLayout Layout(bool lineMode) {
  return lineMode ? TTextLayout::kLines : TTextLayout::kDelimited;
}

class TextImportTest : public ::testing::Test {
 protected:
  // With the default name every call writes over the same t.csv, so a case's file only lives until
  // the next write. Cases that build several paths before importing, as the failure test does,
  // pass names of their own. The returned path is in the UTF-16 form the importer takes.
  std::u16string WriteBytes(const std::string& bytes, const char* name = "t.csv") const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return platform::FromPath(dir_ / name);
  }
  // UTF-8 with a mark, so that any text reaches the parser unchanged.
  std::u16string WriteText(std::u16string_view text) const {
    // The mark EF BB BF makes the file UTF-8 whatever its content, so ř (U+0159) arrives as C5 99
    // and controls pass as the bytes they are.
    return WriteBytes("\xEF\xBB\xBF" + platform::ToUtf8(text));
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};  // ANSI 1250
  test::TempDir tmp_;
  // Members are initialised in declaration order, so tmp_ must stay declared before dir_, which
  // copies its path.
  const fs::path dir_ = tmp_.Path();
};

// The defaults are ';' and '"', so only the cases that test the separator and quote option texts
// name them; rows is the whole expected table after padding to the widest row.
struct ParseCase {
  const char* label;
  std::u16string_view text;
  Rows rows;
  std::u16string_view separator = u";";
  std::u16string_view quote = u"\"";
};

TEST_F(TextImportTest, DelimitedMode) {
  const ParseCase cases[] = {
      {"two values", u"a;b", {{u"a", u"b"}}},
      {"final CR LF adds no row", u"a;b\r\n", {{u"a", u"b"}}},
      {"empty line is one empty value", u"a;b\r\n\r\n", {{u"a", u"b"}, {u"", u""}}},
      {"lone CR ends a line", u"a;b\rc", {{u"a", u"b"}, {u"c", u""}}},
      {"lone CR at the end is dropped", u"a;b\r", {{u"a", u"b"}}},
      {"LF at the end adds no row", u"a;b\n", {{u"a", u"b"}}},
      {"LF ends a line", u"a;b\nc;d\n", {{u"a", u"b"}, {u"c", u"d"}}},
      {"CR, LF and CR LF mixed", u"a\rb\nc\r\nd", {{u"a"}, {u"b"}, {u"c"}, {u"d"}}},
      {"CR CR LF", u"a\r\r\nb", {{u"a"}, {u""}, {u"b"}}},
      {"CR LF LF", u"a\r\n\nb", {{u"a"}, {u""}, {u"b"}}},
      {"LF CR is two line ends", u"a\n\rb", {{u"a"}, {u""}, {u"b"}}},
      {"padded to the widest row", u"x;y\r\na;b;c", {{u"x", u"y", u""}, {u"a", u"b", u"c"}}},
      {"padding before and after",
       u"a\r\nb;c;d\r\ne",
       {{u"a", u"", u""}, {u"b", u"c", u"d"}, {u"e", u"", u""}}},
      {"empty values", u";;", {{u"", u"", u""}}},
      {"only a line end", u"\r\n", {{u""}}},
      {"separator inside quotes", u"\"x;y\";z", {{u"x;y", u"z"}}},
      {"doubled quote", u"\"a\"\"b\"", {{u"a\"b"}}},
      {"text after the closing quote is kept", u"\"ab\"cd;x", {{u"abcd", u"x"}}},
      {"a space after the closing quote is kept", u"\"ab\" ;x", {{u"ab ", u"x"}}},
      {"a quote after the closing quote is a character", u"\"a\"b\"c;d", {{u"ab\"c", u"d"}}},
      {"a control after the closing quote is dropped", u"\"a\"\x01x;y", {{u"ax", u"y"}}},
      {"the next value after a closing quote starts at the separator",
       u"\"Jm\u00E9no\";\"P\u0159\u00EDjmen\u00ED\";\"Obec\"",
       {{u"Jm\u00E9no", u"P\u0159\u00EDjmen\u00ED", u"Obec"}}},
      {"space before the quote", u" \"a\";b", {{u" \"a\"", u"b"}}},
      {"unclosed quote at the end", u"a;\"b", {{u"a", u"b"}}},
      {"unclosed quote runs to the end of the file",
       u"a;\"b\r\nc;d\r\n",
       {{u"a", u"b\r\nc;d\r\n"}}},
      {"quote inside an unquoted field is a character",
       u"5\" disk;ab\"c\r\ne;f",
       {{u"5\" disk", u"ab\"c"}, {u"e", u"f"}}},
      {"line breaks and TAB inside quotes are text",
       u"\"a\r\nb\";\"c\nd\";\"e\rf\tg\"\r\nx;y;z",
       {{u"a\r\nb", u"c\nd", u"e\rf\tg"}, {u"x", u"y", u"z"}}},
      {"doubled quotes at the ends", u"\"\"\"a\"\"\";b", {{u"\"a\"", u"b"}}},
      {"empty quoted value", u"\"\";x", {{u"", u"x"}}},
      {"text after the closing quote up to the line end", u"\"a\"x\"y\r\nb", {{u"ax\"y"}, {u"b"}}},
      {"quote after a dropped control opens a quoted field", u"\x01\"a;b\";c", {{u"a;b", u"c"}}},
      {"controls vanish outside quotes, stay inside",
       u"a\x01"
       u"b;\"c\x02\"",
       {{u"ab", u"c\x02"}}},
      {"Czech text",
       u"jm\u00E9no;\u010D\u00E1stka\r\n\u0158\u00EDha;1,5",
       {{u"jm\u00E9no", u"\u010D\u00E1stka"}, {u"\u0158\u00EDha", u"1,5"}}},
      {"quote text of spaces: quoting off", u"\"a;b\"", {{u"\"a", u"b\""}}, u";", u"  "},
      {"quote text trimmed", u"'a;b';\"c\"", {{u"a;b", u"\"c\""}}, u";", u" '"},
      {"empty separator text is ;", u"a;b", {{u"a", u"b"}}, u""},
      {"first character of the separator text", u"a,b;c", {{u"a", u"b;c"}}, u", "},
      {"space separator", u"a b;c", {{u"a", u"b;c"}}, u" "},
      {"TAB separator",
       u"a\tb\x01"
       u"c\r\n\"x\ty\x02\"",
       {{u"a", u"bc"}, {u"x\ty\x02", u""}},
       u"\t"},
      {"TAB item of the separator list", u"a\tb;c", {{u"a", u"b;c"}}, u"Tabulátor"},
      {"separator equal to quote", u"a\"b\"c", {{u"a", u"b", u"c"}}, u"\"", u"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The table starts with a row, so each case also shows that importing replaces what the table
    // held instead of adding to it.
    TStringTable table{{u"old"}};
    const platform::TResult imported =
        ImportTextTable(WriteText(c.text), table, false, c.quote, c.separator);
    ASSERT_TRUE(imported);
    EXPECT_EQ(table.ToVectors(), c.rows);
    // On success the failure text is empty.
    EXPECT_EQ(imported.Failure().Text(), u"");
  }
}

// Here each line is one value: separator and quotes stay text, and TAB counts as a control and is
// dropped.
TEST_F(TextImportTest, LineMode) {
  const ParseCase cases[] = {
      {"two lines", u"abc\r\nde", {{u"abc"}, {u"de"}}},
      {"TAB disappears", u"a\tb", {{u"ab"}}},
      {"LF ends a line", u"abc\ndef\n", {{u"abc"}, {u"def"}}},
      {"CR LF, CR, LF", u"a\r\nb\rc\n\nd", {{u"a"}, {u"b"}, {u"c"}, {u""}, {u"d"}}},
      {"separator and quotes are text", u"a;\"b\"\r\n", {{u"a;\"b\""}}},
      {"only a line end", u"\r\n", {{u""}}},
      {"empty line and lone CRs", u"a\r\n\r\nb\rc\r", {{u"a"}, {u""}, {u"b"}, {u"c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TStringTable table;
    ASSERT_TRUE(ImportTextTable(WriteText(c.text), table, true, u"\"", u";"));
    EXPECT_EQ(table.ToVectors(), c.rows);
  }
}

// What the file held and the table does not: control characters outside quoted fields.
// Line ends are no loss, nor is anything inside quotes.
TEST_F(TextImportTest, DroppedControlCharactersAreCounted) {
  // In line mode TAB is a control, so "a\tb\r\nc\td\x01" counts two TABs and \x01, giving 3. As
  // the separator TAB is no loss, and \x7F is not below a space, so that case counts 0.
  const struct {
    const char* label;
    std::u16string_view text;
    bool lineMode;
    std::size_t dropped;
    std::u16string_view separator = u";";
  } cases[] = {
      {"none", u"a;b\r\nc;d\n\re;f\r", false, 0},
      {"outside quotes", u"a\x01;b\x02\x03\r\nc", false, 3},
      {"inside quotes they are text", u"\"a\x01\";\"\tb\"", false, 0},
      {"after a closing quote", u"\"a\"\x01;b", false, 1},
      {"before an opening quote", u"\x01\"a\"", false, 1},
      {"TAB as separator", u"a\tb\x7F", false, 0, u"\t"},
      {"TAB of a line", u"a\tb\r\nc\td\x01", true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TStringTable table;
    TTextImportInfo info;
    ASSERT_TRUE(ImportTextTable(WriteText(c.text), table, Layout(c.lineMode), u"\"", c.separator,
                                kAsFound, false, info));
    EXPECT_EQ(info.DroppedControls, c.dropped);
  }
}

// Saving in place writes the file back as it was: its mark and its line ends.
TEST_F(TextImportTest, TellsTheMarkAndTheLineEnds) {
  // The cases expect the first record's end to decide LfLineEnds: "a;b\nc;d\r\n" gives true,
  // "a;b\r\nc;d\n" false, and an LF inside quotes is skipped in favour of the CR LF after it.
  const struct {
    const char* label;
    std::string bytes;
    bool mark;
    bool lf;
  } cases[] = {
      {"UTF-8 mark, CR LF",
       "\xEF\xBB\xBF"
       "a;b\r\nc;d\n",
       true, false},
      {"no mark, LF", "a;b\nc;d\r\n", false, true},
      {"LF inside quotes is not the record's end", "\"a\nb\";c\r\nd\n", false, false},
      {"a lone CR", "a\rb\n", false, false},
      {"one record ending in LF", "a;b\n", false, true},
      {"no line end", "a;b", false, false},
      {"UTF-16 mark",
       std::string("\xFF\xFE"
                   "a\0\n\0",
                   6),
       true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TStringTable table;
    TTextImportInfo info;
    ASSERT_TRUE(ImportTextTable(WriteBytes(c.bytes), table, Layout(false), u"\"", u";", kAsFound,
                                false, info));
    EXPECT_EQ(info.ByteOrderMark, c.mark);
    EXPECT_EQ(info.LfLineEnds, c.lf);
  }
}

TEST_F(TextImportTest, NothingToReadFailsWithAReason) {
  const struct {
    const char* label;
    std::u16string path;
    std::u16string_view error;
  } cases[] = {
      {"empty file", WriteBytes("", "empty.csv"), u"Soubor je prázdný."},
      {"only a mark", WriteBytes("\xFF\xFE", "mark.csv"), u"Soubor je prázdný."},
      {"missing file", platform::FromPath(dir_ / "missing.csv"), u"Soubor nebyl nalezen."},
      {"directory", platform::FromPath(dir_), u"Cesta nevede k souboru, ale ke složce."},
  };
  // Each reason is checked in both modes with UTF-8 forced. The table starts with a row and must
  // end up with none, so a failed import still clears it.
  for (const auto& c : cases) {
    for (bool lineMode : {false, true}) {
      SCOPED_TRACE(c.label);
      TStringTable table{{u"old"}};
      const platform::TResult imported =
          ImportTextTable(c.path, table, lineMode, u"\"", u";", platform::TReadEncoding::kUtf8);
      EXPECT_FALSE(imported);
      EXPECT_EQ(table.RowCount(), 0u);
      // Reason is compared here, not the whole Text.
      EXPECT_EQ(imported.Failure().Reason, c.error);
    }
  }
}

TEST_F(TextImportTest, Utf8MarkWithBadBytesOpens) {
  // A value pasted in from a 1250 program into a UTF-8 file: its bytes read as 1250.
  TStringTable table;
  TTextImportInfo info;
  // C3 A9 is valid UTF-8 (é), while EC, F8 and ED are not. The test expects those lone bytes to be
  // read as 1250, giving ě, ř and í, while the file as a whole still counts as UTF-8.
  ASSERT_TRUE(ImportTextTable(WriteBytes("\xEF\xBB\xBFjm\xC3\xA9no;m\xECsto\r\nJi\xF8\xED;Brno"),
                              table, Layout(false), u"\"", u";", kAsFound, false, info));
  EXPECT_EQ(table.ToVectors(),
            (Rows{{u"jm\u00E9no", u"m\u011Bsto"}, {u"Ji\u0159\u00ED", u"Brno"}}));
  EXPECT_EQ(info.Encoding, TTextEncoding::kUtf8);
}

TEST_F(TextImportTest, UnmarkedUtf8WithLfLineEndsOpens) {
  // What most programs on Linux write: UTF-8 without a mark, LF line ends.
  TStringTable table;
  TTextImportInfo info;
  ASSERT_TRUE(
      ImportTextTable(WriteBytes("p\xC5\x99\xC3\xADjmen\xC3\xAD;m\xC4\x9Bsto\nNov\xC3\xA1k;Brno\n"),
                      table, Layout(false), u"\"", u";", kAsFound, false, info));
  EXPECT_EQ(table.ToVectors(),
            (Rows{{u"p\u0159\u00EDjmen\u00ED", u"m\u011Bsto"}, {u"Nov\u00E1k", u"Brno"}}));
  EXPECT_EQ(info.Encoding, TTextEncoding::kUtf8);
  // E1 alone is not valid UTF-8, so this file without a mark is expected to be read as ANSI, where
  // E1 is á.
  ASSERT_TRUE(ImportTextTable(WriteBytes("Nov\xE1k;Brno\n"), table, Layout(false), u"\"", u";",
                              kAsFound, false, info));
  EXPECT_EQ(table.ToVectors(), (Rows{{u"Nov\u00E1k", u"Brno"}}));
  EXPECT_EQ(info.Encoding, TTextEncoding::kAnsi);
}

// The value "x;y" holds the option's separator, so the two imports split it differently.
TEST_F(TextImportTest, SniffedSeparatorSplitsTheTable) {
  const std::u16string path = WriteBytes("a,b\r\n1,\"x;y\"\r\n");
  for (bool lineMode : {false, true}) {
    SCOPED_TRACE(lineMode);
    TStringTable table;
    TTextImportInfo info;
    // With sniffing the importer reports ',' and splits on it, so the quoted "x;y" stays whole; in
    // line mode only the reported separator is checked.
    ASSERT_TRUE(ImportTextTable(path, table, Layout(lineMode), u"\"", u";", kAsFound, true, info));
    EXPECT_EQ(info.SniffedSeparator, u',');
    if (!lineMode) {
      EXPECT_EQ(table.ToVectors(), (Rows{{u"a", u"b"}, {u"1", u"x;y"}}));
    }
    // Without sniffing it reports 0 and splits on ';'. The quote in 1,"x is not at the start of
    // its field, so it stays a character and "x;y" splits into 1,"x and y".
    ASSERT_TRUE(ImportTextTable(path, table, Layout(lineMode), u"\"", u";", kAsFound, false, info));
    EXPECT_EQ(info.SniffedSeparator, 0);
    if (!lineMode) {
      EXPECT_EQ(table.ToVectors(), (Rows{{u"a,b", u""}, {u"1,\"x", u"y\""}}));
    }
  }
}

TEST_F(TextImportTest, Utf8OptionForcesUtf8) {
  // Not valid UTF-8 as a whole (E1 is 1250's á), so only the forced reading takes C3 A1
  // as one letter.
  const std::u16string path = WriteBytes("\xC3\xA1;\xE1\r\n");
  // As found, the two bytes C3 A1 are read as 1250 and give two characters. Forced to UTF-8 they
  // give one á. The lone E1 gives á either way.
  const struct {
    platform::TReadEncoding encoding;
    std::u16string_view first;
  } cases[] = {
      {kAsFound, u"\u0102\u02C7"},  // ANSI 1250
      {platform::TReadEncoding::kUtf8, u"\u00E1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.encoding));
    TStringTable table;
    ASSERT_TRUE(ImportTextTable(path, table, false, u"\"", u";", c.encoding));
    EXPECT_EQ(table.ToVectors(), (Rows{{std::u16string(c.first), u"\u00E1"}}));
    ASSERT_TRUE(ImportTextTable(path, table, true, u"\"", u";", c.encoding));
    // In line mode the whole line, separator included, is the one value.
    EXPECT_EQ(table.ToVectors(), (Rows{{std::u16string(c.first) + u";\u00E1"}}));
  }
}

TEST_F(TextImportTest, ReadsUtf16Files) {
  const std::u16string text = u"a;\u0159\r\n";
  // Builds UTF-16 little-endian by hand: the mark FF FE, then each unit low byte first, so ř
  // (0x0159) becomes 59 01. The final CR LF adds no row.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  TStringTable table;
  ASSERT_TRUE(ImportTextTable(WriteBytes(bytes), table, false, u"\"", u";"));
  EXPECT_EQ(table.ToVectors(), (Rows{{u"a", u"\u0159"}}));
}

}  // namespace
}  // namespace zd
