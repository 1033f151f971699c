#pragma once
// File helpers shared by the readers and the document.

#include <string>
#include <string_view>

namespace zd::platform {

// True when the path names an existing file; a directory does not count.
bool FileExists(std::u16string_view path);

// The directory holding the running executable, with a trailing separator.
std::u16string ExecutableDirectory();

}  // namespace zd::platform
