#pragma once
// Builds small .xls workbooks record by record, for tests of the reader and for the seed
// corpus of its fuzz target: records, strings in the forms of each Excel version, and a
// compound document around a stream.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zd::test::xls {

inline std::string U8(unsigned v) { return std::string(1, static_cast<char>(v & 0xFF)); }
inline std::string U16(unsigned v) { return U8(v) + U8(v >> 8); }
inline std::string U32(std::uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
inline std::string F64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return U32(static_cast<std::uint32_t>(bits)) + U32(static_cast<std::uint32_t>(bits >> 32));
}

inline std::string Record(unsigned id, const std::string& data) {
  return U16(id) + U16(static_cast<unsigned>(data.size())) + data;
}

// A BIFF8 string's option byte and characters: one byte each when every character fits,
// else two.
inline std::string Chars8(std::u16string_view text) {
  bool narrow = true;
  for (const char16_t c : text) narrow = narrow && c < 0x100;
  std::string out = U8(narrow ? 0 : 1);
  for (const char16_t c : text) out += narrow ? U8(c) : U16(c);
  return out;
}
// BIFF8 strings with an 8-bit and a 16-bit character count.
inline std::string Short8(std::u16string_view text) {
  return U8(static_cast<unsigned>(text.size())) + Chars8(text);
}
inline std::string Long8(std::u16string_view text) {
  return U16(static_cast<unsigned>(text.size())) + Chars8(text);
}
// Byte strings of Excel 2.1 to 95 (the bytes in the workbook's code page).
inline std::string Bytes8(std::string_view bytes) {
  return U8(static_cast<unsigned>(bytes.size())) + std::string(bytes);
}
inline std::string Bytes16(std::string_view bytes) {
  return U16(static_cast<unsigned>(bytes.size())) + std::string(bytes);
}

// A cell's row, column and XF index.
inline std::string Cell(unsigned row, unsigned column, unsigned xf) {
  return U16(row) + U16(column) + U16(xf);
}
// Excel 2.1: row, column and three attribute bytes, the second holding the format index.
inline std::string Cell2(unsigned row, unsigned column, unsigned format) {
  return U16(row) + U16(column) + U8(0) + U8(format) + U8(0);
}

// An RK value holding a whole number.
inline std::uint32_t RkInteger(std::int32_t v) { return (static_cast<std::uint32_t>(v) << 2) | 2; }
// An RK value holding the upper half of a double (exact for values such as 0.25).
inline std::uint32_t RkDouble(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return static_cast<std::uint32_t>(bits >> 32) & ~3u;
}

// A compound document holding one stream: 512-byte sectors, the sector table in sector 0,
// the directory in sector 1, the stream from sector 2 on. Streams shorter than the mini
// stream cutoff are padded to it with zeros, which the reader never reaches.
inline std::string Compound(std::u16string_view name, std::string stream) {
  constexpr std::size_t kSector = 512;
  constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
  if (stream.size() < 4096) stream.resize(4096, '\0');
  const std::size_t streamSectors = (stream.size() + kSector - 1) / kSector;
  std::string header = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0') + U16(0x3E) +
                       U16(3) + U16(0xFFFE) + U16(9) + U16(6) + std::string(10, '\0') +
                       U32(1) /* FAT sectors */ + U32(1) /* dir */ + U32(0) + U32(4096) +
                       U32(kEnd) + U32(0) + U32(kEnd) + U32(0) + U32(0);
  for (int i = 1; i < 109; ++i) header += U32(kFree);
  std::string fat = U32(kFatSector) + U32(kEnd);
  for (std::size_t i = 0; i < streamSectors; ++i) {
    fat += U32(i + 1 < streamSectors ? static_cast<std::uint32_t>(i + 3) : kEnd);
  }
  while (fat.size() < kSector) fat += U32(kFree);
  const auto entry = [](std::u16string_view entryName, unsigned type, std::uint32_t start,
                        std::uint32_t size) {
    std::string e;
    for (const char16_t c : entryName) e += U16(c);
    e.resize(64, '\0');
    e += U16(static_cast<unsigned>(2 * (entryName.size() + 1))) + U8(type) + U8(1) + U32(kFree) +
         U32(kFree) + U32(type == 5 ? 1 : kFree);
    e.resize(0x74, '\0');
    return e + U32(start) + U32(size) + U32(0);
  };
  std::string directory = entry(u"Root Entry", 5, kEnd, 0) +
                          entry(name, 2, 2, static_cast<std::uint32_t>(stream.size()));
  directory.resize(kSector, '\0');
  stream.resize(streamSectors * kSector, '\0');
  return header + fat + directory + stream;
}

}  // namespace zd::test::xls
