#pragma once
// What the package fuzz targets share besides the archive of their parts
// (test::ZipBytes, stored so that the input reaches the XML as it is): a read of every
// sheet as the import reads it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FuzzFile.h"
#include "ReadWorkbook.h"
#include "support/ZipBytes.h"
#include "workbook/ZipWorkbook.h"

namespace zd::fuzz {

// Opens the file as a package and reads every sheet.
inline void ReadEverySheet(const std::u16string& file) {
  ReadWorkbook([&] { return zd::OpenZipWorkbook(file); });
}

}  // namespace zd::fuzz
