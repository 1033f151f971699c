#include "dbf/DbfCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "dbf/dbf_dbffile.h"
#include "platform/byteorder.h"
#include "platform/files.h"
#include "platform/utf.h"

namespace zd {

namespace {

namespace fs = std::filesystem;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::uint8_t kProductionIndex = 0x01;  // header byte 28: .mdx or structural .cdx
constexpr char kEndOfFile = 0x1A;

platform::TFailure Damaged(std::u16string detail) {
  return {u"Tabulku DBF nelze zkopírovat: její hlavička je poškozená.", std::move(detail)};
}

// The file beside `table` with its name and the extension `extension` in either letter
// case, as the owning application would find it.
std::optional<fs::path> Beside(const fs::path& table, std::string_view extension) {
  for (const bool upper : {false, true}) {
    std::string ext(extension);
    if (upper) {
      for (char& c : ext) c = static_cast<char>(c - 'a' + 'A');
    }
    fs::path candidate = table;
    candidate.replace_extension(ext);
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

// The name the copy of a companion file gets: the target's name with the companion's
// extension, in the letter case of the target's own extension.
fs::path CompanionOf(const fs::path& target, std::string_view extension) {
  const std::string own = target.extension().string();
  std::string ext(extension);
  if (own.size() > 1 && own[1] >= 'A' && own[1] <= 'Z') {
    for (char& c : ext) c = static_cast<char>(c - 'a' + 'A');
  }
  fs::path path = target;
  path.replace_extension(ext);
  return path;
}

// A companion file copied whole under a temporary name, put in place by the caller.
platform::TResult CopyWhole(const fs::path& from, platform::TFileReplacement& to) {
  std::error_code error;
  fs::copy_file(from, to.TempPath(), fs::copy_options::overwrite_existing, error);
  if (error) return platform::WriteFailure(error.value());
  return {};
}

}  // namespace

platform::TResult CopyDbfTable(const std::u16string& source, const std::u16string& target,
                               const std::vector<std::int32_t>& records, TDbfRemoved removed,
                               TDbfCopyInfo* info) {
  TDbfCopyInfo local;
  TDbfCopyInfo& done = info ? *info : local;
  done = {};
  const fs::path from = platform::ToPath(source);
  const fs::path to = platform::ToPath(target);
  std::error_code sameError;
  if (fs::exists(to, sameError) && fs::equivalent(from, to, sameError)) {
    return platform::TFailure{
        u"Tabulku DBF nelze uložit přes soubor, ze kterého byla otevřena. Zvolte jiný název.", {}};
  }

  File in(std::fopen(from.c_str(), "rb"));
  if (!in) return platform::OpenFailure(errno);
  std::string header(dbf::header::kFixedSize, '\0');
  if (std::fread(header.data(), 1, header.size(), in.get()) != header.size()) {
    return Damaged(u"Soubor je kratší než hlavička.");
  }
  const std::size_t headerLength = platform::le::Load16(header.data() + dbf::header::kHeaderLength);
  const std::size_t recordLength = platform::le::Load16(header.data() + dbf::header::kRecordLength);
  const std::uint32_t declared = platform::le::Load32(header.data() + dbf::header::kRecordCount);
  if (headerLength <= dbf::header::kFixedSize || recordLength == 0) {
    return Damaged(u"Nulová délka hlavičky nebo záznamu.");
  }
  header.resize(headerLength);
  if (std::fread(header.data() + dbf::header::kFixedSize, 1, headerLength - dbf::header::kFixedSize,
                 in.get()) != headerLength - dbf::header::kFixedSize) {
    return Damaged(u"Soubor je kratší, než jeho hlavička udává.");
  }
  // The records the file holds: a last one cut short counts, read as the reader reads
  // it (zeros past the cut).
  std::error_code sizeError;
  const std::uintmax_t size = fs::file_size(from, sizeError);
  if (sizeError) return platform::ReadFailure(sizeError.value());
  const std::uintmax_t held = (size - headerLength + recordLength - 1) / recordLength;
  const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::uintmax_t>(declared, held));

  // The companions: the memo file goes along in every case; the index files only when
  // the records keep their places.
  std::vector<std::pair<fs::path, fs::path>> companions;  // source, target
  std::optional<fs::path> memo;
  for (const char* extension : {".fpt", ".dbt"}) {
    if (!memo && (memo = Beside(from, extension))) {
      companions.emplace_back(*memo, CompanionOf(to, extension));
    }
  }
  for (const char* extension : {".cdx", ".mdx", ".idx", ".ntx"}) {
    if (const std::optional<fs::path> index = Beside(from, extension)) {
      done.IndexFiles.push_back(platform::FromPath(index->filename()));
      if (removed == TDbfRemoved::kFlag) {
        companions.emplace_back(*index, CompanionOf(to, extension));
      } else {
        done.IndexesLeftOut = true;
      }
    }
  }
  const bool indexFlag =
      (static_cast<std::uint8_t>(header[dbf::header::kMdxFlag]) & kProductionIndex) != 0;
  if (removed == TDbfRemoved::kDrop) {
    header[dbf::header::kMdxFlag] =
        static_cast<char>(header[dbf::header::kMdxFlag] & ~kProductionIndex);
    done.IndexesLeftOut = done.IndexesLeftOut || indexFlag;
  }

  // The date of the last update is today's.
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  header[dbf::header::kLastUpdate] = static_cast<char>(today.tm_year % 256);
  header[dbf::header::kLastUpdate + 1] = static_cast<char>(today.tm_mon + 1);
  header[dbf::header::kLastUpdate + 2] = static_cast<char>(today.tm_mday);

  platform::TFileReplacement table(target);
  File out(std::fopen(table.TempPath().c_str(), "wb"));
  if (!out) return platform::WriteFailure(errno);
  // The count is known only at the end; the header is written again then.
  bool written = std::fwrite(header.data(), 1, header.size(), out.get()) == header.size();

  // The records in blocks of a few MiB, each copied or passed by.
  const std::size_t perBlock = std::max<std::size_t>(1, (4u << 20) / recordLength);
  std::vector<char> block(perBlock * recordLength);
  std::uint32_t copied = 0;
  std::size_t next = 0;  // in `records`
  for (std::uint32_t first = 1; first <= count && written;
       first += static_cast<std::uint32_t>(perBlock)) {
    const std::size_t n = std::min<std::size_t>(perBlock, count - first + 1);
    const std::size_t got = std::fread(block.data(), 1, n * recordLength, in.get());
    if (got < n * recordLength) {
      if (std::ferror(in.get())) return platform::ReadFailure(errno);
      std::fill(block.begin() + static_cast<std::ptrdiff_t>(got),
                block.begin() + static_cast<std::ptrdiff_t>(n * recordLength), '\0');
    }
    for (std::size_t i = 0; i < n && written; ++i) {
      const std::int32_t number = static_cast<std::int32_t>(first + i);
      while (next < records.size() && records[next] < number) ++next;
      const bool chosen = next < records.size() && records[next] == number;
      char* record = block.data() + i * recordLength;
      if (removed == TDbfRemoved::kDrop) {
        if (!chosen || record[0] == dbf::kDeletedFlag) continue;
      } else if (!chosen) {
        record[0] = dbf::kDeletedFlag;
      }
      written = std::fwrite(record, 1, recordLength, out.get()) == recordLength;
      ++copied;
    }
  }
  for (int i = 0; i < 4; ++i) {
    header[dbf::header::kRecordCount + i] = static_cast<char>((copied >> (8 * i)) & 0xFF);
  }
  written =
      written && std::fputc(kEndOfFile, out.get()) != EOF &&
      std::fseek(out.get(), 0, SEEK_SET) == 0 &&
      std::fwrite(header.data(), 1, dbf::header::kFixedSize, out.get()) == dbf::header::kFixedSize;
  const int writeError = errno;
  if (std::fclose(out.release()) != 0 && written) return platform::WriteFailure(errno);
  if (!written) return platform::WriteFailure(writeError);

  std::vector<std::unique_ptr<platform::TFileReplacement>> copies;
  for (const auto& [companion, name] : companions) {
    if (fs::exists(name, sameError) && fs::equivalent(companion, name, sameError)) {
      return platform::TFailure{
          u"Tabulku DBF nelze uložit přes soubor, ze kterého byla otevřena. Zvolte jiný název.",
          {}};
    }
    copies.push_back(std::make_unique<platform::TFileReplacement>(platform::FromPath(name)));
    if (platform::TResult copied = CopyWhole(companion, *copies.back()); !copied) return copied;
  }
  // The memo and indexes first: a table in place always finds its memo file.
  for (auto& copy : copies) {
    if (const int error = copy->Commit()) return platform::WriteFailure(error);
  }
  if (const int error = table.Commit()) return platform::WriteFailure(error);
  done.MemoCopied = memo.has_value();
  return {};
}

}  // namespace zd
