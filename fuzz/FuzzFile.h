#pragma once
// Readers that take a file name get each input through one file of a temporary folder of
// this process (the tests' own kind), rewritten for every input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/TempDir.h"

namespace zd::fuzz {

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Writes the input to the file of that name and gives its path as the importers take it.
inline std::u16string WriteInput(std::string_view name, std::string_view bytes) {
  static const test::TempDir dir;
  return test::TempDir::U16(dir.Write(name, bytes));
}

}  // namespace zd::fuzz
