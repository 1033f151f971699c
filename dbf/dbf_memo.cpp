#include "dbf/dbf_memo.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/ascii.h"
#include "platform/byteorder.h"
#include "platform/utf.h"

namespace zd::dbf {

namespace {

constexpr std::size_t kBlockHeaderSize = 8;  // type or marker (4), then the length (4)
constexpr std::size_t kLengthOffset = 4;
constexpr std::uint8_t kEndByte = 0x1A;

bool SameAsciiIgnoreCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (platform::AsciiLower(a[i]) != platform::AsciiLower(b[i])) return false;
  return true;
}

}  // namespace

void TMemoFile::OpenMemo(const std::filesystem::path& path, std::u16string_view displayPath) {
  OpenFile(path, displayPath);
  displayPath_ = displayPath;
  SetPagesAfterHeader(false);
  SetHeaderLength(kHeaderSize);
  // Kept in memory only: a FoxPro header giving 0 is not written back.
  blockSize_ = HeaderBlockSize();
  SetRecordLength(blockSize_);
  buffer_.assign(static_cast<std::size_t>(blockSize_), 0);
}

std::string TMemoFile::ReadMemoText(std::int64_t block) {
  if (block <= 0 || blockSize_ <= 0 || !IsOpen()) return {};
  const std::int64_t start = block * blockSize_;
  // The block header is read on its own so that blocks smaller than it cannot overrun
  // the block buffer.
  std::uint8_t head[kBlockHeaderSize] = {};
  const std::int64_t got = ReadRange(head, kBlockHeaderSize, start);
  if (got <= 0) return {};
  if (const std::optional<std::int64_t> length = SizedLength(head))
    return ReadSized(start + std::int64_t(kBlockHeaderSize), *length);
  return ReadTerminated(block);
}

std::string TMemoFile::ReadSized(std::int64_t start, std::int64_t length) {
  // A negative length, or one beyond the end of the file, takes what the file holds
  // from the start of the memo on: never more than the file can back.
  const std::int64_t available = std::max<std::int64_t>(CurrentFileSize() - start, 0);
  if (length < 0 || length > available) length = available;
  std::string text(static_cast<std::size_t>(length), '\0');
  const std::int64_t got = ReadRange(reinterpret_cast<std::uint8_t*>(text.data()), length, start);
  text.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  return text;
}

std::string TMemoFile::ReadTerminated(std::int64_t block) {
  std::string text;
  const std::size_t size = buffer_.size();
  auto readBlock = [&](std::int64_t b) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    return ReadRange(buffer_.data(), std::int64_t(size), b * std::int64_t(size));
  };
  if (readBlock(block) <= 0) return text;
  // A damaged file without end bytes would let every memo run to the end of the file,
  // and a table whose records point at each of its blocks would read the file once per
  // record. Such a memo ends where the table's next memo starts.
  const std::int64_t first = block;
  std::int64_t limit = -1;
  for (;;) {
    const auto* end = buffer_.data() + size;
    const std::uint8_t* mark =
        std::find(static_cast<const std::uint8_t*>(buffer_.data()), end, kEndByte);
    if (mark != end && mark + 1 < end && (mark[1] == kEndByte || mark[1] == 0)) {
      text.append(reinterpret_cast<const char*>(buffer_.data()), mark - buffer_.data());
      return text;
    }
    text.append(reinterpret_cast<const char*>(buffer_.data()), size);
    const std::uint8_t last = buffer_[size - 1];
    ++block;
    if (nextStart_) {
      if (limit < 0) limit = nextStart_(first);
      if (block >= limit) return text;
    }
    if (readBlock(block) <= 0) return text;
    // The end pair split across two blocks.
    if (last == kEndByte && (buffer_[0] == kEndByte || buffer_[0] == 0)) {
      text.pop_back();
      return text;
    }
  }
}

std::int32_t TDbaseMemoFile::HeaderBlockSize() {
  if (version_ == TXBaseVersion::xBaseIII) return kDefaultBlockSize;
  const std::int32_t size = platform::le::Load16(Header() + kBlockSizeOffset);
  // A header giving 0 would make every memo empty; 512 is what the writers use.
  return size != 0 ? size : kDefaultBlockSize;
}

std::optional<std::int64_t> TDbaseMemoFile::SizedLength(const std::uint8_t* blockHeader) {
  if (platform::le::Load32(blockHeader) != kSizedMarker) return std::nullopt;
  // The stored length counts the 8-byte block header too.
  return std::int64_t(
             static_cast<std::int32_t>(platform::le::Load32(blockHeader + kLengthOffset))) -
         8;
}

std::int32_t TFoxProMemoFile::HeaderBlockSize() {
  const std::int32_t size = platform::be::Load16(Header() + kBlockSizeOffset);
  return size != 0 ? size : kDefaultBlockSize;
}

std::optional<std::int64_t> TFoxProMemoFile::SizedLength(const std::uint8_t* blockHeader) {
  return std::int64_t(static_cast<std::int32_t>(platform::be::Load32(blockHeader + kLengthOffset)));
}

std::optional<std::filesystem::path> FindCompanionFile(const std::filesystem::path& tablePath,
                                                       std::string_view extension) {
  std::filesystem::path wanted = tablePath;
  wanted.replace_extension(std::string(extension));
  std::error_code ec;
  if (std::filesystem::is_regular_file(wanted, ec)) return wanted;
  // Names are case-sensitive here but not where these tables come from: MEMO.FPT and
  // memo.Fpt belong to the table as well.
  const std::string name = wanted.filename().string();
  const std::filesystem::path dir =
      wanted.has_parent_path() ? wanted.parent_path() : std::filesystem::path(".");
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string candidate = it->path().filename().string();
    if (SameAsciiIgnoreCase(candidate, name) && it->is_regular_file(ec)) return it->path();
  }
  return std::nullopt;
}

std::unique_ptr<TMemoFile> OpenMemoFile(const std::filesystem::path& tablePath,
                                        TXBaseVersion version) {
  const bool foxPro = version == TXBaseVersion::xFoxPro;
  const std::optional<std::filesystem::path> path =
      FindCompanionFile(tablePath, foxPro ? ".fpt" : ".dbt");
  std::unique_ptr<TMemoFile> memo;
  if (!path) {
    memo = std::make_unique<TNullMemoFile>(version);
    return memo;
  }
  if (foxPro)
    memo = std::make_unique<TFoxProMemoFile>(version);
  else
    memo = std::make_unique<TDbaseMemoFile>(version);
  memo->OpenMemo(*path, platform::FromPath(*path));
  return memo;
}

}  // namespace zd::dbf
