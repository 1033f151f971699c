#include "platform/utf.h"

#include <array>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/memory.h"
#include "platform/threads.h"

namespace zd::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Moves `i` past the ASCII bytes before it, eight at a time, copying them to `dst` when
// one is given: ASCII runs are the bulk of real data. Stops at the last block of eight.
inline void SkipAsciiBlocks(const unsigned char* s, std::size_t n, std::size_t& i, char16_t** dst) {
  while (i + 8 <= n) {
    std::uint64_t block;
    std::memcpy(&block, s + i, 8);
    if (block & 0x8080808080808080ull) return;
    if (dst) {
      for (int k = 0; k < 8; ++k) (*dst)[k] = s[i + k];
      *dst += 8;
    }
    i += 8;
  }
}

// One pass that checks and decodes. A byte that starts no valid sequence costs one
// replacement character and the bytes after it are looked at again, so no valid
// character is ever swallowed by a broken one before it.
std::optional<std::u16string> DecodeUtf8(std::string_view bytes, bool strict,
                                         const std::array<char16_t, 256>* byteChars) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t units = n;  // no byte gives more than one unit
  if (strict) {
    // Exactly one unit per lead byte, two for a four-byte sequence: a whole file's text
    // is sized exactly, which matters when a table keeps it as its storage.
    units = 0;
    for (std::size_t i = 0; i < n; ++i) units += ((s[i] & 0xC0) != 0x80) + (s[i] >= 0xF0);
  }
  std::u16string out = AllocateText(units);
  char16_t* dst = out.data();
  std::size_t i = 0;
  while (i < n) {
    SkipAsciiBlocks(s, n, i, &dst);
    if (i >= n) break;
    const unsigned char b = s[i];
    if (b < 0x80) {
      *dst++ = b;
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      if (i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
        *dst++ = static_cast<char16_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
        i += 2;
        continue;
      }
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
        const char32_t c = ((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
          *dst++ = static_cast<char16_t>(c);
          i += 3;
          continue;
        }
      }
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (i + 3 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80 &&
          (s[i + 3] & 0xC0) == 0x80) {
        const char32_t c = ((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) |
                           ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
        if (c >= 0x10000 && c <= 0x10FFFF) {
          const char32_t v = c - 0x10000;
          *dst++ = static_cast<char16_t>(0xD800 + (v >> 10));
          *dst++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
          i += 4;
          continue;
        }
      }
    }
    if (strict) return std::nullopt;
    *dst++ = byteChars != nullptr ? (*byteChars)[b] : kReplacement;
    ++i;
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return out;
}

#ifdef __SSE2__
inline bool AllAscii(__m128i block) {
  const __m128i high = _mm_and_si128(block, _mm_set1_epi16(static_cast<short>(0xFF80)));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF;
}
#endif

// How many units from i on are ASCII, counted in whole blocks of eight.
inline std::size_t AsciiBlocks(const char16_t* text, std::size_t i, std::size_t n) {
  std::size_t count = 0;
#ifdef __SSE2__
  while (i + count + 8 <= n &&
         AllAscii(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + count)))) {
    count += 8;
  }
#endif
  return count;
}

// The exact size first: a saved table can be hundreds of megabytes, and three bytes per
// unit reserved up front would triple that for a moment.
std::size_t Utf8Length(std::u16string_view text) {
  std::size_t length = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t ascii = AsciiBlocks(text.data(), i, n);
    length += ascii;
    i += ascii;
    if (i >= n) break;
    const char16_t c = text[i];
    if (c < 0x80) {
      length += 1;
    } else if (c < 0x800) {
      length += 2;
    } else {
      // A lone surrogate takes three bytes whether it is kept or replaced by U+FFFD.
      std::size_t units;
      CodePointAt(text, i, units);
      length += units == 2 ? 4 : 3;
      i += units - 1;
    }
  }
  return length;
}

std::size_t EncodeUtf8(std::u16string_view text, char* const out, bool keepLoneSurrogates) {
  char* dst = out;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
#ifdef __SSE2__
    // Eight ASCII units at a time while they last: most of a saved table.
    while (i + 8 <= n) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      if (!AllAscii(block)) break;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(block, block));
      dst += 8;
      i += 8;
    }
    if (i >= n) break;
#endif
    char32_t c = text[i];
    if (c < 0x80) {
      *dst++ = static_cast<char>(c);
      continue;
    }
    if (c < 0x800) {
      *dst++ = static_cast<char>(0xC0 | (c >> 6));
      *dst++ = static_cast<char>(0x80 | (c & 0x3F));
      continue;
    }
    if (IsSurrogate(c)) {
      std::size_t units;
      c = CodePointAt(text, i, units);
      if (units == 2) {
        ++i;
        *dst++ = static_cast<char>(0xF0 | (c >> 18));
        *dst++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *dst++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *dst++ = static_cast<char>(0x80 | (c & 0x3F));
        continue;
      }
      // A lone surrogate has no UTF-8 form; kept, it takes the form a character of its
      // number would have.
      if (!keepLoneSurrogates) c = kReplacement;
    }
    *dst++ = static_cast<char>(0xE0 | (c >> 12));
    *dst++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *dst++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return static_cast<std::size_t>(dst - out);
}

std::string EncodeUtf8(std::u16string_view text) {
  std::string out;
  out.resize(Utf8Length(text));
  EncodeUtf8(text, out.data(), false);
  return out;
}

}  // namespace

std::u16string FromUtf8(std::string_view utf8) { return *DecodeUtf8(utf8, false, nullptr); }

std::u16string FromUtf8(std::string_view utf8, const std::array<char16_t, 256>& byteChars) {
  return *DecodeUtf8(utf8, false, &byteChars);
}

std::optional<std::u16string> FromUtf8Strict(std::string_view utf8) {
  return DecodeUtf8(utf8, true, nullptr);
}

std::string ToUtf8(std::u16string_view utf16) { return EncodeUtf8(utf16); }

std::size_t ToUtf8(std::u16string_view utf16, char* out) { return EncodeUtf8(utf16, out, false); }

std::size_t ToUtf8Lossless(std::u16string_view utf16, char* out) {
  return EncodeUtf8(utf16, out, true);
}

std::string ToUtf8Lossless(std::u16string_view utf16) {
  std::string out(3 * utf16.size(), '\0');
  out.resize(EncodeUtf8(utf16, out.data(), true));
  return out;
}

void AppendFromUtf8Lossless(std::string_view utf8, std::u16string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  const std::size_t at = out.size();
  out.resize(at + n);  // no byte gives more than one unit
  char16_t* dst = out.data() + at;
  std::size_t i = 0;
  while (i < n) {
    SkipAsciiBlocks(s, n, i, &dst);
    if (i >= n) break;
    const unsigned char b = s[i];
    // Continuation bytes are taken on trust: the text was checked or made by the encoder
    // above. Only a sequence cut short by the end is replaced, so nothing is read past it.
    if (b < 0x80) {
      *dst++ = b;
      i += 1;
    } else if (b < 0xE0 && i + 1 < n) {
      *dst++ = static_cast<char16_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
      i += 2;
    } else if (b >= 0xE0 && b < 0xF0 && i + 2 < n) {
      *dst++ =
          static_cast<char16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
      i += 3;
    } else if (b >= 0xF0 && i + 3 < n) {
      const char32_t v = (((b & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) |
                          ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F)) -
                         0x10000;
      *dst++ = static_cast<char16_t>(0xD800 + ((v >> 10) & 0x3FF));
      *dst++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
      i += 4;
    } else {
      *dst++ = kReplacement;
      i = n;
    }
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
}

namespace {

bool IsUtf8Part(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    SkipAsciiBlocks(s, n, i, nullptr);
    if (i >= n) break;
    const unsigned char b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    auto tail = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF && tail(1)) {
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && tail(1) && tail(2)) {
      // No overlong forms and no surrogates.
      if ((b == 0xE0 && s[i + 1] < 0xA0) || (b == 0xED && s[i + 1] >= 0xA0)) return false;
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4 && tail(1) && tail(2) && tail(3)) {
      if ((b == 0xF0 && s[i + 1] < 0x90) || (b == 0xF4 && s[i + 1] >= 0x90)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

// Below this a second thread costs more than it saves.
constexpr std::size_t kTwoThreadBytes = std::size_t{1} << 20;

}  // namespace

bool IsUtf8(std::string_view bytes) {
  if (bytes.size() < kTwoThreadBytes || WorkerThreads() < 2) return IsUtf8Part(bytes);
  // A whole file is checked in two halves at once, split where a character starts: a
  // valid sequence never runs across such a byte, so the whole is valid exactly when
  // both halves are.
  std::size_t middle = bytes.size() / 2;
  while (middle < bytes.size() && (static_cast<unsigned char>(bytes[middle]) & 0xC0) == 0x80) {
    ++middle;
  }
  bool valid[2] = {true, true};
  RunOnTwoThreads([&](std::size_t half) {
    valid[half] = IsUtf8Part(half == 0 ? bytes.substr(0, middle) : bytes.substr(middle));
  });
  return valid[0] && valid[1];
}

bool HasSurrogateForms(std::string_view utf8) {
  for (std::size_t i = utf8.find('\xED'); i != std::string_view::npos;
       i = utf8.find('\xED', i + 1)) {
    if (i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0xA0) return true;
  }
  return false;
}

std::size_t ToStrictUtf8(std::string_view utf8, char* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  char* dst = out;
  std::size_t i = 0;
  auto surrogate = [&](std::size_t at) -> char32_t {
    if (at + 2 >= n || s[at] != 0xED || s[at + 1] < 0xA0) return 0;
    return 0xD000 | ((s[at + 1] & 0x3F) << 6) | (s[at + 2] & 0x3F);
  };
  while (i < n) {
    const char32_t high = surrogate(i);
    if (high == 0) {
      *dst++ = static_cast<char>(s[i++]);
      continue;
    }
    const char32_t low = high <= 0xDBFF ? surrogate(i + 3) : 0;
    if (low >= 0xDC00) {
      // Two halves that met when a dropped character between them went: one character.
      const char32_t c = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
      *dst++ = static_cast<char>(0xF0 | (c >> 18));
      *dst++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *dst++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *dst++ = static_cast<char>(0x80 | (c & 0x3F));
      i += 6;
    } else {
      *dst++ = static_cast<char>(0xEF);
      *dst++ = static_cast<char>(0xBF);
      *dst++ = static_cast<char>(0xBD);
      i += 3;
    }
  }
  return static_cast<std::size_t>(dst - out);
}

std::filesystem::path ToPath(std::u16string_view text) {
  return std::filesystem::path(ToUtf8(text));
}

std::u16string FromPath(const std::filesystem::path& path) { return FromUtf8(path.native()); }

}  // namespace zd::platform
