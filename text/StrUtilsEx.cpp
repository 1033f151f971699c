#include "text/StrUtilsEx.h"

namespace zd {

std::size_t DequoteTo(const char16_t* text, std::size_t size, char16_t quote, char16_t* dest) {
  if (size == 0 || text[0] != quote) {
    if (dest != text) std::char_traits<char16_t>::move(dest, text, size);
    return size;
  }
  // Reading runs ahead of writing (the opening quote is not copied), so `dest` may be
  // `text` itself.
  std::size_t out = 0;
  for (std::size_t i = 1; i < size; ++i) {
    if (text[i] == quote) {
      if (i + 1 < size && text[i + 1] == quote) {
        dest[out++] = quote;
        ++i;
        continue;
      }
      break;  // the closing quote; what follows it is dropped
    }
    dest[out++] = text[i];
  }
  return out;
}

std::u16string DequoteStr(std::u16string_view text, char16_t quote) {
  std::u16string result(text);
  result.resize(DequoteTo(text.data(), text.size(), quote, result.data()));
  return result;
}

}  // namespace zd
