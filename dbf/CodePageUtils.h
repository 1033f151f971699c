#pragma once
// Names of character sets and the Windows code page numbers they stand for.

#include <array>
#include <cstdint>
#include <string_view>

namespace zd {

struct TCodePageEntry {
  std::u16string_view name;  // empty in rows 0 to 2
  std::u16string_view displayName;
  std::u16string_view number;  // decimal, no leading zeros
};

inline constexpr int kCodePageTableSize = 122;
extern const std::array<TCodePageEntry, kCodePageTableSize> CodePageTable;

// Row of the name (exact, letter case included; rows without a name match their display
// name), or -1.
int CodePageIndexByName(std::u16string_view name);
// Row of the number, or -1.
int CodePageIndexByNumber(std::uint16_t number);
// Name of the row with that number (its display name when it has no name), or empty.
std::u16string_view CodePageNameByNumber(std::uint16_t number);

}  // namespace zd
