#include "workbook/CompoundFile.h"

#include <algorithm>
#include <string>

#include "platform/byteorder.h"

namespace zd {

namespace {

constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kSectorShift = 0x1E;      // uint16: sector size is 1 << shift
constexpr std::size_t kMiniSectorShift = 0x20;  // uint16
constexpr std::size_t kDirectoryStart = 0x30;   // uint32: first sector of the directory
constexpr std::size_t kMiniCutoff = 0x38;       // uint32: smaller streams live in mini sectors
constexpr std::size_t kMiniFatStart = 0x3C;     // uint32
constexpr std::size_t kDifatStart = 0x44;       // uint32: first sector of the FAT sector list
constexpr std::size_t kDifatCount = 0x48;       // uint32
constexpr std::size_t kDifatInHeader = 0x4C;    // 109 uint32: the first FAT sectors
constexpr std::size_t kDifatHeaderEntries = 109;
constexpr unsigned kMinSectorShift = 7;
constexpr unsigned kMaxSectorShift = 16;
constexpr unsigned kMinMiniSectorShift = 3;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;

constexpr std::size_t kEntrySize = 128;         // one directory entry
constexpr std::size_t kEntryNameLength = 0x40;  // uint16: bytes of the name with its final 0
constexpr std::size_t kEntryType = 0x42;        // uint8
constexpr std::size_t kEntryStart = 0x74;       // uint32: first sector
constexpr std::size_t kEntryStreamSize = 0x78;  // uint32: stream size (low half)
constexpr std::uint8_t kStreamEntry = 2;
constexpr std::uint8_t kRootEntry = 5;

constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

[[noreturn]] void Damaged(const std::string& why) { throw ECompoundFileDamaged(why); }

void PastEnd() { Damaged("a field past the end of its block"); }

std::uint16_t Load16(std::string_view bytes, std::size_t at) {
  return platform::le::Load16(bytes, at, PastEnd);
}
std::uint32_t Load32(std::string_view bytes, std::size_t at) {
  return platform::le::Load32(bytes, at, PastEnd);
}
std::uint8_t Load8(std::string_view bytes, std::size_t at) {
  return platform::le::Load8(bytes, at, PastEnd);
}

// Follows a chain of sectors until `limit` bytes are read or the chain ends. A chain can
// visit each sector at most once, so one longer than its table, or than the sectors
// there are, is a loop. Memory grows with the sectors read, never with a count from the
// file.
template <typename SectorOf>
std::string Chain(const std::vector<std::uint32_t>& table, std::uint32_t start, SectorOf sectorOf,
                  std::size_t limit, std::size_t sectors) {
  std::string out;
  std::size_t steps = 0;
  // Any mark that is no sector (the end of the chain, or a free sector some writers leave
  // there, as for an empty stream) ends it; a stream that needed more is caught by its
  // size.
  for (std::uint32_t s = start; s <= kMaxRegularSector && out.size() < limit;) {
    if (s >= table.size()) Damaged("sector " + std::to_string(s) + " outside its table");
    if (++steps > table.size() || steps > sectors) Damaged("a chain of sectors that loops");
    out.append(sectorOf(s));
    s = table[s];
  }
  return out;
}

bool NameIs(std::string_view entry, std::string_view name) {
  // The length counts the final zero; some writers leave it out.
  const std::size_t bytes = Load16(entry, kEntryNameLength);
  if (bytes != 2 * (name.size() + 1) && bytes != 2 * name.size()) return false;
  const auto upper = [](unsigned x) { return x >= 'a' && x <= 'z' ? x - ('a' - 'A') : x; };
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (upper(Load16(entry, 2 * i)) != upper(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

TCompoundFile::TCompoundFile(std::string_view file) : file_(file) {
  if (file_.size() < kHeaderSize) {
    Damaged("the file is cut short: " + std::to_string(file_.size()) +
            " bytes, less than its header");
  }
  const unsigned shift = Load16(file_, kSectorShift);
  const unsigned miniShift = Load16(file_, kMiniSectorShift);
  if (shift < kMinSectorShift || shift > kMaxSectorShift || miniShift < kMinMiniSectorShift ||
      miniShift >= shift) {
    Damaged("sector sizes 2^" + std::to_string(shift) + " and 2^" + std::to_string(miniShift));
  }
  sectorSize_ = std::size_t{1} << shift;
  miniSectorSize_ = std::size_t{1} << miniShift;
  const std::size_t sectors = SectorCount();

  std::vector<std::uint32_t> fatSectors;
  for (std::size_t i = 0; i < kDifatHeaderEntries; ++i) {
    const std::uint32_t s = Load32(file_, kDifatInHeader + 4 * i);
    if (s <= kMaxRegularSector) fatSectors.push_back(s);
  }
  // The rest of the FAT sector list is a chain of its own. Its length in the header is
  // only a claim: the walk ends after as many steps as the file has sectors, so a list
  // that points back at itself stops at once instead of after four billion rounds.
  std::uint32_t difat = Load32(file_, kDifatStart);
  const std::size_t perSector = sectorSize_ / 4 - 1;
  const std::uint32_t difatCount = Load32(file_, kDifatCount);
  std::size_t steps = 0;
  for (std::uint32_t left = difatCount; left > 0 && difat <= kMaxRegularSector; --left) {
    if (++steps > sectors) Damaged("a list of table sectors that loops");
    const std::string_view sector = Sector(difat);
    for (std::size_t i = 0; i < perSector; ++i) {
      const std::uint32_t s = Load32(sector, 4 * i);
      if (s <= kMaxRegularSector) fatSectors.push_back(s);
    }
    if (fatSectors.size() > sectors) Damaged("more table sectors than the file has");
    difat = Load32(sector, 4 * perSector);
  }
  if (fatSectors.size() > sectors) Damaged("more table sectors than the file has");
  fat_.reserve(fatSectors.size() * (sectorSize_ / 4));
  for (const std::uint32_t s : fatSectors) {
    // A table sector past the end (a file cut short) leaves its sectors unknown: free, so
    // that only a stream that runs through them fails, as cut short.
    if (!HasSector(s)) {
      fat_.insert(fat_.end(), sectorSize_ / 4, kFreeSector);
      continue;
    }
    const std::string_view sector = Sector(s);
    for (std::size_t i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(Load32(sector, 4 * i));
  }
}

std::optional<std::string_view> TCompoundFile::Stream(std::string_view name,
                                                      std::string& storage) const {
  const auto sector = [this](std::uint32_t s) { return Sector(s); };
  const std::size_t sectors = SectorCount();
  const std::string directory =
      Chain(fat_, Load32(file_, kDirectoryStart), sector, kWhole, sectors);
  std::optional<std::string> miniStream;
  for (std::size_t at = 0; at + kEntrySize <= directory.size(); at += kEntrySize) {
    const std::string_view entry = std::string_view(directory).substr(at, kEntrySize);
    const std::uint8_t type = Load8(entry, kEntryType);
    // A root without a mini stream may start at a free sector or at the end mark.
    if (type == kRootEntry && !miniStream) {
      miniStream = Chain(fat_, Load32(entry, kEntryStart), sector, kWhole, sectors);
    }
    if (type != kStreamEntry || !NameIs(entry, name)) continue;
    const std::uint32_t start = Load32(entry, kEntryStart);
    const std::size_t size = Load32(entry, kEntryStreamSize);
    // A stream cannot be larger than the file that holds it: the size is checked before
    // anything is sized by it.
    if (size > file_.size()) {
      Damaged("a stream of " + std::to_string(size) + " bytes in a file of " +
              std::to_string(file_.size()));
    }
    std::string data;
    if (size < Load32(file_, kMiniCutoff)) {
      if (!miniStream || size > miniStream->size()) {
        Damaged("a small stream of " + std::to_string(size) + " bytes past its mini stream");
      }
      const std::string miniFatBytes =
          Chain(fat_, Load32(file_, kMiniFatStart), sector, kWhole, sectors);
      std::vector<std::uint32_t> miniFat(miniFatBytes.size() / 4);
      for (std::size_t i = 0; i < miniFat.size(); ++i) miniFat[i] = Load32(miniFatBytes, 4 * i);
      const std::string& mini = *miniStream;
      data = Chain(
          miniFat, start,
          [&](std::uint32_t s) {
            const std::size_t offset = std::size_t{s} * miniSectorSize_;
            if (offset >= mini.size() || mini.size() - offset < miniSectorSize_) {
              Damaged("mini sector " + std::to_string(s) + " past the mini stream");
            }
            return std::string_view(mini).substr(offset, miniSectorSize_);
          },
          size, mini.size() / miniSectorSize_);
    } else if (const auto whole = Contiguous(start, size)) {
      return whole;
    } else {
      data = Chain(fat_, start, sector, size, sectors);
    }
    if (data.size() < size) {
      Damaged("a stream of " + std::to_string(size) + " bytes whose sectors hold " +
              std::to_string(data.size()));
    }
    data.resize(size);
    storage = std::move(data);
    return std::string_view(storage);
  }
  return std::nullopt;
}

bool TCompoundFile::HasSector(std::uint32_t sector) const noexcept {
  const std::size_t offset = (std::size_t{sector} + 1) * sectorSize_;
  return offset < file_.size() && file_.size() - offset >= sectorSize_;
}

std::string_view TCompoundFile::Sector(std::uint32_t sector) const {
  if (!HasSector(sector)) {
    Damaged("the file is cut short: sector " + std::to_string(sector) + " lies past its end (" +
            std::to_string(file_.size()) + " bytes)");
  }
  return file_.substr((std::size_t{sector} + 1) * sectorSize_, sectorSize_);
}

// The stream's bytes in the file when its chain runs through consecutive sectors.
std::optional<std::string_view> TCompoundFile::Contiguous(std::uint32_t start,
                                                          std::size_t size) const {
  const std::size_t count = (size + sectorSize_ - 1) / sectorSize_;
  const std::size_t offset = (std::size_t{start} + 1) * sectorSize_;
  if (count == 0 || offset > file_.size() || file_.size() - offset < size) return std::nullopt;
  std::uint32_t s = start;
  for (std::size_t i = 0; i + 1 < count; ++i, ++s) {
    if (s >= fat_.size() || fat_[s] != s + 1) return std::nullopt;
  }
  return file_.substr(offset, size);
}

}  // namespace zd
