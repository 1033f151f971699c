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

// Any inconsistency in the container: a sector outside the file, a chain that loops or
// runs off its table, a stream larger than the file can hold.
class ECompoundFileDamaged : public std::runtime_error {
 public:
  ECompoundFileDamaged() : std::runtime_error("compound document damaged") {}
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
  std::string_view Sector(std::uint32_t sector) const;
  std::optional<std::string_view> Contiguous(std::uint32_t start, std::size_t size) const;
  std::size_t SectorCount() const noexcept { return file_.size() / sectorSize_; }

  std::string_view file_;
  std::size_t sectorSize_ = 512;
  std::size_t miniSectorSize_ = 64;
  std::vector<std::uint32_t> fat_;
};

}  // namespace zd
