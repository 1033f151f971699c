#include "support/TempDir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/utf.h"

namespace zd::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp gives each folder a new name, so tests running at the same time in several
  // processes never share one.
  std::string pattern = (fs::temp_directory_path() / "zdvojky-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a folder from " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // A test may have taken the folder's own rights away.
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

fs::path TempDir::Write(std::string_view name, std::string_view bytes) const {
  const fs::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::string TempDir::Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::u16string TempDir::U16(const fs::path& path) { return platform::FromPath(path); }

}  // namespace zd::test
