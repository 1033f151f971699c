/*
 * Tests how ImportTextTable reads a text file into a table of strings. It covers delimited mode
 * (separator, quoting, line ends, padding), line mode, reads that fail, choosing the code page by
 * name, and UTF-16 input. Every test writes its input into a fresh directory owned by the fixture
 * and reads it back by path. The fixture's settings make ANSI code page 1250 the fallback whenever
 * neither a byte order mark nor a code page name picks the encoding. Each table case runs under
 * SCOPED_TRACE, so a failure names its label.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/ScriptUtils_IO.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::u16string>>;

// The directory name joins the process id and the current test's name, so concurrent test
// processes and different tests never share files. TearDown removes the directory with everything
// in it.
class TextImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zd-textimport-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::u16string WriteBytes(const std::string& bytes, const char* name = "t.csv") const {
    // The temporary ofstream closes at the end of the statement, so the file is complete before
    // its path is returned. Binary mode writes CR and LF bytes exactly as given.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return platform::FromPath(dir_ / name);
  }
  // UTF-8 with a mark, so that any text reaches the parser unchanged.
  std::u16string WriteText(std::u16string_view text) const {
    // The three bytes are the UTF-8 byte order mark. Because of the mark, the 1250 fallback never
    // applies to these cases, even for Czech letters.
    return WriteBytes("\xEF\xBB\xBF" + platform::ToUtf8(text));
  }

  // With this locale, a file with no mark and no "utf-8" code page name decodes as 1250.
  // CodePageNameSelectsUtf8InAnyLetterCase depends on that.
  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};  // ANSI 1250
  fs::path dir_;
};

// One table case: a label for the trace, the file text, the expected rows, and the separator and
// quote texts handed to the import.
struct ParseCase {
  const char* label;
  std::u16string_view text;
  Rows rows;
  // The cases show how these texts are used. Only the first character of the separator counts, and
  // an empty separator means ";". The quote text is trimmed, and a quote made only of spaces turns
  // quoting off.
  std::u16string_view separator = u";";
  std::u16string_view quote = u"\"";
};

TEST_F(TextImportTest, DelimitedMode) {
  // Rows end at CR LF or at a lone CR, and a bare LF is dropped. A final line end adds no row.
  // Each row is padded to the widest one: "x;y" then "a;b;c" gives x, y, "" and a, b, c.
  const ParseCase cases[] = {
      {"two values", u"a;b", {{u"a", u"b"}}},
      {"final CR LF adds no row", u"a;b\r\n", {{u"a", u"b"}}},
      {"empty line is one empty value", u"a;b\r\n\r\n", {{u"a", u"b"}, {u"", u""}}},
      {"lone CR ends a line", u"a;b\rc", {{u"a", u"b"}, {u"c", u""}}},
      {"lone CR at the end is dropped", u"a;b\r", {{u"a", u"b"}}},
      {"bare LF at the end is dropped", u"a;b\n", {{u"a", u"b"}}},
      {"bare LF inside is dropped", u"a\nb", {{u"ab"}}},
      {"CR CR LF", u"a\r\r\nb", {{u"a"}, {u""}, {u"b"}}},
      {"CR LF LF", u"a\r\n\nb", {{u"a"}, {u"b"}}},
      {"padded to the widest row", u"x;y\r\na;b;c", {{u"x", u"y", u""}, {u"a", u"b", u"c"}}},
      {"padding before and after",
       u"a\r\nb;c;d\r\ne",
       {{u"a", u"", u""}, {u"b", u"c", u"d"}, {u"e", u"", u""}}},
      {"empty values", u";;", {{u"", u"", u""}}},
      {"only a line end", u"\r\n", {{u""}}},
      {"separator inside quotes", u"\"x;y\";z", {{u"x;y", u"z"}}},
      {"doubled quote", u"\"a\"\"b\"", {{u"a\"b"}}},
      {"text after the closing quote", u"\"abc\"def;g", {{u"abc", u"g"}}},
      {"space before the quote", u" \"a\";b", {{u" \"a\"", u"b"}}},
      {"unclosed quote at the end", u"a;\"b", {{u"a", u"b"}}},
      {"stray quote runs on across lines", u"ab\"c;d\r\ne;f", {{u"ab\"c;d"}, {u"e;f"}}},
      {"quoted line end cuts the field", u"\"a\r\nb\";c", {{u"a", u""}, {u"b\"", u"c"}}},
      {"controls vanish, also inside quotes",
       u"a\x01"
       u"b;\"c\x02\"",
       {{u"ab", u"c"}}},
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
       {{u"a", u"bc"}, {u"x\ty", u""}},
       u"\t"},
      {"separator equal to quote", u"a\"b\"c", {{u"a", u"b", u"c"}}, u"\"", u"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Both outputs start out non-empty. The checks then show that a successful import replaces the
    // table and clears the error, rather than appending to them.
    TArrayOfArrayOfString table{{u"old"}};
    std::u16string error = u"old";
    // The false selects delimited mode. The empty code page name leaves the choice to the mark
    // written by WriteText.
    ASSERT_TRUE(ImportTextTable(WriteText(c.text), table, error, false, c.quote, c.separator, u""));
    EXPECT_EQ(table.ToVectors(), c.rows);
    EXPECT_EQ(error, u"");
  }
}

// In line mode every line becomes one value: separator and quote characters stay as text, while
// TAB and bare LF are removed.
TEST_F(TextImportTest, LineMode) {
  const ParseCase cases[] = {
      {"two lines", u"abc\r\nde", {{u"abc"}, {u"de"}}},
      {"TAB disappears", u"a\tb", {{u"ab"}}},
      {"bare LF is dropped", u"abc\ndef", {{u"abcdef"}}},
      {"separator and quotes are text", u"a;\"b\"\r\n", {{u"a;\"b\""}}},
      {"only a line end", u"\r\n", {{u""}}},
      {"empty line and lone CRs", u"a\r\n\r\nb\rc\r", {{u"a"}, {u""}, {u"b"}, {u"c"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TArrayOfArrayOfString table;
    std::u16string error;
    ASSERT_TRUE(ImportTextTable(WriteText(c.text), table, error, true, u"\"", u";", u""));
    EXPECT_EQ(table.ToVectors(), c.rows);
  }
}

// Each of these inputs fails in both modes. The table comes back with no rows even though it
// started with one, and the error text comes back empty.
TEST_F(TextImportTest, NothingToReadFailsWithoutDetails) {
  const struct {
    const char* label;
    std::u16string path;
  } cases[] = {
      {"empty file", WriteBytes("", "empty.csv")},
      {"only a mark", WriteBytes("\xFF\xFE", "mark.csv")},
      {"broken UTF-8 after the mark", WriteBytes("\xEF\xBB\xBF"
                                                 "a;\xC3",
                                                 "broken.csv")},
      {"missing file", platform::FromPath(dir_ / "missing.csv")},
      {"directory", platform::FromPath(dir_)},
  };
  for (const auto& c : cases) {
    // Every input is tried once in delimited mode and once in line mode.
    for (bool lineMode : {false, true}) {
      SCOPED_TRACE(c.label);
      TArrayOfArrayOfString table{{u"old"}};
      std::u16string error = u"old";
      EXPECT_FALSE(ImportTextTable(c.path, table, error, lineMode, u"\"", u";", u"utf-8"));
      EXPECT_EQ(table.RowCount(), 0u);
      EXPECT_EQ(error, u"");
    }
  }
}

// Only the exact name "utf-8", in any letter case, selects UTF-8. Both "utf8" and "windows-1250"
// fall back to 1250, which reads the two bytes of one UTF-8 letter as two separate characters.
TEST_F(TextImportTest, CodePageNameSelectsUtf8InAnyLetterCase) {
  // The file has no mark, so only the code page name decides how it is decoded.
  const std::u16string path = WriteBytes("\xC3\xA1;b\r\n");
  const struct {
    std::u16string_view name;
    std::u16string_view first;
  } cases[] = {
      {u"", u"\u0102\u02C7"},  // ANSI 1250
      {u"utf-8", u"\u00E1"},
      {u"UTF-8", u"\u00E1"},
      {u"Utf-8", u"\u00E1"},
      {u"utf8", u"\u0102\u02C7"},
      {u"windows-1250", u"\u0102\u02C7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    TArrayOfArrayOfString table;
    std::u16string error;
    ASSERT_TRUE(ImportTextTable(path, table, error, false, u"\"", u";", c.name));
    EXPECT_EQ(table.ToVectors(), (Rows{{std::u16string(c.first), u"b"}}));
    // In line mode the separator stays in the text, so the same first value is followed by ";b".
    ASSERT_TRUE(ImportTextTable(path, table, error, true, u"\"", u";", c.name));
    EXPECT_EQ(table.ToVectors(), (Rows{{std::u16string(c.first) + u";b"}}));
  }
}

// Writes a UTF-16LE file with its mark. Each code unit is stored low byte first: ř, which is
// 0x0159, becomes 59 01.
TEST_F(TextImportTest, ReadsUtf16Files) {
  const std::u16string text = u"a;\u0159\r\n";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  TArrayOfArrayOfString table;
  std::u16string error;
  ASSERT_TRUE(ImportTextTable(WriteBytes(bytes), table, error, false, u"\"", u";", u""));
  EXPECT_EQ(table.ToVectors(), (Rows{{u"a", u"\u0159"}}));
}

}  // namespace
}  // namespace zd
