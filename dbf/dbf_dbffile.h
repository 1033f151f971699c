#pragma once
// TDbfFile: an open table file. Recognises the version, reads the header and the field
// descriptors, decides the code pages and attaches the memo file. It writes nothing:
// corrections (such as the record count the file size gives) stay in memory.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "dbf/dbf_fields.h"
#include "dbf/dbf_lang.h"
#include "dbf/dbf_memo.h"
#include "dbf/dbf_pgfile.h"

namespace zd::dbf {

// Offsets in the table header; integers are little-endian.
namespace header {
constexpr std::size_t kVersion = 0;        // uint8
constexpr std::size_t kLastUpdate = 1;     // 3 bytes: year - 1900, month, day
constexpr std::size_t kRecordCount = 4;    // uint32
constexpr std::size_t kHeaderLength = 8;   // uint16: bytes before the first record
constexpr std::size_t kRecordLength = 10;  // uint16: the deletion flag included
constexpr std::size_t kMdxFlag = 28;       // uint8
constexpr std::size_t kLangId = 29;        // uint8: language driver ID
constexpr std::size_t kLangName = 32;      // 32 bytes, dBase VII: language driver name
constexpr std::size_t kLangNameSize = 32;
constexpr std::int32_t kFixedSize = 32;  // fixed header before the descriptors
constexpr std::int32_t kFixedSizeVII = 68;
}  // namespace header

// Offsets in a 32-byte field descriptor.
namespace descriptor {
constexpr std::int32_t kSize = 32;
constexpr std::size_t kNameSize = 11;
constexpr std::size_t kType = 11;
constexpr std::size_t kWidth = 16;
constexpr std::size_t kDecimals = 17;  // FoxPro C fields: high byte of the width
constexpr std::size_t kFlags = 18;     // FoxPro
constexpr std::uint8_t kFlagNullable = 0x02;
}  // namespace descriptor

// Offsets in a 48-byte dBase VII field descriptor.
namespace descriptor7 {
constexpr std::int32_t kSize = 48;
constexpr std::size_t kNameSize = 32;
constexpr std::size_t kType = 32;
constexpr std::size_t kWidth = 33;
constexpr std::size_t kDecimals = 34;
constexpr std::size_t kNextAutoInc = 42;  // uint32 LE
}  // namespace descriptor7

// The dBase VII field property block after the descriptors.
namespace properties {
constexpr std::int32_t kMinRemaining = 16;  // a block needs more than this many bytes
constexpr std::size_t kEntryCount = 0;      // uint16
constexpr std::size_t kEntryStart = 2;      // uint16, from the block start
constexpr std::int32_t kEntrySize = 15;
constexpr std::size_t kFieldNumber = 2;  // uint16, 1 = first field
constexpr std::size_t kKind = 4;         // uint8
constexpr std::size_t kDataOffset = 11;  // uint16, from the block start
constexpr std::size_t kDataLength = 13;  // uint16
constexpr std::uint8_t kRequired = 1, kMinimum = 2, kMaximum = 3, kDefault = 4;
}  // namespace properties

constexpr std::uint8_t kDescriptorEnd = 0x0D;
// Records are read ahead in windows of this size when walked in order.
constexpr std::int32_t kReadAheadBytes = 64 * 1024;
constexpr char kDeletedFlag = '*';

class TDbfFile : public TPagedFile {
 public:
  // path: where the file is; displayPath: how failures name it.
  TDbfFile(std::filesystem::path path, std::u16string displayPath);
  ~TDbfFile() override;

  // Opens and reads the table; throws on failure. A header or record length of 0 sets
  // the force-close mark instead.
  void OpenTable();
  void CloseTable();
  void LoadFieldList();

  TXBaseVersion FormatVersion() const noexcept { return version_; }
  int TableLevel() const noexcept;
  bool ForceClose() const noexcept { return forceClose_; }

  CodePage HeaderCodePage() const noexcept { return headerCodePage_; }
  CodePage UseCodePage() const noexcept { return useCodePage_; }
  void SetUseCodePage(CodePage codePage) noexcept { useCodePage_ = codePage; }

  TDbfFieldDefs& FieldDefs() noexcept { return fieldDefs_; }
  const TDbfFieldDefs& FieldDefs() const noexcept { return fieldDefs_; }
  // Index of the _NULLFLAGS and _DBASELOCK fields, -1 when absent.
  int NullFlagsField() const noexcept { return nullFlagsField_; }
  int LockField() const noexcept { return lockField_; }
  // Present after OpenTable when the table has a memo-type field.
  TMemoFile* MemoFile() noexcept { return memoFile_.get(); }

  // The record count the header claims; corrected in memory to the file's count.
  std::uint32_t HeaderRecordCount() const noexcept;

 private:
  void ReadFieldProperties(std::int64_t position);
  std::u16string DescriptorName(std::int64_t at, std::size_t nameSize,
                                const TTextDecoder& ansi) const;
  [[noreturn]] void RefuseDescriptor(int field, const std::u16string& name, char letter) const;
  void RefuseIfNothingKnown(int unknownField, std::uint8_t letter) const;

  std::filesystem::path path_;
  std::u16string displayPath_;
  bool open_ = false;
  TXBaseVersion version_ = TXBaseVersion::xUnknown;
  bool forceClose_ = false;
  CodePage headerCodePage_ = 0;
  CodePage useCodePage_ = 0;
  TDbfFieldDefs fieldDefs_;
  int nullFlagsField_ = -1;
  int lockField_ = -1;
  std::unique_ptr<TMemoFile> memoFile_;
};

// The version a header's byte 0 and byte 29 give; xUnknown when byte 0 names none.
TXBaseVersion VersionFromHeader(std::uint8_t versionByte, std::uint8_t langId) noexcept;

}  // namespace zd::dbf
