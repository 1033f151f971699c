#pragma once
// The separator texts of the window's list, as reading and writing text tables use them.

#include <string>
#include <string_view>

namespace zd {

// The separator list's item for TAB, which the list cannot show as itself.
inline constexpr std::u16string_view kTabSeparatorName = u"Tabulátor";

// The separator text as reading and writing use it: the TAB item stands for a TAB.
std::u16string_view SeparatorTextOf(std::u16string_view separatorText);

// The character reading splits at: the first of the separator text, ";" when it is empty.
char16_t SeparatorCharOf(std::u16string_view separatorText);

// The quote character reading honours: the first of the quote text once spaces and control
// characters around it are gone (typing slips, not quotes); 0 for none, quoting off.
char16_t QuoteCharOf(std::u16string_view quoteText);

}  // namespace zd
