#include "dbf/dbf_dbffile.h"

#include <algorithm>
#include <optional>

#include "platform/byteorder.h"
#include "platform/files.h"
#include "platform/utf.h"

namespace zd::dbf {

namespace {

// Upper case for field names: ASCII and the Latin-1 and Latin Extended-A letters that
// legacy tables of this region use in names (jméno -> JMÉNO, łódź -> ŁÓDŹ).
char16_t UpperLatin(char16_t c) noexcept {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & 1 ? c - 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c & 1 ? c : c - 1;
  return c;
}

// The code page that a .cpg file beside the table names, 0 when there is none.
CodePage CompanionCodePage(const std::filesystem::path& tablePath) {
  const std::optional<std::filesystem::path> cpg = FindCompanionFile(tablePath, ".cpg");
  if (!cpg) return 0;
  // A code page name is a short line; a large file is something else.
  constexpr std::size_t kMaxCpgBytes = 256;
  std::string text;
  std::uint64_t size = 0;
  if (!platform::ReadFileHead(platform::FromPath(*cpg), kMaxCpgBytes, text, size)) return 0;
  return CodePageFromCpgText(text);
}

}  // namespace

TXBaseVersion VersionFromHeader(std::uint8_t versionByte, std::uint8_t langId) noexcept {
  if (versionByte == 0x30 || versionByte == 0x31) return TXBaseVersion::xFoxPro;
  switch (versionByte & 0x07) {
    case 2:
    case 5:
      return TXBaseVersion::xFoxPro;
    case 3:
      return langId == 0 ? TXBaseVersion::xBaseIII : TXBaseVersion::xBaseIV;
    case 4:
      return TXBaseVersion::xBaseVII;
    default:
      return TXBaseVersion::xUnknown;
  }
}

TDbfFile::TDbfFile(std::filesystem::path path, std::u16string displayPath)
    : path_(std::move(path)), displayPath_(std::move(displayPath)) {
  SetPagesAfterHeader(true);
  SetReadAhead(kReadAheadBytes);
}

TDbfFile::~TDbfFile() { CloseTable(); }

int TDbfFile::TableLevel() const noexcept {
  switch (version_) {
    case TXBaseVersion::xBaseIII:
      return 3;
    case TXBaseVersion::xBaseIV:
      return 4;
    case TXBaseVersion::xBaseVII:
      return 7;
    case TXBaseVersion::xFoxPro:
      return 25;
    default:
      return 0;
  }
}

std::uint32_t TDbfFile::HeaderRecordCount() const noexcept {
  return HeaderLength() >= 8 ? platform::le::Load32(Header() + header::kRecordCount) : 0;
}

void TDbfFile::OpenTable() {
  if (open_) return;
  OpenFile(path_, displayPath_);
  open_ = true;
  try {
    SetHeaderLength(header::kFixedSize);
    version_ = VersionFromHeader(HeaderByte(header::kVersion), HeaderByte(header::kLangId));
    if (version_ == TXBaseVersion::xUnknown) {
      TDbfFaultInfo info(CurrentFileSize() == 0 ? TDbfFault::kEmptyFile
                                                : TDbfFault::kUnknownVersion);
      info.byte = HeaderByte(header::kVersion);
      ThrowInvalidDbfFile(std::move(info));
    }
    SetRecordLength(platform::le::Load16(Header() + header::kRecordLength));
    SetHeaderLength(platform::le::Load16(Header() + header::kHeaderLength));
    if (HeaderLength() == 0 || RecordLength() == 0) {
      SetHeaderLength(0);
      SetRecordLength(0);
      forceClose_ = true;
      return;
    }
    // The header's own count is often stale; the file size decides. The correction
    // stays in memory: the user's file is never written.
    const std::uint32_t count = static_cast<std::uint32_t>(FileRecordCount());
    if (HeaderLength() >= 8 && HeaderRecordCount() != count) {
      std::uint8_t* p = Header() + header::kRecordCount;
      for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(count >> (8 * k));
    }

    if (version_ == TXBaseVersion::xBaseVII) {
      std::string name(header::kLangNameSize, '\0');
      for (std::size_t k = 0; k < name.size(); ++k)
        name[k] = static_cast<char>(HeaderByte(header::kLangName + k));
      headerCodePage_ = CodePageFromDriverName(name);
    } else {
      headerCodePage_ = LangIdToCodePage(HeaderByte(header::kLangId));
    }
    if (useCodePage_ == 0) useCodePage_ = headerCodePage_;
    // Shapefile tools leave the language driver empty and name the code page in a .cpg
    // file beside the table instead.
    if (useCodePage_ == 0) useCodePage_ = CompanionCodePage(path_);
    if (useCodePage_ == 0) useCodePage_ = TDbfGlobals::Instance().DefaultOpenCodePage();

    LoadFieldList();

    bool needsMemo = false;
    for (int i = 0; i < fieldDefs_.Count(); ++i) needsMemo |= fieldDefs_.Items(i).IsMemoLetter();
    if (needsMemo) memoFile_ = OpenMemoFile(path_, version_);
    // The production index (.mdx) is left unopened: records are read in file order and
    // nothing here depends on it.
  } catch (...) {
    CloseTable();
    throw;
  }
}

void TDbfFile::CloseTable() {
  if (memoFile_) memoFile_->CloseFile();
  memoFile_.reset();
  CloseFile();
  open_ = false;
}

// The name stops at its first zero byte, or at the end of its area without one; names
// compare upper-case, as the applications treat them.
std::u16string TDbfFile::DescriptorName(std::int64_t at, std::size_t nameSize,
                                        const TTextDecoder& ansi) const {
  std::string bytes;
  for (std::size_t k = 0; k < nameSize; ++k) {
    const std::uint8_t b = HeaderByte(at + std::int64_t(k));
    if (b == 0) break;
    bytes.push_back(static_cast<char>(b));
  }
  std::u16string name;
  ansi.AppendTo(bytes, name);
  for (char16_t& c : name) c = UpperLatin(c);
  return name;
}

void TDbfFile::RefuseDescriptor(int field, const std::u16string& name, char letter) const {
  TDbfFaultInfo info(name.empty() ? TDbfFault::kFieldWithoutName : TDbfFault::kUnknownFieldType);
  // dBase II shares the version byte 2 with early FoxBASE but lays its header out
  // differently, so its descriptors read as nonsense.
  if (HeaderByte(header::kVersion) == 0x02) info.fault = TDbfFault::kDbaseII;
  info.field = field;
  info.fieldName = name;
  if (!name.empty()) info.byte = static_cast<std::uint8_t>(letter);
  ThrowInvalidDbfFile(std::move(info));
}

// Unknown fields are shown as their bytes; a table of nothing else is no table at all.
void TDbfFile::RefuseIfNothingKnown(int unknownField, std::uint8_t letter) const {
  for (int f = 0; f < fieldDefs_.Count(); ++f)
    if (fieldDefs_.Items(f).FieldType() != TFieldType::ftUnknown) return;
  TDbfFaultInfo info(TDbfFault::kUnknownFieldType);
  info.field = unknownField;
  info.fieldName = fieldDefs_.Items(unknownField).FieldName();
  info.byte = letter;
  ThrowInvalidDbfFile(std::move(info));
}

void TDbfFile::LoadFieldList() {
  fieldDefs_.Clear();
  nullFlagsField_ = lockField_ = -1;
  const bool vii = version_ == TXBaseVersion::xBaseVII;
  const bool foxPro = version_ == TXBaseVersion::xFoxPro;
  const std::int64_t s = vii ? descriptor7::kSize : descriptor::kSize;
  const std::int64_t h = vii ? header::kFixedSizeVII : header::kFixedSize;
  const std::size_t nameSize = vii ? descriptor7::kNameSize : descriptor::kNameSize;
  const std::int64_t slots = (std::int64_t(HeaderLength()) - h) / s;
  const TTextDecoder ansi(platform::AnsiCodePage());

  std::int64_t i = 1;
  int position = 1;
  int nullBit = 0;
  int unknownField = -1;
  std::uint8_t unknownLetter = 0;
  for (;; ++i) {
    // Every byte goes through HeaderByte: a header too short for its descriptors reads
    // as zeros (an empty name, refused) instead of reading past the buffer.
    const std::int64_t at = h + (i - 1) * s;
    // The terminator, or the end of the header, where the first descriptor should be: a
    // table without fields (shapefile tools write such tables).
    if (i == 1 && (slots < 1 || HeaderByte(at) == kDescriptorEnd))
      ThrowInvalidDbfFile(TDbfFaultInfo(TDbfFault::kNoFields));
    const std::u16string name = DescriptorName(at, nameSize, ansi);

    const char letter =
        static_cast<char>(HeaderByte(at + (vii ? descriptor7::kType : descriptor::kType)));
    int width = HeaderByte(at + (vii ? descriptor7::kWidth : descriptor::kWidth));
    int decimals = HeaderByte(at + (vii ? descriptor7::kDecimals : descriptor::kDecimals));
    if (foxPro && (letter == 'C' || letter == 'c')) {
      width += 256 * decimals;
      decimals = 0;
    }

    TDbfFieldDef& def = fieldDefs_.Add();
    def.SetFieldName(name);
    def.SetByteOffset(position);
    const TFieldType type = def.SetNativeFieldType(letter, width, decimals, version_);
    // A varchar or varbinary field takes a bit of _NULLFLAGS for its length; when it can
    // hold null, its null bit comes next.
    if (foxPro && def.IsVariableLength()) def.SetVarLengthPosition(nullBit++);
    if (foxPro && (HeaderByte(at + descriptor::kFlags) & descriptor::kFlagNullable) &&
        name != u"_NULLFLAGS")
      def.SetNullPosition(nullBit++);
    if (vii) {
      std::uint8_t raw[4];
      for (int k = 0; k < 4; ++k) raw[k] = HeaderByte(at + descriptor7::kNextAutoInc + k);
      def.SetNextAutoIncValue(static_cast<std::int32_t>(platform::le::Load32(raw)));
    }
    // A field of a type no version defines is shown as its bytes (the reader's caller
    // says so); only a table of nothing else is taken for no table at all.
    if (type == TFieldType::ftUnknown && unknownField < 0) {
      unknownField = static_cast<int>(i - 1);
      unknownLetter = static_cast<std::uint8_t>(letter);
    }
    if (name.empty() || (type == TFieldType::ftUnknown && HeaderByte(header::kVersion) == 0x02))
      RefuseDescriptor(static_cast<int>(i - 1), name, letter);
    if (name == u"_DBASELOCK") lockField_ = fieldDefs_.Count() - 1;
    if (name == u"_NULLFLAGS") nullFlagsField_ = fieldDefs_.Count() - 1;
    position += width;

    if (i + 1 > slots || HeaderByte(h + i * s) == kDescriptorEnd) break;
  }
  if (unknownField >= 0) RefuseIfNothingKnown(unknownField, unknownLetter);

  if (vii) {
    std::int64_t p = h + i * s;
    if (HeaderByte(p) == kDescriptorEnd) ++p;
    if (std::int64_t(HeaderLength()) - p > properties::kMinRemaining) ReadFieldProperties(p);
  }
}

void TDbfFile::ReadFieldProperties(std::int64_t p) {
  // Byte by byte: HeaderByte reads past the header as zero.
  auto u16 = [this](std::int64_t at) {
    const std::uint8_t bytes[2] = {HeaderByte(at), HeaderByte(at + 1)};
    return static_cast<std::int64_t>(platform::le::Load16(bytes));
  };
  const std::int64_t count = u16(p + properties::kEntryCount);
  const std::int64_t start = p + u16(p + properties::kEntryStart);
  for (std::int64_t e = 0; e < count; ++e) {
    const std::int64_t entry = start + e * properties::kEntrySize;
    if (entry + properties::kEntrySize > HeaderLength()) break;
    const std::int64_t field = u16(entry + properties::kFieldNumber);
    if (field < 1 || field > fieldDefs_.Count()) continue;
    TDbfFieldDef& def = fieldDefs_.Items(static_cast<int>(field - 1));
    const std::uint8_t kind = HeaderByte(entry + properties::kKind);
    if (kind == properties::kRequired) {
      def.SetRequired(true);
      continue;
    }
    if (kind != properties::kMinimum && kind != properties::kMaximum &&
        kind != properties::kDefault)
      continue;
    const std::int64_t dataAt = p + u16(entry + properties::kDataOffset);
    const std::int64_t length =
        std::min<std::int64_t>(u16(entry + properties::kDataLength), std::max(def.Size(), 0));
    std::string data;
    for (std::int64_t k = 0; k < length && dataAt + k < HeaderLength(); ++k)
      data.push_back(static_cast<char>(HeaderByte(dataAt + k)));
    if (kind == properties::kMinimum)
      def.SetMinValue(data);
    else if (kind == properties::kMaximum)
      def.SetMaxValue(data);
    else
      def.SetDefaultValue(data);
  }
}

}  // namespace zd::dbf
