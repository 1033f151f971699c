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

// Offsets come from the file: one just past the end, or so large that adding the width
// would wrap around, must reach the reader's failure instead of memory.
TEST(ByteOrder, CheckedLoadsStopAtTheBlocksEnd) {
  struct Past {};
  const auto pastEnd = [] { throw Past{}; };
  const std::string_view block("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  EXPECT_EQ(le::Load8(block, 7, pastEnd), 0x08u);
  EXPECT_EQ(le::Load16(block, 6, pastEnd), 0x0807u);
  EXPECT_EQ(le::Load32(block, 4, pastEnd), 0x08070605u);
  EXPECT_EQ(le::Load64(block, 0, pastEnd), 0x0807060504030201u);
  const std::size_t huge = static_cast<std::size_t>(-1);
  for (const std::size_t at : {std::size_t{8}, huge - 1, huge}) {
    EXPECT_THROW(le::Load8(block, at, pastEnd), Past) << at;
  }
  for (const std::size_t at : {std::size_t{7}, huge - 1}) {
    EXPECT_THROW(le::Load16(block, at, pastEnd), Past) << at;
  }
  EXPECT_THROW(le::Load32(block, 5, pastEnd), Past);
  EXPECT_THROW(le::Load64(block, 1, pastEnd), Past);
  EXPECT_THROW(le::Load32({}, 0, pastEnd), Past);
}

}  // namespace
}  // namespace zd::platform
