#pragma once
// Readers that take a file name get each input through one temporary file of this
// process, rewritten for every input.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/utf.h"

namespace zd::fuzz {

class TFuzzFile {
 public:
  explicit TFuzzFile(const std::string& extension) {
    dir_ = std::filesystem::temp_directory_path() / ("zdvojky-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = dir_ / ("input" + extension);
  }
  ~TFuzzFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Writes the input and gives the file's name as the importers take it.
  std::u16string Write(const std::uint8_t* data, std::size_t size) const {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return platform::FromPath(path_);
  }
  const std::filesystem::path& Directory() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
};

}  // namespace zd::fuzz
