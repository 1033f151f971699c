#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace zd::platform {
namespace {

// Only A-Z change: the neighbours of the range and letters beyond ASCII whose own lower
// case is close by (Á, the fullwidth A, the Kelvin sign) stay as they are.
TEST(AsciiTest, OnlyTheAsciiCapitalsAreLowered) {
  EXPECT_EQ(AsciiLowered(u"@AZ[`az{ \u00C1\uFF21\u212A Utf-8"),
            u"@az[`az{ \u00C1\uFF21\u212A utf-8");
  EXPECT_EQ(AsciiLower('Q'), 'q');
  EXPECT_EQ(AsciiLower(static_cast<char>(0xC1)), static_cast<char>(0xC1));
  EXPECT_EQ(AsciiLowered(u""), u"");
}

}  // namespace
}  // namespace zd::platform
