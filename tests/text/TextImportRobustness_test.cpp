// Any bytes at all must give a clear result: no crash, no hang, a rectangular table.
// The parser rewrites its text in place, so random texts are also checked against a
// plain model of the rules that builds every value as a string of its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/utf.h"
#include "support/MemoryLimit.h"
#include "support/TempDir.h"
#include "text/TextImport.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::u16string>>;

constexpr platform::TReadEncoding kAsFound = platform::TReadEncoding::kAsFound;

TTextLayout Layout(bool lineMode) {
  return lineMode ? TTextLayout::kLines : TTextLayout::kDelimited;
}

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

// The delimited rules, one character at a time, with nothing shared with the parser.
// `dropped` counts the control characters left out.
Rows ModelDelimited(std::u16string_view t, char16_t sep, bool quoting, char16_t quote,
                    std::size_t& dropped) {
  dropped = 0;
  Rows rows(1);
  std::u16string pending;
  std::size_t widest = 0;
  enum { kUnquoted, kQuoted } state = kUnquoted;
  bool kept = false;  // the pending field has a character (or was quoted)
  bool closed = false;
  const std::size_t n = t.size();
  auto addField = [&] {
    rows.back().push_back(pending);
    pending.clear();
    kept = false;
    state = kUnquoted;
  };
  auto endRecord = [&](std::size_t last) {
    addField();
    widest = std::max(widest, rows.back().size());
    if (last + 1 < n) {
      rows.emplace_back();
    } else {
      closed = true;
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = t[i];
    if (state == kQuoted) {
      if (x == quote) {
        if (i + 1 < n && t[i + 1] == quote) {
          pending += quote;
          ++i;
        } else {
          // What follows belongs to the value; `kept` makes a quote there a character.
          state = kUnquoted;
        }
      } else {
        pending += x;
      }
      continue;
    }
    if (x == u'\r' || x == u'\n') {
      if (x == u'\r' && i + 1 < n && t[i + 1] == u'\n') ++i;
      endRecord(i);
    } else if (x == sep) {
      addField();
    } else if (quoting && x == quote && !kept) {
      state = kQuoted;
      kept = true;
    } else if (x >= u' ') {
      pending += x;
      kept = true;
    } else {
      ++dropped;
    }
  }
  if (!closed) endRecord(n);
  for (auto& row : rows) row.resize(widest);
  return rows;
}

Rows ModelLines(std::u16string_view t, std::size_t& dropped) {
  dropped = 0;
  Rows rows(1);
  std::u16string pending;
  bool closed = false;
  const std::size_t n = t.size();
  auto endLine = [&](std::size_t last) {
    rows.back().push_back(pending);
    pending.clear();
    if (last + 1 < n) {
      rows.emplace_back();
    } else {
      closed = true;
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = t[i];
    if (x == u'\r' || x == u'\n') {
      if (x == u'\r' && i + 1 < n && t[i + 1] == u'\n') ++i;
      endLine(i);
    } else if (x >= u' ') {
      pending += x;
    } else {
      ++dropped;
    }
  }
  if (!closed) endLine(n);
  return rows;
}

bool IsRectangular(const TStringTable& table) {
  for (std::size_t r = 0; r < table.RowCount(); ++r) {
    if (table.RowLength(r) != table.RowLength(0)) return false;
  }
  return true;
}

class TextImportRobustnessTest : public ::testing::Test {
 protected:
  void Write(const std::string& bytes) const {
    std::ofstream(platform::ToPath(path_), std::ios::binary | std::ios::trunc) << bytes;
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  test::TempDir dir_;
  const std::u16string path_ = platform::FromPath(dir_.File("r.csv"));
};

TEST_F(TextImportRobustnessTest, RandomTextsMatchTheRules) {
  // Few characters, so that quotes, separators and line ends meet in every order.
  const std::u16string alphabet = u"ab;;\"\"\r\r\n\n\t \x01\u0159,'";
  const std::u16string plain = u"abcxyz \u0159\u00E1\u4E2D";
  const struct {
    std::u16string_view sep;
    std::u16string_view quote;
  } options[] = {{u";", u"\""}, {u";", u""}, {u"\t", u"'"}, {u"\"", u"\""}, {u",", u" \" "}};
  Rng rng(20240601);
  for (int round = 0; round < 600; ++round) {
    std::u16string text;
    const std::size_t length = rng.Below(round < 500 ? 40 : 4000);
    // Some texts are mostly plain letters, so that long runs between the special
    // characters occur too.
    const std::size_t plainPercent = round % 3 == 0 ? 0 : round % 3 == 1 ? 80 : 97;
    for (std::size_t i = 0; i < length; ++i) {
      text += rng.Below(100) < plainPercent ? plain[rng.Below(plain.size())]
                                            : alphabet[rng.Below(alphabet.size())];
    }
    const auto& o = options[rng.Below(std::size(options))];
    Write("\xEF\xBB\xBF" + platform::ToUtf8(text));

    TStringTable table;
    TTextImportInfo info;
    const bool ok =
        ImportTextTable(path_, table, Layout(false), o.quote, o.sep, kAsFound, false, info).Ok();
    ASSERT_EQ(ok, !text.empty()) << round;
    if (!ok) continue;
    const std::u16string_view q = o.quote == u" \" " ? u"\"" : o.quote;
    std::size_t dropped = 0;
    ASSERT_EQ(table.ToVectors(),
              ModelDelimited(text, o.sep[0], !q.empty(), q.empty() ? 0 : q[0], dropped))
        << "round " << round;
    ASSERT_EQ(info.DroppedControls, dropped) << "round " << round;
    ASSERT_TRUE(ImportTextTable(path_, table, Layout(true), o.quote, o.sep, kAsFound, false, info));
    ASSERT_EQ(table.ToVectors(), ModelLines(text, dropped)) << "line mode, round " << round;
    ASSERT_EQ(info.DroppedControls, dropped) << "line mode, round " << round;
  }
}

// Separators and quotes of more than one byte, characters that begin with the same byte
// (§ C2 A7, « C2 AB, © C2 A9), and lone surrogates, read from UTF-16.
TEST_F(TextImportRobustnessTest, RandomWideTextsMatchTheRules) {
  const std::u16string alphabet = u"a\u00A7\u00A7\u00AB\u00AB\u00A9\r\n\x01;\"\xD800\xDC00\xDBFF";
  const struct {
    std::u16string_view sep;
    std::u16string_view quote;
  } options[] = {{u"\u00A7", u"\u00AB"}, {u";", u"\u00AB"}, {u"\u00A7", u"\""}};
  Rng rng(15);
  for (int round = 0; round < 400; ++round) {
    std::u16string text;
    const std::size_t length = rng.Below(round < 300 ? 30 : 3000);
    for (std::size_t i = 0; i < length; ++i) text += alphabet[rng.Below(alphabet.size())];
    const auto& o = options[rng.Below(std::size(options))];
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    Write(bytes);

    TStringTable table;
    ASSERT_EQ(ImportTextTable(path_, table, false, o.quote, o.sep).Ok(), !text.empty());
    if (text.empty()) continue;
    std::size_t dropped = 0;
    ASSERT_EQ(table.ToVectors(), ModelDelimited(text, o.sep[0], true, o.quote[0], dropped))
        << "round " << round;
    ASSERT_TRUE(ImportTextTable(path_, table, true, o.quote, o.sep));
    ASSERT_EQ(table.ToVectors(), ModelLines(text, dropped)) << "line mode, round " << round;
  }
}

TEST_F(TextImportRobustnessTest, RandomAndTruncatedBytes) {
  std::string sample = "\xEF\xBB\xBFid;jm\xC3\xA9no;\"pozn\xC3\xA1mka\"\r\n";
  for (int i = 0; i < 50; ++i) {
    sample += std::to_string(i) + ";\"Nov\xC3\xA1k \"\"" + std::to_string(i) + "\"\"\";x;y\r\n";
  }
  Rng rng(7);
  std::vector<std::string> inputs;
  for (std::size_t cut = 0; cut <= sample.size(); cut += 7) inputs.push_back(sample.substr(0, cut));
  const char* marks[] = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"};
  for (int i = 0; i < 200; ++i) {
    std::string bytes = marks[i % 4];
    const std::size_t length = rng.Below(i < 150 ? 64 : 20000);
    for (std::size_t k = 0; k < length; ++k) bytes += static_cast<char>(rng.Next() & 0xFF);
    inputs.push_back(bytes);
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    Write(inputs[i]);
    for (int mode = 0; mode < 4; ++mode) {
      const bool lineMode = mode & 1;
      const platform::TReadEncoding encoding = mode & 2 ? platform::TReadEncoding::kUtf8 : kAsFound;
      TStringTable table;
      const platform::TResult imported =
          ImportTextTable(path_, table, lineMode, u"\"", u";", encoding);
      SCOPED_TRACE(testing::Message() << "input " << i << " mode " << mode);
      if (!imported) {
        EXPECT_EQ(imported.Failure().Text(), u"Soubor je prázdný.");
        EXPECT_EQ(table.RowCount(), 0u);
        continue;
      }
      ASSERT_GT(table.RowCount(), 0u);
      EXPECT_TRUE(IsRectangular(table));
      if (lineMode) {
        EXPECT_EQ(table.RowLength(0), 1u);
      }
      // Every value is readable; only quoted ones hold control characters.
      for (std::size_t r = 0; r < table.RowCount(); ++r) {
        for (std::size_t c = 0; c < table.RowLength(r); ++c) {
          for (char16_t ch : table.Value(r, c)) {
            if (lineMode) {
              ASSERT_GE(ch, u' ');
            }
          }
        }
      }
    }
  }
}

// Small files that make a table of one wide row, or pad many short rows to it: opening
// them costs what they store, in memory as in time (a quadratic path would ask for
// gigabytes and fail the limit at once).
TEST(TextImportBoundsTest, WideRowsCostWhatTheyStore) {
  if (!test::AddressSpaceLimitWorks()) GTEST_SKIP() << "no memory limit under a sanitizer";
  struct Case {
    const char* name;
    std::string text;
    std::size_t rows;
    std::size_t width;
  };
  std::string padded(65535, ';');
  padded += '\n';
  for (int i = 0; i < 100000; ++i) padded += "a" + std::to_string(i % 100) + ";b\n";
  const Case cases[] = {
      {"one line of separators", std::string(262144, ';') + "\n", 1, 262145},
      {"a wide first line over short lines", padded, 100001, 65536},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::u16string path = test::TempDir::U16(dir.Write("wide.csv", c.text));
    const auto run = test::RunWithinMemory(std::size_t{128} << 20, [&] {
      TStringTable table;
      if (!ImportTextTable(path, table, false, u"\"", u";")) return false;
      if (table.RowCount() != c.rows) return false;
      for (std::size_t r = 0; r < table.RowCount(); ++r) {
        if (table.RowLength(r) != c.width) return false;
      }
      return table.Utf8(c.rows - 1, c.width - 1).empty();
    });
    EXPECT_EQ(run, test::TLimitedRun::kDone);
  }
}

}  // namespace
}  // namespace zd
