// The parser's two-thread path against its one-thread path: the second part starts at a
// record boundary found by following the quoted fields, and the table must not depend on
// where the split was asked for.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf.h"
#include "text/TextParser.h"

namespace zd {
namespace {

using Rows = std::vector<std::vector<std::u16string>>;

// The table and the number of control characters left out.
std::pair<Rows, std::size_t> Parse(const std::u16string& text, const TTextParseOptions& options,
                                   std::size_t splitAt) {
  TStringTable table;
  const std::string bytes = platform::ToUtf8Lossless(text);
  auto buffer = std::make_unique<char[]>(bytes.size() + 1);
  std::copy(bytes.begin(), bytes.end(), buffer.get());
  char* adopted = table.AdoptText(std::move(buffer), bytes.size());
  const std::size_t dropped = ParseText(table, adopted, 0, bytes.size(), options, splitAt);
  return {table.ToVectors(), dropped};
}

const TTextParseOptions kQuoted{};
const TTextParseOptions kTabs{false, u'\t', true, u'"'};
const TTextParseOptions kUnquoted{false, u';', false, 0};
const TTextParseOptions kQuoteIsSeparator{false, u';', true, u';'};
const TTextParseOptions kLines{true, u';', true, u'"'};

// Every split position gives the table of the one-thread parse.
void ExpectSameAtEverySplit(const std::u16string& text, const TTextParseOptions& options,
                            const std::string& label) {
  const std::size_t size = platform::ToUtf8Lossless(text).size();
  const auto whole = Parse(text, options, size);
  // Byte positions, inside characters too.
  for (std::size_t at = 0; at < size; ++at) {
    ASSERT_EQ(Parse(text, options, at), whole) << label << ", split asked at " << at;
  }
}

TEST(TextParserSplitTest, RecordStartFollowsQuotedFields) {
  const struct {
    const char* label;
    std::u16string_view text;
    std::size_t target;
    std::size_t start;
    TTextParseOptions options = kQuoted;
  } cases[] = {
      {"next line", u"a;b\r\nc;d", 1, 5},
      {"at a record start", u"a;b\r\nc;d", 5, 5},
      {"CR LF around the target", u"ab\r\ncd", 3, 4},
      {"lone CR", u"ab\rcd", 1, 3},
      {"line break inside quotes", u"\"a\r\nb\";c\r\nd", 1, 10},
      {"target inside quotes", u"x\r\n\"a\nb\nc\"\nd", 5, 11},
      {"doubled quote does not close", u"\"a\"\"\nb\"\nc", 1, 8},
      {"text after the closing quote", u"\"a\"x\"\ny\nz", 1, 6},
      {"quote inside a field is text", u"x\"a\nb\"\nc", 1, 4},
      {"quote after a control character opens", u"\x01\"a\nb\"\nc", 1, 7},
      {"quote after a tab separator opens", u"a\t\"b\nc\"\nd", 1, 8, kTabs},
      {"never closed", u"\"a\nb\nc", 1, 6},
      {"no line end after the target", u"a\nbcd", 3, 5},
      {"quoting off", u"\"a\nb\"\nc", 1, 3, kUnquoted},
      {"quote equal to the separator", u"a;\nb", 1, 3, kQuoteIsSeparator},
      {"line mode ignores quotes", u"\"a\nb\"\nc", 1, 3, kLines},
  };
  for (const auto& c : cases) {
    // The texts are ASCII: byte positions are character positions.
    const std::string text = platform::ToUtf8(c.text);
    EXPECT_EQ(RecordStartFrom(text.data(), text.size(), c.target, c.options), c.start) << c.label;
  }
}

TEST(TextParserSplitTest, TrickyTextsGiveTheSameTableAtEverySplit) {
  const struct {
    const char* label;
    std::u16string text;
    TTextParseOptions options = kQuoted;
  } cases[] = {
      {"plain", u"id;name\r\n1;Anna\r\n2;Eva\r\n"},
      {"ragged rows", u"a\r\nb;c;d\r\ne;f\r\n\r\ng"},
      {"line breaks inside quotes", u"\"a\r\nb\";\"c\nd\"\r\n\"e\rf\";g\r\nh;\"i\r\n\"\r\n"},
      {"CR LF split at every place", u"a\r\n\r\nb\r\r\nc\n\r\nd\r\n"},
      {"doubled quotes and text after closing", u"\"a\"\"b\";\"c\"x;y\"z\"\r\n\"\"\"\";\"\"\r\nq"},
      {"quote never closed", u"a;b\r\n\"c;d\r\ne;f\r\n"},
      {"stray quotes", u"ab\"c;d\r\ne;f\"\r\n\"g\";h\""},
      {"control characters before quotes", u"\x01\"a\r\nb\";\x02\"c\nd\"\r\ne\x03;f\r\n"},
      {"ends without a line end", u"a;b\r\nc"},
      {"ends with a lone CR", u"a;b\rc;d\r"},
      {"tab separator", u"a\t\"b\tc\r\nd\"\te\r\n\t\r\n", kTabs},
      {"quoting off", u"\"a;b\r\nc\";d\r\n\"\r\n", kUnquoted},
      {"line mode", u"\"a\r\nb\"\r\n\r\nc\rd\ne\x01;f\r\n", kLines},
  };
  for (const auto& c : cases) ExpectSameAtEverySplit(c.text, c.options, c.label);
}

TEST(TextParserSplitTest, RandomTextsGiveTheSameTableAtEverySplit) {
  const std::u16string alphabet = u"ab;;\"\"\r\n\r\n\t\x01 é";
  const TTextParseOptions options[] = {kQuoted, kTabs, kUnquoted, kLines};
  std::mt19937 random(14);
  for (int n = 0; n < 400; ++n) {
    std::u16string text(1 + random() % 40, u' ');
    for (char16_t& c : text) c = alphabet[random() % alphabet.size()];
    const TTextParseOptions& o = options[n % std::size(options)];
    ExpectSameAtEverySplit(text, o, "random text " + std::to_string(n));
  }
}

// A record wider than a row's record counts (65,534 values) in the part the second thread
// parses, whose table refers to the first one's text.
TEST(TextParserSplitTest, WideRecordInTheSecondPart) {
  const std::u16string text = u"a\r\n" + std::u16string(70000, u';') + u"x\r\nb";
  const auto whole = Parse(text, kQuoted, text.size());
  ASSERT_EQ(whole.first.size(), 3u);
  EXPECT_EQ(whole.first[1].size(), 70001u);
  EXPECT_EQ(whole.first[1].back(), u"x");
  EXPECT_EQ(Parse(text, kQuoted, 1), whole);
}

// What the parse dropped (here mostly control characters) goes back to the system in
// either path, the table counts only what it keeps, and it takes new values afterwards
// without disturbing those it has.
TEST(TextParserSplitTest, ParsedTableHoldsOnlyItsValuesAndStillTakesMore) {
  constexpr std::size_t kRows = 2000;
  std::string bytes;
  for (std::size_t r = 0; r < kRows; ++r) {
    bytes += std::to_string(r) + std::string(120, '\x01') + ";v\r\n";
  }
  for (const std::size_t splitAt : {bytes.size(), bytes.size() / 2}) {
    SCOPED_TRACE(splitAt);
    TStringTable table;
    auto buffer = std::make_unique<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    char* adopted = table.AdoptText(std::move(buffer), bytes.size());
    ParseText(table, adopted, 0, bytes.size(), kQuoted, splitAt);
    ASSERT_EQ(table.RowCount(), kRows);
    EXPECT_LT(table.MemoryBytes(), bytes.size() / 4);

    table.Append(kRows - 1, u"za posledním");
    table.Set(0, 1, u"první");
    table.AppendRow();
    table.Append(kRows, u"nový");
    for (std::size_t r = 1; r + 1 < kRows; ++r) {
      ASSERT_EQ(table.RowValues(r),
                (std::vector<std::u16string>{platform::FromUtf8(std::to_string(r)), u"v"}))
          << r;
    }
    EXPECT_EQ(table.RowValues(0), (std::vector<std::u16string>{u"0", u"první"}));
    EXPECT_EQ(table.RowValues(kRows - 1),
              (std::vector<std::u16string>{u"1999", u"v", u"za posledním"}));
    EXPECT_EQ(table.RowValues(kRows), (std::vector<std::u16string>{u"nový"}));
  }
}

}  // namespace
}  // namespace zd
