#pragma once
// Memo files: the .dbt (dBase) and .fpt (FoxPro) files that hold the contents of memo,
// binary and general fields. A memo file is a TPagedFile whose pages are its blocks;
// block 0 holds the header. Opened for reading only, like the table.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/dbf_fields.h"
#include "dbf/dbf_pgfile.h"

namespace zd::dbf {

class TMemoFile : public TPagedFile {
 public:
  static constexpr std::int32_t kHeaderSize = 512;
  static constexpr std::int32_t kDefaultBlockSize = 512;

  explicit TMemoFile(TXBaseVersion version) : version_(version) {}

  // Opens the file, reads its header and settles the block size.
  virtual void OpenMemo(const std::filesystem::path& path, std::u16string_view displayPath);
  std::int32_t BlockSize() const noexcept { return blockSize_; }

  // The bytes of the memo that starts at block b; empty for b <= 0. Never takes more
  // than the file holds from the start of the memo to its end.
  virtual std::string ReadMemoText(std::int64_t block);

  // Tells where the next memo after a block starts, as the table's records say; a memo
  // that has no end bytes ends there. Asked only when a memo without a stated length
  // runs on past its first block. Without it such a memo runs to the end of the file.
  void SetNextMemoStart(std::function<std::int64_t(std::int64_t)> nextStart) {
    nextStart_ = std::move(nextStart);
  }
  // How failures name the file.
  const std::u16string& DisplayPath() const noexcept { return displayPath_; }

 protected:
  // The block size that the header gives, after the version's rules.
  virtual std::int32_t HeaderBlockSize() = 0;
  // The length of a sized memo from its first 8 bytes (negative when corrupt), or
  // nullopt for a memo ended by 0x1A bytes.
  virtual std::optional<std::int64_t> SizedLength(const std::uint8_t* blockHeader) = 0;

  TXBaseVersion version_;

 private:
  std::string ReadSized(std::int64_t start, std::int64_t length);
  std::string ReadTerminated(std::int64_t block);

  std::int32_t blockSize_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::function<std::int64_t(std::int64_t)> nextStart_;
  std::u16string displayPath_;
};

class TDbaseMemoFile : public TMemoFile {
 public:
  // First 4 bytes of a sized .dbt memo: FF FF 08 00.
  static constexpr std::uint32_t kSizedMarker = 0x0008FFFF;
  static constexpr std::size_t kBlockSizeOffset = 20;  // uint16 LE, dBase IV and VII

  using TMemoFile::TMemoFile;

 protected:
  std::int32_t HeaderBlockSize() override;
  std::optional<std::int64_t> SizedLength(const std::uint8_t* blockHeader) override;
};

class TFoxProMemoFile : public TMemoFile {
 public:
  static constexpr std::size_t kBlockSizeOffset = 6;  // uint16 BE

  using TMemoFile::TMemoFile;

 protected:
  std::int32_t HeaderBlockSize() override;
  std::optional<std::int64_t> SizedLength(const std::uint8_t* blockHeader) override;
};

// Stands for a memo file that does not exist: every memo is empty.
class TNullMemoFile : public TMemoFile {
 public:
  using TMemoFile::TMemoFile;
  void OpenMemo(const std::filesystem::path&, std::u16string_view) override {}
  std::string ReadMemoText(std::int64_t) override { return {}; }

 protected:
  std::int32_t HeaderBlockSize() override { return 0; }
  std::optional<std::int64_t> SizedLength(const std::uint8_t*) override { return 0; }
};

// The file beside the table with the extension replaced ("memo.dbf" -> "memo.fpt"),
// found with the extension's letter case ignored; nullopt when there is none.
std::optional<std::filesystem::path> FindCompanionFile(const std::filesystem::path& tablePath,
                                                       std::string_view extension);

// Opens the memo file for a table: TNullMemoFile when it is missing, else the class
// of the table's version.
std::unique_ptr<TMemoFile> OpenMemoFile(const std::filesystem::path& tablePath,
                                        TXBaseVersion version);

}  // namespace zd::dbf
