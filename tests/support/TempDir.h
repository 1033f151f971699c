#pragma once
// A fresh folder under the system's temporary folder for one test, removed with
// everything in it when the test is done.

#include <filesystem>
#include <string>
#include <string_view>

namespace zd::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path File(std::string_view name) const { return path_ / name; }
  // Writes the bytes to the named file of the folder, replacing it; returns its path.
  std::filesystem::path Write(std::string_view name, std::string_view bytes) const;

  static std::string Read(const std::filesystem::path& path);
  // The path as the readers and the document take it.
  static std::u16string U16(const std::filesystem::path& path);

 private:
  std::filesystem::path path_;
};

}  // namespace zd::test
