#include "platform/files.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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

TFileReplacement::TFileReplacement(std::u16string_view target) : target_(ToPath(target).string()) {
  const std::size_t slash = target_.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != sizeof random) random = std::uint64_t(::getpid());
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random));
  // The name part is cut so that the temporary name stays within the system's limit.
  temp_ = folder + "." + name.substr(0, 120) + suffix;
}

TFileReplacement::~TFileReplacement() {
  if (!committed_) ::unlink(temp_.c_str());
}

int TFileReplacement::Commit() {
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ::chmod(temp_.c_str(), st.st_mode & 07777);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return errno;
  committed_ = true;
  return 0;
}

}  // namespace zd::platform
