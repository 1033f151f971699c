#include "import/XlsCellResults.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/codepage.h"
#include "platform/utf.h"

namespace zd {

namespace {

// Any inconsistency in the file: the reader gives up on it quietly.
struct TMalformed {};

std::uint16_t Load16(std::string_view bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 2) throw TMalformed{};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);  // little-endian
}

std::uint32_t Load32(std::string_view bytes, std::size_t at) {
  return Load16(bytes, at) | static_cast<std::uint32_t>(Load16(bytes, at + 2)) << 16;
}

std::uint8_t Load8(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) throw TMalformed{};
  return static_cast<std::uint8_t>(bytes[at]);
}

// ---- The compound document: a small file system of sectors chained by a table. ----

namespace cfb {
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
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;

constexpr std::size_t kEntrySize = 128;       // one directory entry
constexpr std::size_t kEntryNameLength = 0x40;  // uint16: bytes of the name with its final 0
constexpr std::size_t kEntryType = 0x42;      // uint8: 1 storage, 2 stream, 5 root
constexpr std::size_t kEntryStart = 0x74;     // uint32: first sector
constexpr std::size_t kEntrySize32 = 0x78;    // uint32: stream size (low half)
constexpr std::uint8_t kStream = 2;
constexpr std::uint8_t kRoot = 5;
}  // namespace cfb

class TCompoundFile {
 public:
  static constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

  explicit TCompoundFile(std::string_view file) : file_(file) {
    if (file_.size() < cfb::kHeaderSize) throw TMalformed{};
    const unsigned shift = Load16(file_, cfb::kSectorShift);
    const unsigned miniShift = Load16(file_, cfb::kMiniSectorShift);
    if (shift < 7 || shift > 16 || miniShift < 3 || miniShift >= shift) throw TMalformed{};
    sectorSize_ = std::size_t{1} << shift;
    miniSectorSize_ = std::size_t{1} << miniShift;

    std::vector<std::uint32_t> fatSectors;
    for (std::size_t i = 0; i < cfb::kDifatHeaderEntries; ++i) {
      const std::uint32_t s = Load32(file_, cfb::kDifatInHeader + 4 * i);
      if (s <= cfb::kMaxRegularSector) fatSectors.push_back(s);
    }
    std::uint32_t difat = Load32(file_, cfb::kDifatStart);
    const std::size_t perSector = sectorSize_ / 4 - 1;
    std::uint32_t difatSectors = Load32(file_, cfb::kDifatCount);
    for (; difatSectors > 0 && difat <= cfb::kMaxRegularSector; --difatSectors) {
      const std::string_view sector = Sector(difat);
      for (std::size_t i = 0; i < perSector; ++i) {
        const std::uint32_t s = Load32(sector, 4 * i);
        if (s <= cfb::kMaxRegularSector) fatSectors.push_back(s);
      }
      difat = Load32(sector, 4 * perSector);
      if (fatSectors.size() > file_.size() / sectorSize_) throw TMalformed{};
    }
    for (const std::uint32_t s : fatSectors) {
      const std::string_view sector = Sector(s);
      for (std::size_t i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(Load32(sector, 4 * i));
    }
  }

  // The first stream named `name` (ASCII, any letter case), or nullopt. The bytes lie in
  // the file when its sectors follow one another there, as they mostly do, else in
  // `storage`.
  std::optional<std::string_view> Stream(std::string_view name, std::string& storage) {
    const auto sector = [&](std::uint32_t s) { return Sector(s); };
    const std::size_t sectors = file_.size() / sectorSize_;
    const std::string directory =
        Chain(fat_, Load32(file_, cfb::kDirectoryStart), sector, kWhole, sectors);
    std::optional<std::string> miniStream;
    for (std::size_t at = 0; at + cfb::kEntrySize <= directory.size(); at += cfb::kEntrySize) {
      const std::string_view entry = std::string_view(directory).substr(at, cfb::kEntrySize);
      const std::uint8_t type = Load8(entry, cfb::kEntryType);
      if (type == cfb::kRoot && !miniStream) {
        miniStream = Chain(fat_, Load32(entry, cfb::kEntryStart), sector, kWhole, sectors);
      }
      if (type != cfb::kStream || !NameIs(entry, name)) continue;
      const std::uint32_t start = Load32(entry, cfb::kEntryStart);
      const std::uint32_t size = Load32(entry, cfb::kEntrySize32);
      std::string data;
      if (size < Load32(file_, cfb::kMiniCutoff)) {
        if (!miniStream) throw TMalformed{};
        const std::string miniFatBytes =
            Chain(fat_, Load32(file_, cfb::kMiniFatStart), sector, kWhole, sectors);
        std::vector<std::uint32_t> miniFat(miniFatBytes.size() / 4);
        for (std::size_t i = 0; i < miniFat.size(); ++i) miniFat[i] = Load32(miniFatBytes, 4 * i);
        const std::string& mini = *miniStream;
        data = Chain(
            miniFat, start,
            [&](std::uint32_t s) {
              const std::size_t offset = std::size_t{s} * miniSectorSize_;
              if (offset >= mini.size() || mini.size() - offset < miniSectorSize_) {
                throw TMalformed{};
              }
              return std::string_view(mini).substr(offset, miniSectorSize_);
            },
            size, mini.size() / miniSectorSize_);
      } else if (const auto whole = Contiguous(start, size)) {
        return whole;
      } else {
        data = Chain(fat_, start, sector, size, sectors);
      }
      if (data.size() < size) throw TMalformed{};
      data.resize(size);
      storage = std::move(data);
      return std::string_view(storage);
    }
    return std::nullopt;
  }

 private:
  std::string_view Sector(std::uint32_t sector) const {
    const std::size_t offset = (std::size_t{sector} + 1) * sectorSize_;
    if (offset >= file_.size() || file_.size() - offset < sectorSize_) throw TMalformed{};
    return file_.substr(offset, sectorSize_);
  }

  // The stream's bytes in the file when its chain runs through consecutive sectors.
  std::optional<std::string_view> Contiguous(std::uint32_t start, std::size_t size) const {
    const std::size_t count = (size + sectorSize_ - 1) / sectorSize_;
    std::uint32_t s = start;
    for (std::size_t i = 0; i + 1 < count; ++i, ++s) {
      if (s >= fat_.size() || fat_[s] != s + 1) return std::nullopt;
    }
    const std::size_t offset = (std::size_t{start} + 1) * sectorSize_;
    if (count == 0 || offset > file_.size() || file_.size() - offset < size) return std::nullopt;
    return file_.substr(offset, size);
  }

  // Follows a chain of sectors until `limit` bytes are read or the chain ends. A chain
  // longer than its table, or than the sectors there are, is a loop.
  template <typename SectorOf>
  static std::string Chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                           SectorOf sectorOf, std::size_t limit, std::size_t sectors) {
    std::string out;
    if (limit != kWhole) out.reserve(limit);
    std::size_t steps = 0;
    for (std::uint32_t s = start; s != cfb::kEndOfChain && out.size() < limit;) {
      if (s >= table.size() || ++steps > table.size() || steps > sectors) throw TMalformed{};
      out.append(sectorOf(s));
      s = table[s];
    }
    return out;
  }

  static bool NameIs(std::string_view entry, std::string_view name) {
    const std::size_t bytes = Load16(entry, cfb::kEntryNameLength);
    if (bytes != 2 * (name.size() + 1)) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const std::uint16_t c = Load16(entry, 2 * i);
      const auto upper = [](unsigned x) { return x >= 'a' && x <= 'z' ? x - 32 : x; };
      if (upper(c) != upper(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
  }

  std::string_view file_;
  std::size_t sectorSize_ = 512;
  std::size_t miniSectorSize_ = 64;
  std::vector<std::uint32_t> fat_;
};

// ---- The workbook stream: records of a 16-bit id, a 16-bit length and data. ----

namespace biff {
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kBiff8 = 0x0600;  // the version in the BOF record
constexpr std::uint8_t kWorksheet = 0;    // the sheet type in BOUNDSHEET
}  // namespace biff

struct TRecord {
  std::uint16_t id;
  std::string_view data;
};

class TRecordReader {
 public:
  TRecordReader(std::string_view stream, std::size_t at) : stream_(stream), at_(at) {}
  bool Next(TRecord& record) {
    if (at_ >= stream_.size() || stream_.size() - at_ < 4) return false;
    const std::uint16_t length = Load16(stream_, at_ + 2);
    if (stream_.size() - at_ - 4 < length) return false;
    record = {Load16(stream_, at_), stream_.substr(at_ + 4, length)};
    at_ += 4 + std::size_t{length};
    return true;
  }
  // The data of the CONTINUE records that follow, each one a part of its own.
  std::vector<std::string_view> Continues() {
    std::vector<std::string_view> parts;
    TRecord record;
    for (TRecordReader ahead = *this; ahead.Next(record) && record.id == biff::kContinue;) {
      parts.push_back(record.data);
      *this = ahead;
    }
    return parts;
  }

 private:
  std::string_view stream_;
  std::size_t at_;
};

void AppendUtf16(std::u16string& out, std::string_view bytes, bool wide, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(wide ? static_cast<char16_t>(Load16(bytes, 2 * i))
                       : static_cast<char16_t>(Load8(bytes, i)));  // Latin-1
  }
}

// A BIFF8 text of `count` characters that starts in `first` at `at` with its option byte
// and may go on in CONTINUE parts, each of which starts with an option byte of its own.
std::string Biff8Text(std::string_view first, std::size_t at, std::size_t count,
                      const std::vector<std::string_view>& continues) {
  std::u16string text;
  std::string_view part = first.substr(std::min(at, first.size()));
  std::size_t next = 0;
  while (text.size() < count) {
    const bool wide = (Load8(part, 0) & 0x01) != 0;
    const std::size_t available = (part.size() - 1) / (wide ? 2 : 1);
    const std::size_t take = std::min(available, count - text.size());
    AppendUtf16(text, part.substr(1), wide, take);
    if (text.size() == count) break;
    if (next >= continues.size()) throw TMalformed{};
    part = continues[next++];
  }
  return platform::ToUtf8(text);
}

std::string AnsiText(std::string_view bytes, platform::CodePage codePage) {
  if (auto text = platform::Decode(codePage, bytes)) return platform::ToUtf8(*text);
  std::u16string latin1;
  AppendUtf16(latin1, bytes, false, bytes.size());
  return platform::ToUtf8(latin1);
}

const char* ErrorText(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return "#ERR!";
  }
}

std::vector<TXlsCellResult> ReadResults(std::string_view file, std::string_view sheetName) {
  TCompoundFile compound(file);
  std::string storage;
  std::optional<std::string_view> stream = compound.Stream("Workbook", storage);
  if (!stream) stream = compound.Stream("Book", storage);
  if (!stream) return {};

  // The workbook globals: the version, the code page of 8-bit texts, and where each sheet
  // starts.
  TRecordReader globals(*stream, 0);
  TRecord record;
  if (!globals.Next(record) || record.id != biff::kBof) return {};
  const bool biff8 = Load16(record.data, 0) == biff::kBiff8;
  platform::CodePage codePage = 1252;
  std::optional<std::size_t> sheetStart;
  while (globals.Next(record) && record.id != biff::kEof) {
    if (record.id == biff::kCodePage) {
      codePage = Load16(record.data, 0);
      if (codePage == 0x8000) codePage = 10000;  // Macintosh Roman
    } else if (record.id == biff::kBoundSheet && Load8(record.data, 5) == biff::kWorksheet) {
      const std::size_t count = Load8(record.data, 6);
      const std::string name = biff8 ? Biff8Text(record.data, 7, count, {})
                                     : AnsiText(record.data.substr(7, count), codePage);
      if (name == sheetName) {
        if (sheetStart) return {};  // two sheets of one name: which is meant is unknown
        sheetStart = Load32(record.data, 0);
      }
    }
  }
  if (!sheetStart) return {};

  std::vector<TXlsCellResult> results;
  TRecordReader sheet(*stream, *sheetStart);
  if (!sheet.Next(record) || record.id != biff::kBof) return {};
  int depth = 1;  // charts embedded in the sheet bring substreams of their own
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t pendingText = kNone;  // the result whose text is in the next STRING record
  while (depth > 0 && sheet.Next(record)) {
    if (record.id == biff::kBof) ++depth;
    if (record.id == biff::kEof) --depth;
    if (depth != 1) continue;
    if (record.id == biff::kFormula || record.id == biff::kBoolErr) {
      pendingText = kNone;
      TXlsCellResult cell;
      cell.row = Load16(record.data, 0);
      cell.column = Load16(record.data, 2);
      std::uint8_t kind = 0, value = 0;
      if (record.id == biff::kBoolErr) {
        value = Load8(record.data, 6);
        kind = Load8(record.data, 7) ? 2 : 1;
      } else if (Load16(record.data, 12) == 0xFFFF) {
        // Not a number: the result's first byte tells what it is.
        kind = Load8(record.data, 6);
        value = Load8(record.data, 8);
        if (kind == 0) pendingText = results.size();
      } else {
        const std::string_view bytes = record.data.substr(6, 8);
        if (bytes.size() != 8) throw TMalformed{};
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
        std::memcpy(&cell.number, &bits, sizeof bits);
        cell.kind = TXlsCellResult::Kind::kNumber;
        kind = 0xFF;
      }
      switch (kind) {
        case 0xFF: break;
        case 0: cell.kind = TXlsCellResult::Kind::kText; break;  // text follows
        case 1: cell.kind = TXlsCellResult::Kind::kBoolean; cell.boolean = value != 0; break;
        case 2: cell.kind = TXlsCellResult::Kind::kText; cell.text = ErrorText(value); break;
        default: cell.kind = TXlsCellResult::Kind::kEmpty; break;
      }
      results.push_back(std::move(cell));
    } else if (record.id == biff::kString && pendingText != kNone) {
      const std::size_t count = Load16(record.data, 0);
      results[pendingText].text =
          biff8 ? Biff8Text(record.data, 2, count, sheet.Continues())
                : AnsiText(record.data.substr(2, count), codePage);
      pendingText = kNone;
    }
  }
  // Records come in row order, but nothing in the format forbids otherwise.
  std::stable_sort(results.begin(), results.end(), [](const auto& a, const auto& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return results;
}

}  // namespace

std::vector<TXlsCellResult> ReadXlsCellResults(std::string_view file,
                                               std::string_view sheetName) {
  try {
    return ReadResults(file, sheetName);
  } catch (...) {
    // A malformed file, or no memory for it: the cells stay as FreeXL gave them.
    return {};
  }
}

}  // namespace zd
