#include "platform/byteorder.h"

#include <gtest/gtest.h>

namespace zd::platform {
namespace {

// At an odd offset, as fields inside records are, with every byte different, so that a
// swapped pair or half shows.
TEST(ByteOrder, LoadsBothOrdersAtAnyAlignment) {
  const unsigned char bytes[] = {0xEE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const unsigned char* at = bytes + 1;
  EXPECT_EQ(le::Load16(at), 0x2301u);
  EXPECT_EQ(be::Load16(at), 0x0123u);
  EXPECT_EQ(le::Load32(at), 0x67452301u);
  EXPECT_EQ(be::Load32(at), 0x01234567u);
  EXPECT_EQ(le::Load64(at), 0xEFCDAB8967452301u);
  EXPECT_EQ(be::Load64(at), 0x0123456789ABCDEFu);
  // Through char, whose sign must not leak into the upper bits.
  const char high[] = {'\xFF', '\x80'};
  EXPECT_EQ(le::Load16(high), 0x80FFu);
}

}  // namespace
}  // namespace zd::platform
