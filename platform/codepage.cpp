#include "platform/codepage.h"

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/detail.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace zd::platform {

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char kSubstitute = '?';

// ---------------------------------------------------------------------------------------
// Which converter stands behind a code page number. ICU's own aliases such as "cp852" or
// "ibm-1250" can name a different table than Windows uses, so every number is mapped by
// hand to the ICU name whose table matches the Windows one.

struct CodePageName {
  CodePage cp;
  const char* icu;
};

constexpr CodePageName kIcuNames[] = {
    {437, "ibm-437"},
    {720, "ibm-720"},
    {737, "ibm-737"},
    {775, "ibm-775"},
    {850, "ibm-850"},
    {852, "ibm-852"},
    {855, "ibm-855"},
    {857, "ibm-857"},
    {858, "ibm-858"},
    {860, "ibm-860"},
    {861, "ibm-861"},
    {862, "ibm-862"},
    {863, "ibm-863"},
    {864, "ibm-864"},
    {865, "ibm-865"},
    {866, "ibm-866"},
    {869, "ibm-869"},
    {870, "ibm-870"},
    {874, "windows-874"},
    {875, "ibm-875"},
    {932, "windows-932"},
    {936, "windows-936"},
    {949, "windows-949"},
    {950, "windows-950"},
    {1026, "ibm-1026"},
    {1047, "ibm-1047"},
    {1140, "ibm-1140"},
    {1141, "ibm-1141"},
    {1142, "ibm-1142"},
    {1143, "ibm-1143"},
    {1144, "ibm-1144"},
    {1145, "ibm-1145"},
    {1146, "ibm-1146"},
    {1147, "ibm-1147"},
    {1148, "ibm-1148"},
    {1149, "ibm-1149"},
    {1200, "UTF-16LE"},
    {1201, "UTF-16BE"},
    {1250, "windows-1250"},
    {1251, "windows-1251"},
    {1252, "windows-1252"},
    {1253, "windows-1253"},
    {1254, "windows-1254"},
    {1255, "windows-1255"},
    {1256, "windows-1256"},
    {1257, "windows-1257"},
    {1258, "windows-1258"},
    {10000, "macos-0_2-10.2"},  // Mac Roman
    {10006, "macos-6_2-10.4"},  // Mac Greek
    {10007, "macos-7_3-10.2"},  // Mac Cyrillic
    {10029, "macos-29-10.2"},   // Mac Central European
    {10081, "macos-35-10.2"},   // Mac Turkish
    {12000, "UTF-32LE"},
    {12001, "UTF-32BE"},
    {20127, "US-ASCII"},
    {20273, "ibm-273"},
    {20277, "ibm-277"},
    {20278, "ibm-278"},
    {20280, "ibm-280"},
    {20284, "ibm-284"},
    {20285, "ibm-285"},
    {20290, "ibm-290"},
    {20297, "ibm-297"},
    {20420, "ibm-420"},
    {20424, "ibm-424"},
    {20838, "ibm-838"},
    {20866, "koi8-r"},
    {20871, "ibm-871"},
    {20932, "euc-jp"},
    {20936, "gb2312"},
    {21025, "ibm-1025"},
    {21866, "koi8-u"},
    {28591, "iso-8859-1"},
    {28592, "iso-8859-2"},
    {28593, "iso-8859-3"},
    {28594, "iso-8859-4"},
    {28595, "iso-8859-5"},
    {28596, "iso-8859-6"},
    {28597, "iso-8859-7"},
    {28598, "iso-8859-8"},
    {28599, "iso-8859-9"},
    {28603, "iso-8859-13"},
    {28605, "iso-8859-15"},
    {38598, "iso-8859-8-i"},
    {50220, "iso-2022-jp"},
    {50221, "ISO_2022,locale=ja,version=1"},
    {50222, "ISO_2022,locale=ja,version=1"},
    {50225, "iso-2022-kr"},
    {50227, "iso-2022-cn"},
    {50930, "ibm-930"},
    {50931, "ibm-931"},
    {50933, "ibm-933"},
    {50935, "ibm-935"},
    {50937, "ibm-937"},
    {50939, "ibm-939"},
    {51932, "euc-jp"},
    {51936, "gb2312"},
    {51949, "euc-kr"},
    {52936, "hz"},
    {54936, "gb18030"},
    {57002, "x-iscii-de"},
    {57003, "x-iscii-be"},
    {57004, "x-iscii-ta"},
    {57005, "x-iscii-te"},
    {57006, "x-iscii-as"},
    {57007, "x-iscii-or"},
    {57008, "x-iscii-ka"},
    {57009, "x-iscii-ma"},
    {57010, "x-iscii-gu"},
    {57011, "x-iscii-pa"},
    {65000, "utf-7"},
};

const char* IcuNameOf(CodePage cp) {
  for (const auto& entry : kIcuNames) {
    if (entry.cp == cp) return entry.icu;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Code pages that neither Windows nor ICU convert, as laid out in their published charts.
// The lower half is ASCII in both; only the upper half is listed.

constexpr char16_t kKamenickyHigh[128] = {
    0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D,  // 80
    0x011B, 0x011A, 0x0139, 0x00CD, 0x013E, 0x013A, 0x00C4, 0x00C1,  // 88
    0x00C9, 0x017E, 0x017D, 0x00F4, 0x00F6, 0x00D3, 0x016F, 0x00DA,  // 90
    0x00FD, 0x00D6, 0x00DC, 0x0160, 0x013D, 0x00DD, 0x0158, 0x0165,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4,  // A0
    0x0161, 0x0159, 0x0155, 0x0154, 0x00BC, 0x00A7, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr char16_t kMazoviaHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x0105, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x0107, 0x00C4, 0x0104,  // 88
    0x0118, 0x0119, 0x0142, 0x00F4, 0x00F6, 0x0106, 0x00FB, 0x00F9,  // 90
    0x015A, 0x00D6, 0x00DC, 0x00A2, 0x0141, 0x00A5, 0x015B, 0x0192,  // 98
    0x0179, 0x017B, 0x00F3, 0x00D3, 0x0144, 0x0143, 0x017A, 0x017C,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Where ICU's table for a number follows IBM rather than Windows, the Windows character.
struct ByteOverride {
  CodePage cp;
  unsigned char byte;
  char16_t ch;
};

constexpr ByteOverride kWindowsOverrides[] = {
    {437, 0xE6, 0x00B5}, {860, 0xE6, 0x00B5},  {861, 0xE6, 0x00B5}, {862, 0xE6, 0x00B5},
    {863, 0xE6, 0x00B5}, {865, 0xE6, 0x00B5},  {852, 0xAA, 0x00AC}, {869, 0x88, 0x00B7},
    {869, 0xEF, 0x0384}, {1026, 0x9A, 0x00AA},
};

const char16_t* OwnTableOf(CodePage cp) {
  switch (cp) {
    case 895:
    case 867:
      return kKamenickyHigh;
    case 620:
      return kMazoviaHigh;
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------------------------------
// A converter, built once per code page number.

struct IcuConverterDeleter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using IcuConverter = std::unique_ptr<UConverter, IcuConverterDeleter>;

class Codec {
 public:
  enum class Kind { kUtf8, kSingleByte, kIcu };

  static std::unique_ptr<Codec> Make(CodePage cp);

  std::optional<std::u16string> Decode(std::string_view bytes, bool strict) const;
  std::optional<std::string> Encode(std::u16string_view text) const;
  bool Representable(std::u16string_view text) const;

 private:
  Codec() = default;
  void BuildSingleByte(const char16_t* high, UConverter* icu);
  void ReadByteTable(const char16_t* high, UConverter* icu);
  void TakeBestFitFromIcu(UConverter* icu);
  void FallBackToBareLetters();
  void MatchWindows(CodePage cp);
  IcuConverter OpenIcu() const;

  Kind kind_ = Kind::kIcu;
  const char* icuName_ = nullptr;
  std::array<char16_t, 256> toUnicode_{};
  std::array<bool, 256> defined_{};
  bool allDefined_ = true;
  std::vector<unsigned char> fromUnicode_;  // 65536 entries, already substituted
};

IcuConverter OpenConverter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  IcuConverter cnv(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  return cnv;
}

// Best fit on, and "?" where nothing fits: ICU's own substitute for most code pages is the
// control character 0x1A, which would vanish from a saved text.
void PrepareForEncoding(UConverter* cnv) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFallback(cnv, true);
  if (ucnv_getMinCharSize(cnv) == 1) ucnv_setSubstChars(cnv, "?", 1, &status);
}

std::unique_ptr<Codec> Codec::Make(CodePage cp) {
  std::unique_ptr<Codec> codec(new Codec);
  if (cp == kCpUtf8) {
    codec->kind_ = Kind::kUtf8;
    return codec;
  }
  if (const char16_t* own = OwnTableOf(cp)) {
    codec->kind_ = Kind::kSingleByte;
    codec->BuildSingleByte(own, nullptr);
    return codec;
  }
  const char* name = IcuNameOf(cp);
  if (name == nullptr) return nullptr;
  IcuConverter cnv = OpenConverter(name);
  if (!cnv) return nullptr;
  codec->icuName_ = name;
  if (ucnv_getMaxCharSize(cnv.get()) == 1) {
    codec->kind_ = Kind::kSingleByte;
    codec->BuildSingleByte(nullptr, cnv.get());
    codec->MatchWindows(cp);
  } else {
    codec->kind_ = Kind::kIcu;
  }
  return codec;
}

// ICU's IBM PC tables put the controls 0x1A, 0x1C and 0x7F in IBM's rotated places, and
// leave some C1 positions undefined; Windows keeps every control at its own value. The
// best-fit pass already ran, so the encoding table is corrected here as well.
void Codec::MatchWindows(CodePage cp) {
  const bool asciiBased = toUnicode_['A'] == u'A' && toUnicode_['z'] == u'z';
  if (!asciiBased) return;
  const auto set = [this](unsigned char b, char16_t ch) {
    toUnicode_[b] = ch;
    defined_[b] = true;
    fromUnicode_[ch] = b;
  };
  if (toUnicode_[0x1A] == 0x1C && toUnicode_[0x1C] == 0x7F && toUnicode_[0x7F] == 0x1A) {
    for (unsigned char b : {0x1A, 0x1C, 0x7F}) set(b, b);
  }
  for (int b = 0x80; b < 0xA0; ++b) {
    if (!defined_[b]) set(static_cast<unsigned char>(b), static_cast<char16_t>(b));
  }
  for (const auto& o : kWindowsOverrides) {
    if (o.cp == cp) set(o.byte, o.ch);
  }
  allDefined_ = std::all_of(defined_.begin(), defined_.end(), [](bool d) { return d; });
}

IcuConverter Codec::OpenIcu() const { return OpenConverter(icuName_); }

void Codec::ReadByteTable(const char16_t* high, UConverter* icu) {
  if (icu != nullptr) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(icu, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      UChar out[4];
      status = U_ZERO_ERROR;
      ucnv_reset(icu);
      const int32_t n = ucnv_toUChars(icu, out, 4, &byte, 1, &status);
      if (U_SUCCESS(status) && n == 1) {
        toUnicode_[b] = out[0];
        defined_[b] = true;
      } else {
        toUnicode_[b] = kReplacement;
        defined_[b] = false;
        allDefined_ = false;
      }
    }
  } else {
    for (int b = 0; b < 128; ++b) toUnicode_[b] = static_cast<char16_t>(b);
    for (int b = 128; b < 256; ++b) toUnicode_[b] = high[b - 128];
    defined_.fill(true);
  }
}

void Codec::TakeBestFitFromIcu(UConverter* icu) {
  // One pass over the whole BMP (surrogates aside) picks up ICU's best-fit choices.
  std::u16string all;
  all.reserve(0x10000);
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c < 0xD800 || c > 0xDFFF) all.push_back(static_cast<char16_t>(c));
  }
  ucnv_reset(icu);
  PrepareForEncoding(icu);
  // ICU writes nothing at all for some default-ignorable characters, so each output
  // byte is matched to its character through the offsets.
  std::string bytes(all.size() + 16, '\0');
  std::vector<int32_t> offsets(bytes.size(), -1);
  char* target = bytes.data();
  const UChar* source = reinterpret_cast<const UChar*>(all.data());
  UErrorCode status = U_ZERO_ERROR;
  ucnv_fromUnicode(icu, &target, bytes.data() + bytes.size(), &source, source + all.size(),
                   offsets.data(), true, &status);
  if (U_SUCCESS(status)) {
    const std::size_t n = static_cast<std::size_t>(target - bytes.data());
    for (std::size_t i = 0; i < n; ++i) {
      if (offsets[i] >= 0) {
        fromUnicode_[all[static_cast<std::size_t>(offsets[i])]] =
            static_cast<unsigned char>(bytes[i]);
      }
    }
  }
}

// A letter with marks that the code page lacks is written as its bare letter when the
// code page has that (ř as r in 1252), as Windows does; everything else stays "?".
void Codec::FallBackToBareLetters() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_SUCCESS(status)) {
    for (char32_t c = 0x80; c < 0x10000; ++c) {
      if (fromUnicode_[c] != static_cast<unsigned char>(kSubstitute) ||
          (c >= 0xD800 && c <= 0xDFFF)) {
        continue;
      }
      icu::UnicodeString decomposition;
      if (!nfd->getDecomposition(static_cast<UChar32>(c), decomposition)) continue;
      const UChar base = decomposition.charAt(0);
      if (fromUnicode_[base] != static_cast<unsigned char>(kSubstitute)) {
        fromUnicode_[c] = fromUnicode_[base];
      }
    }
  }
}

void Codec::BuildSingleByte(const char16_t* high, UConverter* icu) {
  ReadByteTable(high, icu);
  fromUnicode_.assign(0x10000, static_cast<unsigned char>(kSubstitute));
  if (icu != nullptr) TakeBestFitFromIcu(icu);
  // Every defined byte comes back as itself, whatever the best-fit pass chose.
  for (int b = 255; b >= 0; --b) {
    if (defined_[b]) fromUnicode_[toUnicode_[b]] = static_cast<unsigned char>(b);
  }
  FallBackToBareLetters();
  fromUnicode_[kReplacement] = static_cast<unsigned char>(kSubstitute);
  for (int b = 0; b < 256; ++b) {
    if (defined_[b] && toUnicode_[b] == kReplacement) {
      fromUnicode_[kReplacement] = static_cast<unsigned char>(b);
    }
  }
}

std::optional<std::u16string> Codec::Decode(std::string_view bytes, bool strict) const {
  switch (kind_) {
    case Kind::kUtf8:
      if (strict) return FromUtf8Strict(bytes);
      return FromUtf8(bytes);
    case Kind::kSingleByte: {
      std::u16string out = AllocateText(bytes.size());
      const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
      for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = toUnicode_[s[i]];
      if (strict && !allDefined_) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          if (!defined_[s[i]]) return std::nullopt;
        }
      }
      return out;
    }
    case Kind::kIcu:
      break;
  }
  IcuConverter cnv = OpenIcu();
  if (!cnv) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  if (strict) {
    ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  } else {
    // With "?" as the substitute, ICU writes U+FFFD for a broken sequence (with its
    // default 0x1A it would write the control U+001A instead).
    PrepareForEncoding(cnv.get());
  }
  // In pieces, so that no length has to fit ICU's 32-bit counts.
  std::u16string out;
  out.reserve(bytes.size() + 16);
  const char* source = bytes.data();
  const char* const sourceEnd = bytes.data() + bytes.size();
  UChar buffer[16384];
  for (;;) {
    UChar* target = buffer;
    const char* pieceEnd = sourceEnd - source > (1 << 20) ? source + (1 << 20) : sourceEnd;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(cnv.get(), &target, buffer + std::size(buffer), &source, pieceEnd, nullptr,
                   pieceEnd == sourceEnd, &status);
    out.append(reinterpret_cast<const char16_t*>(buffer),
               static_cast<std::size_t>(target - buffer));
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) return std::nullopt;
    if (source == sourceEnd && pieceEnd == sourceEnd) break;
  }
  return out;
}

std::optional<std::string> Codec::Encode(std::u16string_view text) const {
  switch (kind_) {
    case Kind::kUtf8:
      return ToUtf8(text);
    case Kind::kSingleByte: {
      std::string out(text.size(), '\0');
      std::size_t k = 0;
      for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsSurrogate(c)) {
          // A character beyond the BMP is one character: one substitute for the pair, as
          // for a lone surrogate.
          std::size_t units;
          CodePointAt(text, i, units);
          i += units - 1;
          out[k++] = kSubstitute;
          continue;
        }
        out[k++] = static_cast<char>(fromUnicode_[c]);
      }
      out.resize(k);
      return out;
    }
    case Kind::kIcu:
      break;
  }
  IcuConverter cnv = OpenIcu();
  if (!cnv) return std::nullopt;
  PrepareForEncoding(cnv.get());
  std::string out;
  out.reserve(text.size() + 16);
  const auto* source = reinterpret_cast<const UChar*>(text.data());
  const auto* const sourceEnd = source + text.size();
  char buffer[32768];
  for (;;) {
    char* target = buffer;
    const UChar* pieceEnd = sourceEnd - source > (1 << 20) ? source + (1 << 20) : sourceEnd;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(cnv.get(), &target, buffer + sizeof buffer, &source, pieceEnd, nullptr,
                     pieceEnd == sourceEnd, &status);
    out.append(buffer, static_cast<std::size_t>(target - buffer));
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) return std::nullopt;
    if (source == sourceEnd && pieceEnd == sourceEnd) break;
  }
  return out;
}

bool Codec::Representable(std::u16string_view text) const {
  switch (kind_) {
    case Kind::kUtf8:
      // Only a lone surrogate has no UTF-8 form.
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsSurrogate(text[i])) continue;
        std::size_t units;
        CodePointAt(text, i, units);
        if (units == 1) return false;
        ++i;
      }
      return true;
    case Kind::kSingleByte:
      for (char16_t c : text) {
        if (c < 0x80 && toUnicode_[c] == c) continue;
        if (IsSurrogate(c)) return false;
        const unsigned char b = fromUnicode_[c];
        if (!defined_[b] || toUnicode_[b] != c) return false;
      }
      return true;
    case Kind::kIcu:
      break;
  }
  const std::optional<std::string> bytes = Encode(text);
  if (!bytes) return false;
  const std::optional<std::u16string> back = Decode(*bytes, true);
  return back && *back == text;
}

// ---------------------------------------------------------------------------------------
// The cache of converters: built on first use, kept for the run (they do not depend on
// the settings). A number without a converter is remembered too.

const Codec* CodecFor(CodePage cp) {
  static std::mutex mutex;
  static std::unordered_map<CodePage, std::unique_ptr<Codec>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(cp);
  if (it == cache.end()) it = cache.emplace(cp, Codec::Make(cp)).first;
  return it->second.get();
}

CodePage Resolve(CodePage cp) {
  switch (cp) {
    case kCpAnsi:
      return CurrentSettings().ansiCodePage;
    case kCpOem:
      return CurrentSettings().oemCodePage;
    case kCpMac:
      return MacCodePage();
    default:
      return cp;
  }
}

// Byte-for-byte tables between the OEM and ANSI code pages of the settings in force.
struct OemAnsiTables {
  std::uint64_t generation = 0;
  std::array<unsigned char, 256> oemToAnsi{};
  std::array<unsigned char, 256> ansiToOem{};
};

std::array<unsigned char, 256> ByteTable(CodePage from, CodePage to) {
  std::array<unsigned char, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = static_cast<unsigned char>(b);
  const Codec* source = CodecFor(from);
  const Codec* target = CodecFor(to);
  if (from == to || source == nullptr || target == nullptr) return table;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const auto text = source->Decode(std::string_view(&byte, 1), true);
    // A lead byte of a double-byte code page means nothing alone: it stays as it is.
    if (!text || text->size() != 1) continue;
    const std::optional<std::string> encoded = target->Encode(*text);
    if (!encoded) continue;
    const std::string& bytes = *encoded;
    // A double-byte code page on either side cannot map one byte to one byte: such a
    // byte becomes the substitute rather than shifting the rest.
    table[b] = bytes.size() == 1 ? static_cast<unsigned char>(bytes[0])
                                 : static_cast<unsigned char>(kSubstitute);
  }
  return table;
}

const OemAnsiTables& CurrentOemAnsiTables() {
  static OemAnsiTables tables;
  const std::uint64_t generation = detail::SettingsGeneration();
  if (tables.generation != generation) {
    const TLocaleSettings& s = CurrentSettings();
    tables.oemToAnsi = ByteTable(s.oemCodePage, s.ansiCodePage);
    tables.ansiToOem = ByteTable(s.ansiCodePage, s.oemCodePage);
    tables.generation = generation;
  }
  return tables;
}

void MapBytes(std::string& bytes, const std::array<unsigned char, 256>& table) {
  for (char& c : bytes) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
}

}  // namespace

CodePage AnsiCodePage() { return CurrentSettings().ansiCodePage; }

CodePage OemCodePage() { return CurrentSettings().oemCodePage; }

CodePage MacCodePage() {
  // The Mac code page that Windows pairs with each ANSI code page.
  switch (CurrentSettings().ansiCodePage) {
    case 1250:
      return 10029;
    case 1251:
      return 10007;
    case 1253:
      return 10006;
    case 1254:
      return 10081;
    case 1255:
      return 10005;
    case 1256:
      return 10004;
    case 874:
      return 10021;
    case 932:
      return 10001;
    case 936:
      return 10008;
    case 949:
      return 10003;
    case 950:
      return 10002;
    default:
      return 10000;
  }
}

bool CanConvert(CodePage cp) { return CodecFor(Resolve(cp)) != nullptr; }

std::optional<std::u16string> DecodeStrict(CodePage cp, std::string_view bytes) {
  const Codec* codec = CodecFor(Resolve(cp));
  if (codec == nullptr) return std::nullopt;
  return codec->Decode(bytes, true);
}

std::optional<std::u16string> Decode(CodePage cp, std::string_view bytes) {
  const Codec* codec = CodecFor(Resolve(cp));
  if (codec == nullptr) return std::nullopt;
  return codec->Decode(bytes, false);
}

std::optional<std::string> Encode(CodePage cp, std::u16string_view text) {
  const Codec* codec = CodecFor(Resolve(cp));
  if (codec == nullptr) return std::nullopt;
  return codec->Encode(text);
}

bool Representable(CodePage cp, std::u16string_view text) {
  const Codec* codec = CodecFor(Resolve(cp));
  return codec != nullptr && codec->Representable(text);
}

void OemToAnsi(std::string& bytes) { MapBytes(bytes, CurrentOemAnsiTables().oemToAnsi); }

void AnsiToOem(std::string& bytes) { MapBytes(bytes, CurrentOemAnsiTables().ansiToOem); }

}  // namespace zd::platform
