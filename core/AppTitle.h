#pragma once

namespace zd {

// The program's name: the title of the window and of every message box, and what the
// title shows after a file's name.
inline constexpr char16_t kAppTitle[] = u"Zdvojky";

}  // namespace zd
