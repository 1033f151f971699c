#pragma once
// Removing the quotes that enclose a delimited field.

#include <cstddef>
#include <string>
#include <string_view>

namespace zd {

// A text that starts with the quote character loses it and everything from its closing
// quote on; a doubled quote inside stands for one quote character. Without a closing
// quote the result runs to the end. A text that does not start with the quote character
// is returned unchanged.
std::u16string DequoteStr(std::u16string_view text, char16_t quote);

// DequoteStr into `dest`, which may be `text` itself (the result is never longer than the
// text and is written front to back). Returns the length of the result.
std::size_t DequoteTo(const char16_t* text, std::size_t size, char16_t quote, char16_t* dest);

}  // namespace zd
