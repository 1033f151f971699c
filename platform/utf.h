#pragma once
// UTF-8 <-> UTF-16: the program's own boundaries (paths, command line, JSON output) and
// code page 65001. These need no code page services.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zd::platform {

inline bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The code point that starts at text[i] and the number of units it takes. A surrogate
// that is not the high half of a high-low pair stands for itself in one unit: whether it
// is then kept, replaced or refused differs between callers, so each decides that itself
// (IsSurrogate on a one-unit result).
inline char32_t CodePointAt(std::u16string_view text, std::size_t i, std::size_t& units) {
  const char16_t c = text[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] <= 0xDFFF) {
    units = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  units = 1;
  return c;
}

// A byte that starts no valid sequence becomes U+FFFD; the bytes after it are decoded
// on their own.
std::u16string FromUtf8(std::string_view utf8);
// The same, with a byte that starts no valid sequence read as byteChars[byte] instead:
// text that is mostly UTF-8 with a few bytes of a legacy code page loses nothing.
std::u16string FromUtf8(std::string_view utf8, const std::array<char16_t, 256>& byteChars);
// nullopt when any byte sequence is invalid (overlong forms and surrogates included).
std::optional<std::u16string> FromUtf8Strict(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view utf16);
// The same into `out`, which has room for three bytes per unit; the bytes written.
std::size_t ToUtf8(std::u16string_view utf16, char* out);

// The lossless form kept by tables: UTF-8, except that a lone surrogate is written as
// the three bytes a character of its number would take (ED A0 80 to ED BF BF), so that a
// UTF-16 text with such units reads back unchanged. `out` has room for three bytes per
// unit; the bytes written.
std::size_t ToUtf8Lossless(std::u16string_view utf16, char* out);
std::string ToUtf8Lossless(std::u16string_view utf16);
// Appends the UTF-16 of a text in the lossless form (which must be well formed: it is
// not checked again) to `out`.
void AppendFromUtf8Lossless(std::string_view utf8, std::u16string& out);
// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view bytes);
// Whether a text in the lossless form holds a lone surrogate.
bool HasSurrogateForms(std::string_view utf8);
// A text in the lossless form as valid UTF-8, written to `out` (room for as many bytes as
// the text has): a lone surrogate becomes U+FFFD, as ToUtf8 makes it, and the forms of a
// high and a low surrogate that follow each other become their character. The bytes
// written.
std::size_t ToStrictUtf8(std::string_view utf8, char* out);

// File system paths are the platform's own (UTF-8 bytes on Linux) from end to end.
std::filesystem::path ToPath(std::u16string_view text);
std::u16string FromPath(const std::filesystem::path& path);

}  // namespace zd::platform
