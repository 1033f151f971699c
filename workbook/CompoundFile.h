#pragma once
// The compound document: the small file system of sectors chained by a table in which
// Office 97-2003 files keep their streams. Read only, from bytes in memory, with every
// offset, count and chain checked against the bytes there are.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// What makes the container unreadable: a sector outside the file (the file cut short), a
// chain that loops or points outside its table, a stream larger than the file can hold.
// What is only unusual (a free sector where a chain should end, an empty mini stream
// without a sector) is read.
class ECompoundFileDamaged : public std::runtime_error {
 public:
  explicit ECompoundFileDamaged(const std::string& why)
      : std::runtime_error("compound document damaged: " + why) {}
};

class TCompoundFile {
 public:
  // Reads the header and the sector table; throws ECompoundFileDamaged.
  explicit TCompoundFile(std::string_view file);

  // The first stream named `name` (ASCII, any letter case), or nullopt. The bytes lie in
  // the file when its sectors follow one another there, as they mostly do, else in
  // `storage`. Throws ECompoundFileDamaged.
  std::optional<std::string_view> Stream(std::string_view name, std::string& storage) const;

 private:
  bool HasSector(std::uint32_t sector) const noexcept;
  std::string_view Sector(std::uint32_t sector) const;
  std::optional<std::string_view> Contiguous(std::uint32_t start, std::size_t size) const;
  std::size_t SectorCount() const noexcept { return file_.size() / sectorSize_; }

  std::string_view file_;
  std::size_t sectorSize_ = 512;
  std::size_t miniSectorSize_ = 64;
  std::vector<std::uint32_t> fat_;
};

}  // namespace zd
