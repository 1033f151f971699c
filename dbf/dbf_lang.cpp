#include "dbf/dbf_lang.h"

#include <optional>

namespace zd::dbf {

namespace {

struct TLangDriver {
  std::uint8_t id;
  CodePage codePage;
};

constexpr TLangDriver kLangDrivers[] = {
    {0x01, 437},   {0x09, 437},   {0x0B, 437},   {0x0D, 437},   {0x0F, 437},  {0x11, 437},
    {0x15, 437},   {0x18, 437},   {0x19, 437},   {0x1B, 437},   {0x5E, 437},  {0x5F, 437},
    {0x86, 437},   {0x69, 620},   {0x6A, 737},   {0x02, 850},   {0x0A, 850},  {0x0C, 850},
    {0x0E, 850},   {0x10, 850},   {0x12, 850},   {0x14, 850},   {0x16, 850},  {0x1A, 850},
    {0x1D, 850},   {0x25, 850},   {0x37, 850},   {0x60, 850},   {0x9C, 850},  {0x1F, 852},
    {0x22, 852},   {0x23, 852},   {0x64, 852},   {0x87, 852},   {0x6B, 857},  {0x88, 857},
    {0x24, 860},   {0x67, 861},   {0x85, 862},   {0x1C, 863},   {0x08, 865},  {0x17, 865},
    {0x66, 865},   {0x26, 866},   {0x65, 866},   {0x20, 867},   {0x8E, 868},  {0x50, 874},
    {0x7C, 874},   {0x68, 895},   {0x13, 932},   {0x56, 932},   {0x7B, 932},  {0x4D, 936},
    {0x7A, 936},   {0x4E, 949},   {0x79, 949},   {0x4F, 950},   {0x78, 950},  {0x9B, 1250},
    {0xC8, 1250},  {0xC9, 1251},  {0x03, 1252},  {0x57, 1252},  {0x58, 1252}, {0x59, 1252},
    {0x61, 1252},  {0x62, 1252},  {0xCB, 1253},  {0xCA, 1254},  {0x7D, 1255}, {0x7E, 1256},
    {0x04, 10000}, {0x98, 10006}, {0x96, 10007}, {0x97, 10029},
};

constexpr std::array<CodePage, 256> MakeLangTable() {
  std::array<CodePage, 256> table{};
  for (const auto& d : kLangDrivers) table[d.id] = d.codePage;
  return table;
}

constexpr std::array<CodePage, 256> kLangTable = MakeLangTable();

// The decimal number of exactly these characters, 0 when they are not all digits.
int DigitsValue(std::string_view text) noexcept {
  if (text.empty()) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

TDbfGlobals::TDbfGlobals() : defaultOpenCodePage_(platform::AnsiCodePage()) {}

TDbfGlobals& TDbfGlobals::Instance() {
  static TDbfGlobals globals;
  return globals;
}

CodePage LangIdToCodePage(std::uint8_t langId) noexcept { return kLangTable[langId]; }

CodePage CodePageFromDriverName(std::string_view name) noexcept {
  // The name is padded with zero bytes; compare only its characters.
  if (const auto zero = name.find('\0'); zero != std::string_view::npos)
    name = name.substr(0, zero);
  auto at = [&](std::size_t pos, std::size_t len) {
    return pos < name.size() ? name.substr(pos, len) : std::string_view();
  };
  if (name.starts_with("DB")) {
    if (at(2, 3) == "WIN") return 1252;
    if (at(2, 6) == "HEBREW") return 1255;
    int number = DigitsValue(at(2, 3));
    const std::string_view next = at(5, 1);
    if (!next.empty() && next[0] >= '0' && next[0] <= '9') number = number * 10 + (next[0] - '0');
    return static_cast<CodePage>(number);
  }
  if (name.starts_with("FOX")) {
    if (at(5, 3) == "WIN") return 1252;
    return static_cast<CodePage>(DigitsValue(at(5, 3)));
  }
  return 0;
}

CodePage CodePageFromCpgText(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text = text.substr(0, text.find_first_of("\r\n"));
  // Upper case, without the blanks, hyphens, underscores and dots that the spellings
  // differ by: "iso-8859-2", "ISO 8859-2" and "ISO88592" all become ISO88592.
  std::string key;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '-' || c == '_' || c == '.' || c == '\0') continue;
    key.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (key == "UTF8") return platform::kCpUtf8;
  if (key == "OEM") return platform::OemCodePage();
  if (key == "LATIN1") return 28591;
  if (key == "LATIN2") return 28592;
  if (key == "KOI8R") return 20866;
  if (key == "KOI8U") return 21866;
  std::string_view rest = key;
  bool iso = false;
  for (std::string_view prefix : {"WINDOWS", "ANSI", "OEM", "IBM", "CP", "MS", "ISO8859", "8859"}) {
    if (rest.starts_with(prefix)) {
      rest.remove_prefix(prefix.size());
      iso = prefix == "ISO8859" || prefix == "8859";
      break;
    }
  }
  const int number = DigitsValue(rest.substr(0, 6));
  if (number <= 0 || rest.size() > 5) return 0;
  // ISO 8859 parts have the Windows numbers 28591 (part 1) and on.
  const int codePage = iso ? (number <= 16 ? 28590 + number : 0) : number;
  if (codePage <= platform::kCpMac || codePage > 0xFFFF) return 0;
  return platform::CanConvert(static_cast<CodePage>(codePage)) ? static_cast<CodePage>(codePage)
                                                               : 0;
}

bool IsMultiByteCodePage(CodePage codePage) noexcept {
  switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 20932:
    case 51932:
    case 51936:
    case 51949:
    case 54936:
    case 50220:
    case 50221:
    case 50222:
    case 50225:
    case 50227:
    case 52936:
    case 65000:
    case 65001:
    case 1200:
    case 1201:
    case 12000:
    case 12001:
      return true;
    default:
      return false;
  }
}

void ConvertText(CodePage source, CodePage target, std::string& bytes) {
  const auto zero = bytes.find('\0');
  const std::size_t length = zero == std::string::npos ? bytes.size() : zero;
  const CodePage ansi = platform::AnsiCodePage();
  const CodePage oem = platform::OemCodePage();
  if (source == target || length == 0) return;
  std::string part = bytes.substr(0, length);
  if (source == oem && target == ansi) {
    platform::OemToAnsi(part);
  } else if (source == ansi && target == oem) {
    platform::AnsiToOem(part);
  } else {
    const std::optional<std::u16string> text = platform::Decode(source, part);
    if (!text) return;
    std::optional<std::string> encoded = platform::Encode(target, *text);
    if (!encoded) return;
    part = std::move(*encoded);
  }
  bytes.replace(0, length, part);
}

void TTextDecoder::Reset(CodePage codePage) {
  requested_ = codePage;
  effective_ = platform::CanConvert(codePage) ? codePage : platform::AnsiCodePage();
  singleByte_ = false;
  if (IsMultiByteCodePage(effective_) || !platform::CanConvert(effective_)) return;
  std::string all(256, '\0');
  for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
  const std::optional<std::u16string> text = platform::Decode(effective_, all);
  // One unit per byte means the code page really is single-byte; a double-byte one
  // pairs some bytes up and comes out shorter.
  if (!text || text->size() != 256) return;
  for (int b = 0; b < 256; ++b) table_[b] = (*text)[b];
  singleByte_ = true;
}

void TTextDecoder::AppendTo(std::string_view bytes, std::u16string& out) const {
  if (singleByte_) {
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    char16_t* dst = out.data() + start;
    for (unsigned char b : bytes) *dst++ = table_[b];
    return;
  }
  if (bytes.empty()) return;
  if (std::optional<std::u16string> text = platform::Decode(effective_, bytes)) {
    out += *text;
  } else {
    // No converter after all: every byte a character of its own.
    for (unsigned char b : bytes) out.push_back(b);
  }
}

}  // namespace zd::dbf
