#include "platform/utf.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zd::platform
