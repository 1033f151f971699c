#pragma once
// UTF-8 <-> UTF-16: the program's own boundaries (paths, command line, JSON output) and
// code page 65001. These need no code page services.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zd::platform {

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

// File system paths are the platform's own (UTF-8 bytes on Linux) from end to end.
std::filesystem::path ToPath(std::u16string_view text);
std::u16string FromPath(const std::filesystem::path& path);

}  // namespace zd::platform
