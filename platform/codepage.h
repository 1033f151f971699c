#pragma once
// Code page services: what the program needs of a system's ANSI/OEM code pages and of
// conversions between code pages and UTF-16. Linux has no such notion, so the ANSI and
// OEM code pages follow the language of the user's locale (see settings.h), and the
// conversions go through ICU, plus a few tables of our own for code pages ICU lacks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zd::platform {

// A Windows code page identifier (437, 852, 1250, 65001 ...).
using CodePage = std::uint16_t;

inline constexpr CodePage kCpAnsi = 0;  // pseudo identifiers: the system's ANSI, OEM and
inline constexpr CodePage kCpOem = 1;   // Macintosh code pages
inline constexpr CodePage kCpMac = 2;
inline constexpr CodePage kCpUtf8 = 65001;

// The user's UTF-8 option when a table is read. Without it a text is UTF-8 only when all
// of it is valid UTF-8, and a DBF table is in the code page its header names (else the
// ANSI one); with it, both are read as UTF-8 whatever they hold or declare.
enum class TReadEncoding : std::uint8_t { kAsFound, kUtf8 };

// The system's ANSI and OEM code pages; constant unless a test replaces the settings.
CodePage AnsiCodePage();
CodePage OemCodePage();
// The Macintosh code page that goes with the ANSI code page (what kCpMac stands for).
CodePage MacCodePage();

// True when text in this code page can be converted (0, 1 and 2 resolve first).
bool CanConvert(CodePage cp);

// Strict decoding: nullopt when the code page has no converter or any byte sequence is
// invalid in it.
std::optional<std::u16string> DecodeStrict(CodePage cp, std::string_view bytes);

// Lenient decoding: an invalid sequence becomes U+FFFD and decoding goes on; nullopt only
// when the code page has no converter.
std::optional<std::u16string> Decode(CodePage cp, std::string_view bytes);

// Encoding: a character the code page lacks becomes a close character where one is
// known, else "?". nullopt when the code page has no converter.
std::optional<std::string> Encode(CodePage cp, std::u16string_view text);

// True when Encode gives bytes that decode back to exactly this text: every character
// is in the code page, none is replaced by a substitute. False without a converter.
bool Representable(CodePage cp, std::u16string_view text);

// Byte-for-byte conversion between the OEM and the ANSI character sets, in place.
void OemToAnsi(std::string& bytes);
void AnsiToOem(std::string& bytes);

}  // namespace zd::platform
