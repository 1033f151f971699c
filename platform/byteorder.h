#pragma once
// Explicit byte order loads for the file formats: DBF and compound files store
// little-endian numbers, a few DBF field types and the FoxPro memo header big-endian.
// Built from single bytes, so safe at any alignment and the same on every machine.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zd::platform {

namespace le {  // least significant byte first
inline std::uint16_t Load16(const void* at) noexcept {
  const auto* p = static_cast<const unsigned char*>(at);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Load32(const void* at) noexcept {
  const auto* p = static_cast<const unsigned char*>(at);
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
inline std::uint64_t Load64(const void* at) noexcept {
  const auto* p = static_cast<const unsigned char*>(at);
  return std::uint64_t(Load32(p)) | (std::uint64_t(Load32(p + 4)) << 32);
}
}  // namespace le

namespace be {  // most significant byte first
inline std::uint16_t Load16(const void* at) noexcept {
  const auto* p = static_cast<const unsigned char*>(at);
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t Load32(const void* at) noexcept {
  const auto* p = static_cast<const unsigned char*>(at);
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}
inline std::uint64_t Load64(const void* at) noexcept {
  const auto* p = static_cast<const unsigned char*>(at);
  return (std::uint64_t(Load32(p)) << 32) | std::uint64_t(Load32(p + 4));
}
}  // namespace be

// Whether `size` bytes from `at` lie within `bytes`.
inline bool Holds(std::string_view bytes, std::size_t at, std::size_t size) noexcept {
  return at <= bytes.size() && bytes.size() - at >= size;
}

// Little-endian fields of a block read from a file, whose offsets come from the file
// itself: a field that would run past the block's end calls `pastEnd` (which throws the
// reader's own failure) instead of being read.
namespace le {
template <typename PastEnd>
std::uint8_t Load8(std::string_view bytes, std::size_t at, PastEnd pastEnd) {
  if (!Holds(bytes, at, 1)) return pastEnd(), 0;
  return static_cast<std::uint8_t>(bytes[at]);
}
template <typename PastEnd>
std::uint16_t Load16(std::string_view bytes, std::size_t at, PastEnd pastEnd) {
  if (!Holds(bytes, at, 2)) return pastEnd(), 0;
  return Load16(bytes.data() + at);
}
template <typename PastEnd>
std::uint32_t Load32(std::string_view bytes, std::size_t at, PastEnd pastEnd) {
  if (!Holds(bytes, at, 4)) return pastEnd(), 0;
  return Load32(bytes.data() + at);
}
template <typename PastEnd>
std::uint64_t Load64(std::string_view bytes, std::size_t at, PastEnd pastEnd) {
  if (!Holds(bytes, at, 8)) return pastEnd(), 0;
  return Load64(bytes.data() + at);
}
}  // namespace le

}  // namespace zd::platform
