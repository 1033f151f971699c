#include "core/DocumentText.h"

namespace zd {

namespace {

// Where the file name part starts: after the last "/" or "\\", or after a drive colon
// ("C:name").
std::size_t FileNameStart(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  if (slash != std::u16string_view::npos) return slash + 1;
  if (path.size() >= 2 && path[1] == u':') return 2;
  return 0;
}

std::size_t ExtensionStart(std::u16string_view path) {
  const std::size_t start = FileNameStart(path);
  const std::size_t dot = path.find_last_of(u'.');
  return dot == std::u16string_view::npos || dot < start ? path.size() : dot;
}

}  // namespace

std::u16string DecimalText(std::size_t value) {
  char16_t digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::u16string text;
  text.reserve(n);
  while (n > 0) text.push_back(digits[--n]);
  return text;
}

std::u16string FileNamePart(std::u16string_view path) {
  return std::u16string(path.substr(FileNameStart(path)));
}

std::u16string ExtensionOf(std::u16string_view path) {
  return std::u16string(path.substr(ExtensionStart(path)));
}

std::u16string WithoutExtension(std::u16string_view path) {
  return std::u16string(path.substr(0, ExtensionStart(path)));
}

std::u16string LowerAsciiLetters(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

std::size_t RoundedPercent(std::size_t part, std::size_t whole) {
  if (whole == 0) return 0;
  const std::size_t scaled = 100 * part;
  std::size_t quotient = scaled / whole;
  const std::size_t twiceRest = 2 * (scaled % whole);
  if (twiceRest > whole || (twiceRest == whole && quotient % 2 == 1)) ++quotient;
  return quotient;
}

}  // namespace zd
