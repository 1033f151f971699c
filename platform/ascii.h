#pragma once
// Case of the ASCII letters alone, for names that are ASCII by definition (extensions,
// charset and locale names, markers in files): no locale, no tables, and no other
// character changes, so a user's text passing through keeps every byte.

#include <string>
#include <string_view>

namespace zd::platform {

template <class Char>
constexpr Char AsciiLower(Char c) noexcept {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c + ('a' - 'A')) : c;
}

inline std::u16string AsciiLowered(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = AsciiLower(c);
  return lower;
}

}  // namespace zd::platform
