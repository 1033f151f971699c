#pragma once
// Explicit byte order loads for the file formats: DBF and compound files store
// little-endian numbers, a few DBF field types and the FoxPro memo header big-endian.
// Built from single bytes, so safe at any alignment and the same on every machine.

#include <cstdint>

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

}  // namespace zd::platform
