#include "platform/files.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/utf.h"

namespace zd::platform {

bool FileExists(std::u16string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(ToPath(path), ec);
}

std::u16string ExecutableDirectory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return u"./";
  std::u16string dir = FromPath(exe.parent_path());
  if (dir.empty() || dir.back() != u'/') dir.push_back(u'/');
  return dir;
}

}  // namespace zd::platform
