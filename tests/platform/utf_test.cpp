#include "platform/utf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace zd::platform {
namespace {

// The encoder copies runs of ASCII eight units at a time: runs of every length around
// that, broken by characters of every UTF-8 length, must come back from the decoder.
TEST(Utf8Test, EncodedTextDecodesBack) {
  const std::u16string others = u"\u00E9\u0159\u20AC\u4E2D\U0001F600";
  std::mt19937 random(8);
  for (int n = 0; n < 2000; ++n) {
    std::u16string text;
    for (std::size_t parts = random() % 5; parts > 0; --parts) {
      text.append(random() % 20, static_cast<char16_t>(u'a' + random() % 26));
      const std::size_t at = random() % others.size();
      // Never half of the surrogate pair.
      text += others[at] >= 0xD800 ? others.substr(others.size() - 2) : others.substr(at, 1);
    }
    text.append(random() % 20, u'z');
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text) << n;
  }
}

TEST(Utf8Test, LoneSurrogatesBecomeReplacementCharacters) {
  EXPECT_EQ(ToUtf8(u"abcdefgh\xD800ijklmnop\xDC00"), "abcdefgh\xEF\xBF\xBDijklmnop\xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8(u"0123456789abcdef\U0001F600"), "0123456789abcdef\xF0\x9F\x98\x80");
}

// A surrogate that is not the high half of a pair stands for itself, one unit long.
TEST(Utf16Test, CodePointAtJoinsOnlyHighLowPairs) {
  const struct {
    std::u16string text;
    std::size_t at;
    char32_t code;
    std::size_t units;
  } cases[] = {
      {u"a\U0001F600", 1, 0x1F600, 2},
      {u"\U0010FFFF", 0, 0x10FFFF, 2},
      {u"\U00010000", 0, 0x10000, 2},
      {u"\U0001F600", 1, 0xDE00, 1},  // the low half on its own
      {u"a\xD800", 1, 0xD800, 1},     // high at the end
      {u"\xDBFFx", 0, 0xDBFF, 1},     // high before a plain unit
      {u"\xD800\xD800", 0, 0xD800, 1},
      {u"\xDC00\xD800", 0, 0xDC00, 1},  // the halves in the wrong order
      {u"\u00E9", 0, 0xE9, 1},
  };
  for (const auto& c : cases) {
    std::size_t units = 0;
    EXPECT_EQ(CodePointAt(c.text, c.at, units), c.code)
        << std::hex << static_cast<std::uint32_t>(c.code);
    EXPECT_EQ(units, c.units) << std::hex << static_cast<std::uint32_t>(c.code);
  }
}

// Any UTF-16 text, lone surrogates included, comes back from the lossless form; made
// strict, it is what ToUtf8 gives the text.
TEST(Utf8Test, LosslessFormKeepsEveryUnit) {
  const std::u16string units = u"ab\u00E9\u20AC\xD800\xDBFF\xDC00\xDFFF\xD83D\xDE00";
  std::mt19937 random(9);
  for (int n = 0; n < 3000; ++n) {
    std::u16string text;
    for (std::size_t i = random() % 24; i > 0; --i) text += units[random() % units.size()];
    const std::string lossless = ToUtf8Lossless(text);
    std::u16string back;
    AppendFromUtf8Lossless(lossless, back);
    ASSERT_EQ(back, text) << n;
    std::string strict(lossless.size(), '\0');
    strict.resize(ToStrictUtf8(lossless, strict.data()));
    ASSERT_EQ(strict, ToUtf8(text)) << n;
    ASSERT_TRUE(IsUtf8(strict)) << n;
    ASSERT_EQ(HasSurrogateForms(lossless), !IsUtf8(lossless)) << n;
  }
}

// The check agrees with the strict decoder on every kind of broken sequence.
TEST(Utf8Test, ValidityCheckAgreesWithTheStrictDecoder) {
  const unsigned char bytes[] = {'a',  0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xA0,
                                 0x9F, 0xED, 0xEF, 0xF0, 0x90, 0x8F, 0xF4, 0xF5, 0xFF};
  std::mt19937 random(10);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (std::size_t i = random() % 12; i > 0; --i) {
      text += static_cast<char>(bytes[random() % std::size(bytes)]);
    }
    ASSERT_EQ(IsUtf8(text), FromUtf8Strict(text).has_value()) << n;
  }
}

// A large text is checked in two halves split where a character starts: a character or a
// broken sequence at the split, or a fault in either half, must count as it does when the
// whole is checked on one thread.
TEST(Utf8Test, LargeTextsAreCheckedAlikeOnOneThreadAndTwo) {
  const std::size_t size = std::size_t{2} << 20;
  const std::size_t middle = size / 2;
  const struct {
    const char* name;
    std::size_t at;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"plain", 0, "a", true},
      {"two-byte character across the middle", middle - 1, "\xC3\xA1", true},
      {"four-byte character across the middle", middle - 2, "\xF0\x9F\x98\x80", true},
      {"lead cut short at the middle", middle - 1,
       "\xC3"
       "a",
       false},
      {"continuation run at the middle", middle - 1, "\x80\x80\x80\x80\x80\x80", false},
      {"fault late in the second half", size - 3, "\xED\xA0\x80", false},
      {"fault early in the first half", 5, "\xFF", false},
  };
  for (const auto& c : cases) {
    std::string text(size, 'x');
    text.replace(c.at, c.bytes.size(), c.bytes);
    for (const char* threads : {"1", "2"}) {
      ::setenv("ZDVOJKY_THREADS", threads, 1);
      EXPECT_EQ(IsUtf8(text), c.valid) << c.name << ", threads " << threads;
    }
    ::unsetenv("ZDVOJKY_THREADS");
  }
}

}  // namespace
}  // namespace zd::platform
