/*
 * TableBuilder builds a DBF file image in memory. Fields are given to the constructor, and options
 * and records are added by chained calls. Bytes then lays out, in order, the header, one
 * descriptor per field, the 0x0D terminator, any trailer bytes, the records and a closing 0x1A.
 * The version byte chooses between the 32-byte header with 32-byte descriptors and the 68-byte
 * header with 48-byte descriptors. Le32, Be32 and Bytes make raw byte strings for patching images.
 * ReadRows, OpenPath and OpenFailure read a written file back through TDbf.
 */
#pragma once
// Byte-built tables and memo files for the DBF tests, and a temporary folder to put
// them in.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace zd::dbf::testing {

// One column descriptor for TableBuilder. In the 32-byte layout a width above 255 is written over
// two bytes and takes the place of decimals.
struct Field {
  Field(std::string name, char type, int width, int decimals = 0, std::uint8_t flags = 0)
      : name(std::move(name)), type(type), width(width), decimals(decimals), flags(flags) {}

  std::string name;
  char type;
  int width;
  int decimals;
  std::uint8_t flags;  // FoxPro descriptor byte 18
};

class TableBuilder {
 public:
  explicit TableBuilder(std::vector<Field> fields) : fields_(std::move(fields)) {}
  TableBuilder& Version(std::uint8_t v) {
    version_ = v;
    return *this;
  }
  TableBuilder& LangId(std::uint8_t id) {
    langId_ = id;
    return *this;
  }
  TableBuilder& DriverName(std::string name) {
    driverName_ = std::move(name);
    return *this;
  }
  // Extra bytes after the 0x0D terminator, counted in the header length (Visual FoxPro
  // keeps 263 there).
  TableBuilder& Trailer(std::size_t n) {
    trailer_ = n;
    return *this;
  }
  // A record from its values, each padded with blanks to its field's width (or cut).
  TableBuilder& Record(const std::vector<std::string>& values, char flag = ' ') {
    // The record begins with its flag byte. The tests use ' ' for a live record and '*' for a
    // deleted one, but any byte can be passed.
    std::string r(1, flag);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      // A missing value becomes all blanks, and values beyond the field count are ignored, so
      // every record is exactly RecordLength bytes.
      std::string v = i < values.size() ? values[i] : std::string();
      v.resize(static_cast<std::size_t>(fields_[i].width), ' ');
      r += v;
    }
    records_.push_back(r);
    return *this;
  }
  // The dBase VII layout is chosen when the low three bits equal 4. For example, 0x04 and 0x8C
  // (0x8C & 7 = 4) both select it, and 0x03 does not.
  bool Vii() const { return (version_ & 7) == 4; }
  int RecordLength() const {
    int n = 1;
    for (const auto& f : fields_) n += f.width;
    return n;
  }
  int HeaderLength() const {
    // Two fields in the old layout with no trailer give 32 + 2*32 + 1 = 97. Two dBase VII fields
    // with Trailer(64) give 68 + 2*48 + 1 + 64 = 229.
    const int fixed = Vii() ? 68 : 32, size = Vii() ? 48 : 32;
    return fixed + size * static_cast<int>(fields_.size()) + 1 + static_cast<int>(trailer_);
  }

  std::string Bytes() const {
    std::string b(static_cast<std::size_t>(HeaderLength()), '\0');
    b[0] = static_cast<char>(version_);
    b[1] = 124, b[2] = 1, b[3] = 2;
    // The counts are taken from what was added. A test that needs a stale header value must patch
    // the image after Bytes returns.
    Put32(b, 4, static_cast<std::uint32_t>(records_.size()));
    Put16(b, 8, static_cast<std::uint16_t>(HeaderLength()));
    Put16(b, 10, static_cast<std::uint16_t>(RecordLength()));
    b[29] = static_cast<char>(langId_);
    // The driver name is written only in the dBase VII layout, at offset 32, cut to 32 bytes. The
    // rest stays zero because the header string starts zero-filled.
    if (Vii())
      b.replace(32, std::min<std::size_t>(driverName_.size(), 32), driverName_.substr(0, 32));
    std::size_t at = Vii() ? 68 : 32;
    for (const auto& f : fields_) {
      if (Vii()) {
        // In this layout flags are not written, and only the low byte of the width is kept.
        b.replace(at, std::min<std::size_t>(f.name.size(), 32), f.name.substr(0, 32));
        b[at + 32] = f.type;
        b[at + 33] = static_cast<char>(f.width);
        b[at + 34] = static_cast<char>(f.decimals);
        at += 48;
      } else {
        // Names are cut to 11 bytes, and shorter names are left zero-padded.
        b.replace(at, std::min<std::size_t>(f.name.size(), 11), f.name.substr(0, 11));
        b[at + 11] = f.type;
        // Width 300 (0x12C) puts 0x2C at byte 16 and 0x01 at byte 17, so decimals are lost for
        // such a field.
        const bool wide = f.width > 255;
        b[at + 16] = static_cast<char>(f.width & 0xFF);
        b[at + 17] = static_cast<char>(wide ? f.width >> 8 : f.decimals);
        b[at + 18] = static_cast<char>(f.flags);
        at += 32;
      }
    }
    // After the loop, at points just past the last descriptor. Trailer bytes follow the 0x0D and
    // stay zero.
    b[at] = 0x0D;
    for (const auto& r : records_) b += r;
    // Tests that need a file without an end marker remove this last byte with pop_back.
    b += '\x1A';
    return b;
  }

  // Both helpers write little-endian over existing bytes, so the string must already be long
  // enough at that position.
  static void Put16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF), b[at + 1] = static_cast<char>(v >> 8);
  }
  static void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
  }

 private:
  std::vector<Field> fields_;
  std::uint8_t version_ = 0x03;
  std::uint8_t langId_ = 0;
  std::string driverName_;
  std::size_t trailer_ = 0;
  std::vector<std::string> records_;
};

inline std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  TableBuilder::Put32(s, 0, v);
  return s;
}
// Writes the high byte first, the reverse of Le32.
inline std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
          static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
// Each int is cast to char, so values from 0x80 to 0xFF keep their low byte.
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

using TempDir = test::TempDir;

}  // namespace zd::dbf::testing

#include "dbf/dbf.h"
#include "platform/utf.h"

namespace zd::dbf::testing {

using Rows = std::vector<std::vector<std::u16string>>;

// Every live record's texts, read through TDbf.
inline Rows ReadRows(TDbf& table) {
  // One row per record the cursor visits from First until Eof, holding the text of every field in
  // order.
  Rows rows;
  for (table.First(); !table.Eof(); table.Next()) {
    auto& row = rows.emplace_back();
    for (int j = 0; j < table.FieldCount(); ++j) row.push_back(table.FieldText(j));
  }
  return rows;
}

inline void OpenPath(TDbf& table, const std::filesystem::path& p) {
  table.SetTableName(platform::FromPath(p));
  table.Open();
}

// The message of the failure that opening the file gives, empty when it opens.
inline std::string OpenFailure(const std::filesystem::path& p) {
  // A fresh table is used each time, and any std::exception thrown while opening is turned into
  // its message.
  TDbf table;
  try {
    OpenPath(table, p);
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace zd::dbf::testing
