// The package readers (.xlsx, .ods) on arbitrary file bytes: the zip container and
// whatever parts survive in it.

#include <cstddef>
#include <cstdint>

#include "ZipFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zd::fuzz::ReadEverySheet(zd::fuzz::WriteInput("input.xlsx", zd::fuzz::Bytes(data, size)));
  return 0;
}
