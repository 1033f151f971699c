#pragma once
// The separator texts of the window's list, as reading and writing text tables use them.

#include <string>
#include <string_view>

namespace zd {

// The separator list's item for TAB, which the list cannot show as itself.
inline constexpr std::u16string_view kTabSeparatorName = u"Tabulátor";

// The separator text as reading and writing use it: the TAB item stands for a TAB.
std::u16string_view SeparatorTextOf(std::u16string_view separatorText);

}  // namespace zd
