#pragma once
// What the package fuzz targets share: a stored zip of the given parts written to the
// target's temporary file, and a read of every sheet as the import reads it.

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FuzzFile.h"
#include "import/ZipWorkbook.h"
#include "platform/settings.h"

namespace zd::fuzz {

inline std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  for (const auto& [name, content] : parts) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  zip_close(archive);
  std::string bytes;
  zip_stat_t st;
  if (zip_source_stat(target, &st) == 0 && zip_source_open(target) == 0) {
    bytes.resize(st.size);
    zip_source_read(target, bytes.data(), st.size);
    zip_source_close(target);
  }
  zip_source_free(target);
  return bytes;
}

// Opens the file as a package and reads every sheet; a sheet whose area is too large to
// read whole in a round has its last row and last column read.
inline void ReadEverySheet(const std::u16string& file) {
  constexpr int kMaxSheets = 16;
  constexpr long kMaxCells = 100'000;
  static zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  try {
    auto book = zd::OpenZipWorkbook(file);
    for (int n = 1; n <= book->SheetCount() && n <= kMaxSheets; ++n) {
      book->SheetName(n);
      auto sheet = book->Sheet(n);
      const int rows = sheet->LastRow();
      const int columns = sheet->LastColumn();
      const bool whole = long{rows} * columns <= kMaxCells;
      for (int r = whole ? 1 : rows; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) sheet->CellText(r, c);
      }
      if (!whole) {
        for (int r = 1; r <= rows; ++r) sheet->CellText(r, columns);
      }
    }
  } catch (const zd::ESpreadsheetError&) {
    // A refused workbook is a fine outcome; only crashes, hangs and leaks are not.
  }
}

}  // namespace zd::fuzz
