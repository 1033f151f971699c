#include "workbook/XlsWorkbook.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/StringTable.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/threads.h"
#include "platform/utf.h"
#include "workbook/CompoundFile.h"
#include "workbook/WorkbookDates.h"
#include "workbook/WorkbookMessages.h"

namespace zd {

namespace {

namespace msg = workbook_messages;

// Any inconsistency in the records; the workbook is then reported as damaged. What was
// found, and where when it is known, goes with the report for whoever looks into the file.
struct TDamaged {
  static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
  // A copy: it may come from an exception that is gone by the time it is reported.
  std::string what = "records that contradict each other";
  std::size_t offset = kNowhere;  // in the record stream
};
// A FILEPASS record: what follows it is encrypted; or an encrypted Office package.
struct TEncrypted {
  const char* detail = "BIFF: a FILEPASS record; the rest is encrypted";
};

[[noreturn]] void Damaged() { throw TDamaged{}; }
[[noreturn]] void RecordCutOff(std::size_t offset) {
  throw TDamaged{"a record cut off by the end of the stream", offset};
}

std::string DamageDetail(const TDamaged& damage) {
  std::string detail = std::string("BIFF: ") + damage.what;
  if (damage.offset != TDamaged::kNowhere) {
    detail += " (record at byte " + std::to_string(damage.offset) + " of the stream)";
  }
  return detail;
}

// ---- Record ids. Excel 2.1 to 4.0 give several records ids of their own. ----
namespace rec {
constexpr std::uint16_t kBlank2 = 0x0001;
constexpr std::uint16_t kInteger2 = 0x0002;
constexpr std::uint16_t kNumber2 = 0x0003;
constexpr std::uint16_t kLabel2 = 0x0004;
constexpr std::uint16_t kBoolErr2 = 0x0005;
constexpr std::uint16_t kFormula = 0x0006;  // Excel 2.1, and again from Excel 5.0 on
constexpr std::uint16_t kString2 = 0x0007;
constexpr std::uint16_t kBof2 = 0x0009;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kFormat2 = 0x001E;
constexpr std::uint16_t kDateMode = 0x0022;
constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kCodePage = 0x0042;
constexpr std::uint16_t kXf2 = 0x0043;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSheetHeader = 0x008F;  // Excel 4.0 workbooks: a sheet follows
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kMulBlank = 0x00BE;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kXf5 = 0x00E0;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kFormula3 = 0x0206;
constexpr std::uint16_t kString = 0x0207;
constexpr std::uint16_t kBof3 = 0x0209;
constexpr std::uint16_t kXf3 = 0x0243;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kFormula4 = 0x0406;
constexpr std::uint16_t kBof4 = 0x0409;
constexpr std::uint16_t kFormat4 = 0x041E;  // also Excel 5.0 and later
constexpr std::uint16_t kXf4 = 0x0443;
constexpr std::uint16_t kBof = 0x0809;
}  // namespace rec

bool IsBof(std::uint16_t id) {
  return id == rec::kBof || id == rec::kBof2 || id == rec::kBof3 || id == rec::kBof4;
}

// ---- Field offsets. ----
constexpr std::size_t kRecordHeader = 4;  // id, length
// BOF
constexpr std::size_t kBofVersion = 0;
constexpr std::size_t kBofType = 2;
constexpr std::uint16_t kBofVersionBiff8 = 0x0600;
constexpr std::uint16_t kBofWorksheet = 0x0010;
constexpr std::uint16_t kBofWorkbook4 = 0x0100;  // the globals of an Excel 4.0 workbook
// Cells: row and column, then the cell's XF index (2 bytes) or, in Excel 2.1, three bytes
// of cell attributes whose second byte holds the number format's index.
constexpr std::size_t kCellRow = 0;
constexpr std::size_t kCellColumn = 2;
constexpr std::size_t kCellXf = 4;
constexpr std::size_t kCellValue = 6;
constexpr std::size_t kCellAttrFormat = 5;
constexpr std::size_t kCellValue2 = 7;
constexpr std::uint8_t kAttrFormatMask = 0x3F;
// FORMULA: the 8 result bytes; a result that is not a number has 0xFFFF in its last two.
constexpr std::size_t kResultType = 0;
constexpr std::size_t kResultValue = 2;
constexpr std::size_t kResultMarker = 6;
constexpr std::uint16_t kNotANumber = 0xFFFF;
constexpr std::uint8_t kResultText = 0;  // the text follows in a STRING record
constexpr std::uint8_t kResultBoolean = 1;
constexpr std::uint8_t kResultError = 2;
// BOUNDSHEET
constexpr std::size_t kBoundSheetOffset = 0;
constexpr std::size_t kBoundSheetType = 5;
constexpr std::size_t kBoundSheetName = 6;
constexpr std::uint8_t kBoundWorksheet = 0;
// SHEETHEADER (Excel 4.0 workbooks)
constexpr std::size_t kSheetHeaderName = 4;
// SST
constexpr std::size_t kSstUnique = 4;
constexpr std::size_t kSstStrings = 8;
// Unicode strings: an option byte, then runs and extension data when its flags say so.
constexpr std::uint8_t kStringWide = 0x01;
constexpr std::uint8_t kStringExtension = 0x04;
constexpr std::uint8_t kStringRuns = 0x08;
constexpr std::size_t kRunSize = 4;
// RK values
constexpr std::uint32_t kRkHundredths = 0x01;
constexpr std::uint32_t kRkInteger = 0x02;
constexpr std::size_t kMulRkEntry = 6;  // XF index and RK value
// XF: where the number format's index stands, and its size.
constexpr std::size_t kXf2Format = 2;
constexpr std::size_t kXf34Format = 1;
constexpr std::size_t kXf5Format = 2;

// Code pages.
constexpr platform::CodePage kDefaultCodePage = 1252;  // no CODEPAGE record before Excel 97
constexpr std::uint16_t kCodePageMac = 0x8000;
constexpr std::uint16_t kCodePageWindows = 0x8001;
constexpr platform::CodePage kMacRoman = 10000;
constexpr std::uint16_t kCodePageUtf16 = 1200;

// The largest sheet the format can address.
constexpr std::uint32_t kMaxColumns = 256;

enum class TVersion : std::uint8_t { kBiff2, kBiff3, kBiff4, kBiff5, kBiff8 };

std::uint8_t Load8(std::string_view bytes, std::size_t at) {
  return platform::le::Load8(bytes, at, Damaged);
}
std::uint16_t Load16(std::string_view bytes, std::size_t at) {
  return platform::le::Load16(bytes, at, Damaged);
}
std::uint32_t Load32(std::string_view bytes, std::size_t at) {
  return platform::le::Load32(bytes, at, Damaged);
}
double LoadDouble(std::string_view bytes, std::size_t at) {
  return std::bit_cast<double>(platform::le::Load64(bytes, at, Damaged));
}

double RkValue(std::uint32_t rk) {
  double value;
  if (rk & kRkInteger) {
    value = static_cast<std::int32_t>(rk) >> 2;  // arithmetic shift keeps the sign
  } else {
    value = std::bit_cast<double>(std::uint64_t{rk & ~std::uint32_t{3}} << 32);
  }
  return (rk & kRkHundredths) ? value / 100 : value;
}

struct TRecord {
  std::uint16_t id = 0;
  std::string_view data;
  std::size_t offset = 0;  // of the record's header in the stream
};

// The records of a stream, one after another. A record cut off by the stream's end means
// the stream is damaged.
class TRecordReader {
 public:
  TRecordReader(std::string_view stream, std::size_t at) : stream_(stream), at_(at) {
    if (at > stream.size()) Damaged();
  }
  bool AtEnd() const noexcept { return at_ == stream_.size(); }
  // The next record; false at the stream's end.
  bool Next(TRecord& record) {
    if (AtEnd()) return false;
    if (stream_.size() - at_ < kRecordHeader) RecordCutOff(at_);
    const std::uint16_t length = Load16(stream_, at_ + 2);
    if (stream_.size() - at_ - kRecordHeader < length) RecordCutOff(at_);
    record = {Load16(stream_, at_), stream_.substr(at_ + kRecordHeader, length), at_};
    at_ += kRecordHeader + std::size_t{length};
    return true;
  }
  // The data of the CONTINUE records that follow, taken from the stream.
  void TakeContinues(std::vector<std::string_view>& parts) {
    TRecord record;
    for (TRecordReader ahead = *this; ahead.Next(record) && record.id == rec::kContinue;) {
      parts.push_back(record.data);
      *this = ahead;
    }
  }

 private:
  std::string_view stream_;
  std::size_t at_;
};

// A record's data and its CONTINUE records read as one. Texts split between two records
// are the exception: the part in the next record starts with an option byte of its own,
// which says again whether the characters are one or two bytes wide.
class TContinuedReader {
 public:
  explicit TContinuedReader(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}
  bool AtEnd() {
    while (part_ < parts_.size() && pos_ == parts_[part_].size()) NextPart();
    return part_ >= parts_.size();
  }
  std::uint8_t Byte() {
    if (AtEnd()) Damaged();
    return static_cast<std::uint8_t>(parts_[part_][pos_++]);
  }
  // The low part is read first: the operands of | may be evaluated in either order.
  std::uint16_t U16() {
    const std::uint8_t low[2] = {Byte(), Byte()};
    return platform::le::Load16(low);
  }
  std::uint32_t U32() {
    const std::uint32_t low = U16();
    return low | static_cast<std::uint32_t>(U16()) << 16;
  }
  void Skip(std::size_t count) {
    while (count > 0) {
      if (AtEnd()) Damaged();
      const std::size_t take = std::min(count, parts_[part_].size() - pos_);
      pos_ += take;
      count -= take;
    }
  }
  // A string: its character count, then the option byte and what the flags announce.
  void UnicodeString(std::size_t count, std::u16string& out) {
    const std::uint8_t flags = Byte();
    const std::size_t runs = (flags & kStringRuns) ? U16() : 0;
    const std::size_t extension = (flags & kStringExtension) ? U32() : 0;
    Characters(count, (flags & kStringWide) != 0, out);
    Skip(runs * kRunSize);
    Skip(extension);
  }

 private:
  void NextPart() {
    ++part_;
    pos_ = 0;
  }
  void Characters(std::size_t count, bool wide, std::u16string& out) {
    while (count > 0) {
      if (part_ < parts_.size() && pos_ == parts_[part_].size()) {
        NextPart();
        if (part_ >= parts_.size()) Damaged();
        wide = (Byte() & kStringWide) != 0;
        continue;
      }
      if (part_ >= parts_.size()) Damaged();
      const std::string_view part = parts_[part_];
      const std::size_t width = wide ? 2 : 1;
      const std::size_t take = std::min(count, (part.size() - pos_) / width);
      if (take == 0) Damaged();  // half a character
      const auto* p = reinterpret_cast<const unsigned char*>(part.data() + pos_);
      // Narrow characters are the low bytes of UTF-16 units.
      for (std::size_t i = 0; i < take; ++i) {
        out.push_back(wide ? static_cast<char16_t>(platform::le::Load16(p + 2 * i))
                           : static_cast<char16_t>(p[i]));
      }
      pos_ += take * width;
      count -= take;
    }
  }

  std::vector<std::string_view> parts_;
  std::size_t part_ = 0;
  std::size_t pos_ = 0;
};

// ---- Number formats: which numbers are dates and times. ----

// What the workbook (or, before Excel 5.0, each sheet) says about its values.
struct TStyles {
  TVersion version = TVersion::kBiff8;
  platform::CodePage codePage = kDefaultCodePage;
  bool date1904 = false;
  std::unordered_map<std::uint16_t, TNumberKind> formats;  // from FORMAT records
  std::uint16_t nextFormat = 0;          // before Excel 5.0 formats are numbered in file order
  std::vector<std::uint16_t> xfFormats;  // the number format of each XF

  TNumberKind OfFormat(std::uint16_t id) const {
    const auto found = formats.find(id);
    if (found != formats.end()) return found->second;
    return version >= TVersion::kBiff5 ? BuiltInFormatKind(id) : TNumberKind::kNumber;
  }
  TNumberKind OfXf(std::uint16_t xf) const {
    return xf < xfFormats.size() ? OfFormat(xfFormats[xf]) : TNumberKind::kNumber;
  }

  // An 8-bit text in the workbook's code page.
  std::u16string Decode(std::string_view bytes) const {
    if (auto text = platform::Decode(codePage, bytes)) return std::move(*text);
    if (auto text = platform::Decode(kDefaultCodePage, bytes)) return std::move(*text);
    return std::u16string(bytes.begin(), bytes.end());
  }
  // A text of `count` bytes (before Excel 97) or characters at `at`, with its count
  // already read.
  std::u16string Text(std::string_view data, std::size_t at, std::size_t count) const {
    if (version == TVersion::kBiff8) {
      if (at > data.size()) Damaged();
      TContinuedReader reader({data.substr(at)});
      std::u16string out;
      reader.UnicodeString(count, out);
      return out;
    }
    if (!platform::Holds(data, at, count)) Damaged();
    return Decode(data.substr(at, count));
  }

  // The records that set these; true when the record was one of them.
  bool Take(const TRecord& record) {
    switch (record.id) {
      case rec::kCodePage: {
        const std::uint16_t cp = Load16(record.data, 0);
        if (cp == kCodePageMac) {
          codePage = kMacRoman;
        } else if (cp == kCodePageWindows || cp == kCodePageUtf16) {
          codePage = kDefaultCodePage;
        } else {
          codePage = cp;
        }
        return true;
      }
      case rec::kDateMode:
        date1904 = Load16(record.data, 0) != 0;
        return true;
      case rec::kFormat2:
      case rec::kFormat4: {
        std::uint16_t id;
        std::u16string text;
        if (version == TVersion::kBiff8) {
          id = Load16(record.data, 0);
          text = Text(record.data, 4, Load16(record.data, 2));
        } else if (version == TVersion::kBiff5) {
          id = Load16(record.data, 0);
          text = Text(record.data, 3, Load8(record.data, 2));
        } else {
          id = nextFormat++;
          const std::size_t at = record.id == rec::kFormat4 ? 2 : 0;
          text = Text(record.data, at + 1, Load8(record.data, at));
        }
        formats[id] = NumberFormatKind(text);
        return true;
      }
      case rec::kXf2:
        xfFormats.push_back(Load8(record.data, kXf2Format) & kAttrFormatMask);
        return true;
      case rec::kXf3:
      case rec::kXf4:
        xfFormats.push_back(Load8(record.data, kXf34Format));
        return true;
      case rec::kXf5:
        xfFormats.push_back(Load16(record.data, kXf5Format));
        return true;
      case rec::kFilePass:
        throw TEncrypted{};
      default:
        return false;
    }
  }
};

// ---- Value texts. ----

std::u16string ErrorText(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return u"#NULL!";
    case 0x07:
      return u"#DIV/0!";
    case 0x0F:
      return u"#VALUE!";
    case 0x17:
      return u"#REF!";
    case 0x1D:
      return u"#NAME?";
    case 0x24:
      return u"#NUM!";
    case 0x2A:
      return u"#N/A";
    case 0x2B:
      return u"#GETTING_DATA";
    default:
      return u"#ERR!";
  }
}

// ---- The workbook. ----

// Shared strings: one buffer of characters and where each string starts.
struct TSharedStrings {
  std::u16string characters;
  std::vector<std::uint32_t> starts{0};  // starts[i + 1] is the end of string i
  std::size_t Count() const noexcept { return starts.size() - 1; }
};

// The shared strings in the table's UTF-8 form, each converted once however many cells
// use it.
struct TSharedUtf8 {
  std::unique_ptr<char[]> bytes;
  std::vector<std::size_t> ends;  // string i is [ends[i], ends[i + 1])

  explicit TSharedUtf8(const TSharedStrings& shared)
      // Room for the longest form; what is never written takes no memory.
      : bytes(std::make_unique_for_overwrite<char[]>(3 * shared.characters.size() + 1)) {
    ends.reserve(shared.starts.size());
    ends.push_back(0);
    std::size_t at = 0;
    for (std::size_t i = 0; i + 1 < shared.starts.size(); ++i) {
      const std::u16string_view text =
          std::u16string_view(shared.characters)
              .substr(shared.starts[i], shared.starts[i + 1] - shared.starts[i]);
      at += platform::ToUtf8Lossless(text, bytes.get() + at);
      ends.push_back(at);
    }
  }
  std::string_view operator[](std::size_t i) const {
    return {bytes.get() + ends[i], ends[i + 1] - ends[i]};
  }
};

enum class TCellKind : std::uint8_t { kNumber, kSharedText, kText, kBoolean, kError };

struct TCell {
  std::uint32_t row;  // from 0
  std::uint16_t column;
  TCellKind kind;
  TNumberKind style;
  union {
    double number;  // kNumber; kBoolean: 0 or 1; kError: the code
    struct {
      std::uint32_t at;    // kSharedText: the string's index; kText: the offset in the pool
      std::uint32_t size;  // kText
    } text;
  };
};

struct TSheetEntry {
  std::u16string name;
  std::size_t start = 0;  // the offset of the sheet's BOF record in the stream
};

class TXlsSheet;

class TXlsWorkbook final : public TSpreadsheetWorkbook,
                           public std::enable_shared_from_this<TXlsWorkbook> {
 public:
  TXlsWorkbook(std::string bytes, std::u16string bareSheetName) : file_(std::move(bytes)) {
    FindStream();
    ReadGlobals(bareSheetName);
  }

  int SheetCount() override { return static_cast<int>(sheets_.size()); }
  std::u16string SheetName(int number) override {
    CheckNumber(number);
    return sheets_[static_cast<std::size_t>(number - 1)].name;
  }
  std::unique_ptr<TSpreadsheetSheet> Sheet(int number) override;
  bool ReadSheet(int number, TStringTable& table) override;
  std::size_t UnreadCells() override { return unread_; }

  const TSharedStrings& Shared() const noexcept { return shared_; }
  const TSharedUtf8& SharedUtf8() const {
    if (!sharedUtf8_) sharedUtf8_.emplace(shared_);
    return *sharedUtf8_;
  }
  const TStyles& Styles() const noexcept { return styles_; }
  std::string_view Stream() const noexcept { return stream_; }

 private:
  template <class Use>
  auto WithSheet(int number, const Use& use);

  std::size_t unread_ = 0;  // of the sheet read last
  void CheckNumber(int number) const {
    if (number < 1) {
      throw ESpreadsheetError("Neplatné číslo listu " + std::to_string(number) +
                              ": listy se číslují od 1.");
    }
    if (number > static_cast<int>(sheets_.size())) {
      throw ESpreadsheetError("Sešit nemá list číslo " + std::to_string(number) + ", má jich " +
                              std::to_string(sheets_.size()) + ".");
    }
  }

  void FindStream() {
    const std::string_view file(file_);
    constexpr std::array<unsigned char, 8> kCompound = {0xD0, 0xCF, 0x11, 0xE0,
                                                        0xA1, 0xB1, 0x1A, 0xE1};
    if (file.size() < kCompound.size() ||
        std::memcmp(file.data(), kCompound.data(), kCompound.size()) != 0) {
      stream_ = file;  // a bare record stream
      return;
    }
    try {
      const TCompoundFile compound(file);
      // Excel 97 and later call the stream "Workbook", Excel 5.0 and 95 "Book".
      std::optional<std::string_view> stream = compound.Stream("Workbook", storage_);
      if (!stream) stream = compound.Stream("Book", storage_);
      if (!stream) {
        // A package saved with a password (.xlsx as much as .docx) travels encrypted in
        // a compound file; which kind it is cannot be seen without the password.
        std::string unused;
        if (compound.Stream("EncryptedPackage", unused) ||
            compound.Stream("EncryptionInfo", unused)) {
          throw TEncrypted{"compound file: EncryptionInfo and EncryptedPackage streams"};
        }
        throw ESpreadsheetError(
            "Soubor je dokument Microsoft Office, ale ne sešit aplikace Excel.");
      }
      stream_ = *stream;
    } catch (const ECompoundFileDamaged& e) {
      throw TDamaged{e.what()};
    }
  }

  void ReadGlobals(const std::u16string& bareSheetName) {
    TRecordReader reader(stream_, 0);
    TRecord record;
    if (!reader.Next(record) || !IsBof(record.id)) Damaged();
    const std::uint16_t type = Load16(record.data, kBofType);
    switch (record.id) {
      case rec::kBof2:
        styles_.version = TVersion::kBiff2;
        break;
      case rec::kBof3:
        styles_.version = TVersion::kBiff3;
        break;
      case rec::kBof4:
        styles_.version = TVersion::kBiff4;
        break;
      default:
        styles_.version = Load16(record.data, kBofVersion) >= kBofVersionBiff8 ? TVersion::kBiff8
                                                                               : TVersion::kBiff5;
        break;
    }
    if (styles_.version >= TVersion::kBiff5) {
      ReadWorkbookGlobals(reader);
      return;
    }
    // An Excel 4.0 workbook says so in its BOF, and has SHEETHEADER records; either is
    // taken as the sign, so that a writer that got one of them wrong still opens.
    if (styles_.version == TVersion::kBiff4) {
      TRecordReader sheets = reader;
      if (ReadExcel4Workbook(sheets) || type == kBofWorkbook4) return;
    }
    // A worksheet file: the whole stream is its one sheet, and its FORMAT and XF records
    // are read with its cells.
    const TVersion version = styles_.version;
    styles_ = TStyles{};
    styles_.version = version;
    sheets_.assign(1, {bareSheetName, 0});
  }

  // Excel 5.0 and later: formats, shared strings and the sheets' places, up to the
  // globals' EOF.
  void ReadWorkbookGlobals(TRecordReader& reader) {
    TRecord record;
    while (true) {
      if (!reader.Next(record)) Damaged();
      if (record.id == rec::kEof) break;
      if (styles_.Take(record)) continue;
      if (record.id == rec::kSst) {
        std::vector<std::string_view> parts{record.data};
        reader.TakeContinues(parts);
        ReadSharedStrings(std::move(parts));
      } else if (record.id == rec::kBoundSheet &&
                 Load8(record.data, kBoundSheetType) == kBoundWorksheet) {
        const std::size_t start = Load32(record.data, kBoundSheetOffset);
        const std::size_t count = Load8(record.data, kBoundSheetName);
        sheets_.push_back({styles_.Text(record.data, kBoundSheetName + 1, count), start});
      }
    }
  }

  // Excel 4.0 workbooks: each sheet follows a SHEETHEADER record that names it, as a
  // substream of its own with its own formats. False when there was no SHEETHEADER.
  bool ReadExcel4Workbook(TRecordReader& reader) {
    TRecord record;
    int depth = 1;
    bool headers = false;
    std::optional<std::u16string> pendingName;
    while (reader.Next(record)) {
      if (IsBof(record.id)) {
        if (pendingName && Load16(record.data, kBofType) == kBofWorksheet) {
          sheets_.push_back({std::move(*pendingName), record.offset});
        }
        pendingName.reset();
        ++depth;
      } else if (record.id == rec::kEof) {
        if (depth > 0) --depth;
        // A worksheet file ends here, whatever follows its EOF; a workbook's sheets
        // follow the globals, each after its SHEETHEADER.
        if (depth == 0 && !headers && !SheetHeaderFollows(reader)) return false;
      } else if (depth <= 1 && record.id == rec::kSheetHeader) {
        const std::size_t count = Load8(record.data, kSheetHeaderName);
        pendingName = styles_.Text(record.data, kSheetHeaderName + 1, count);
        headers = true;
      } else if (depth == 1) {
        styles_.Take(record);
      }
    }
    return headers;
  }

  static bool SheetHeaderFollows(TRecordReader reader) {
    try {
      TRecord next;
      return reader.Next(next) && next.id == rec::kSheetHeader;
    } catch (const TDamaged&) {
      return false;
    }
  }

  void ReadSharedStrings(std::vector<std::string_view> parts) {
    if (parts.front().size() < kSstStrings) Damaged();
    const std::uint32_t unique = Load32(parts.front(), kSstUnique);
    std::size_t bytes = 0;
    for (const auto part : parts) bytes += part.size();
    // The count is only a claim: no more is reserved than the records' bytes can hold
    // (three bytes for the smallest string).
    shared_.starts.reserve(std::min<std::size_t>(unique, bytes / 3) + 1);
    shared_.characters.reserve(bytes);  // at least one byte per character
    parts.front().remove_prefix(kSstStrings);
    TContinuedReader reader(std::move(parts));
    for (std::uint32_t i = 0; i < unique && !reader.AtEnd(); ++i) {
      const std::size_t count = reader.U16();
      reader.UnicodeString(count, shared_.characters);
      if (shared_.characters.size() > UINT32_MAX) throw std::bad_alloc();
      shared_.starts.push_back(static_cast<std::uint32_t>(shared_.characters.size()));
    }
  }

  std::string file_;
  std::string storage_;  // the stream when its sectors are not in order in the file
  std::string_view stream_;
  TStyles styles_;
  TSharedStrings shared_;
  mutable std::optional<TSharedUtf8> sharedUtf8_;
  std::vector<TSheetEntry> sheets_;
};

// One worksheet, read whole when it is asked for: the cells that hold a value, in row
// order, with the first cell of each row indexed.
class TXlsSheet final : public TSpreadsheetSheet {
 public:
  TXlsSheet(std::shared_ptr<const TXlsWorkbook> book, std::size_t start)
      : book_(std::move(book)), styles_(book_->Styles()) {
    Read(start);
    Index();
  }

  // Cells left empty because what they refer to is not there.
  std::size_t Unread() const noexcept { return unread_; }

  int LastRow() override { return lastRow_; }
  int LastColumn() override { return lastColumn_; }
  std::size_t StoredValueCount() override { return storedValues_; }

  void ValueColumns(int row, std::vector<int>& columns) override {
    columns.clear();
    if (row < 1 || row > lastRow_) return;
    for (std::uint32_t i = rowFirst_[static_cast<std::size_t>(row - 1)];
         i < rowFirst_[static_cast<std::size_t>(row)]; ++i) {
      columns.push_back(cells_[i].column + 1);
    }
  }

  std::u16string CellText(int row, int column) override {
    if (row < 1 || row > lastRow_ || column < 1 || column > lastColumn_) return {};
    const auto first = cells_.begin() + rowFirst_[static_cast<std::size_t>(row - 1)];
    const auto last = cells_.begin() + rowFirst_[static_cast<std::size_t>(row)];
    const auto column0 = static_cast<std::uint16_t>(column - 1);
    const auto cell = std::lower_bound(
        first, last, column0, [](const TCell& c, std::uint16_t k) { return c.column < k; });
    if (cell == last || cell->column != column0) return {};
    return Text(*cell);
  }

  // The whole sheet into the table, which is empty on entry, as cell by cell reading
  // would give it: every row as wide as the widest, the values straight in UTF-8 and
  // appended in column order, so that no value is converted twice and no row rewritten.
  // A large sheet's second half is converted on a second thread (numbers and dates are
  // most of the work) and joined after the first.
  void MoveTo(TStringTable& table) const {
    const TSharedUtf8& shared = book_->SharedUtf8();
    const auto rows = static_cast<std::size_t>(lastRow_);
    constexpr std::size_t kRowsWorthASecondThread = 2048;
    const std::size_t half =
        platform::WorkerThreads() > 1 && rows >= kRowsWorthASecondThread ? rows / 2 : rows;
    // The locale's formats are made once here, not by both threads at once.
    platform::DateToText(2000, 1, 1);
    TStringTable tail;
    platform::RunOnTwoThreads([&](std::size_t part) {
      if (part == 0) {
        MoveRows(0, half, shared, table);
      } else if (half < rows) {
        MoveRows(half, rows, shared, tail);
      }
    });
    if (half < rows) table.AppendRows(std::move(tail));
  }

 private:
  // Rows [first, last) into `table` from its row 0 on.
  void MoveRows(std::size_t first, std::size_t last, const TSharedUtf8& shared,
                TStringTable& table) const {
    // The text's size known beforehand saves regrowing and copying it: shared strings
    // exactly, other texts at their UTF-8 bound, numbers and dates at a generous guess
    // (a longer one only makes the text grow).
    constexpr std::size_t kNumberTextGuess = 48;
    std::size_t textBytes = 0;
    std::size_t values = 0;
    for (std::size_t i = rowFirst_[first]; i < rowFirst_[last]; ++i) {
      const TCell& cell = cells_[i];
      textBytes += cell.kind == TCellKind::kSharedText ? shared[cell.text.at].size()
                   : cell.kind == TCellKind::kText     ? 3 * std::size_t{cell.text.size}
                                                       : kNumberTextGuess;
      if (i + 1 == rowFirst_[last] || cells_[i + 1].row != cell.row) {
        values += std::size_t{cell.column} + 1;
      }
    }
    const auto width = static_cast<std::size_t>(lastColumn_);
    table.Reserve(last - first, values);
    table.ReserveText(textBytes);
    std::string buffer;
    for (std::size_t r = first; r < last; ++r) {
      const std::size_t t = table.RowCount();
      table.AppendRow();
      std::size_t next = 0;
      for (std::size_t i = rowFirst_[r]; i < rowFirst_[r + 1]; ++i) {
        const TCell& cell = cells_[i];
        const std::string_view text = Utf8(cell, shared, buffer);
        if (text.empty()) continue;
        for (; next < cell.column; ++next) table.AppendUtf8(t, {});
        table.AppendUtf8(t, text);
        ++next;
      }
      table.SetRowLength(t, width);
    }
  }

  // The cell's text in UTF-8: a view of the shared strings' copy, or of `buffer`.
  std::string_view Utf8(const TCell& cell, const TSharedUtf8& shared, std::string& buffer) const {
    if (cell.kind == TCellKind::kSharedText) return shared[cell.text.at];
    const auto convert = [&buffer](std::u16string_view text) {
      // The buffer only grows: filling it with zeros for each value would cost more
      // than converting.
      if (buffer.size() < 3 * text.size()) buffer.resize(3 * text.size());
      return std::string_view(buffer.data(), platform::ToUtf8Lossless(text, buffer.data()));
    };
    if (cell.kind == TCellKind::kText) {
      return convert(std::u16string_view(texts_).substr(cell.text.at, cell.text.size));
    }
    return convert(Text(cell));
  }

  std::u16string Text(const TCell& cell) const {
    switch (cell.kind) {
      case TCellKind::kNumber:
        if (cell.style == TNumberKind::kNumber) return platform::FloatToText(cell.number);
        return WorkbookDateText(cell.number, cell.style, styles_.date1904);
      case TCellKind::kSharedText: {
        const TSharedStrings& shared = book_->Shared();
        const std::uint32_t begin = shared.starts[cell.text.at];
        return shared.characters.substr(begin, shared.starts[cell.text.at + 1] - begin);
      }
      case TCellKind::kText:
        return texts_.substr(cell.text.at, cell.text.size);
      case TCellKind::kBoolean:
        return cell.number != 0 ? u"True" : u"False";
      case TCellKind::kError:
        return ErrorText(static_cast<std::uint8_t>(cell.number));
    }
    return {};
  }

  bool Biff2() const noexcept { return styles_.version == TVersion::kBiff2; }

  TCell NewCell(const TRecord& record, bool attributes) const {
    TCell cell{};
    cell.row = Load16(record.data, kCellRow);
    cell.column = Load16(record.data, kCellColumn);
    if (cell.column >= kMaxColumns) Damaged();
    cell.style = attributes
                     ? styles_.OfFormat(Load8(record.data, kCellAttrFormat) & kAttrFormatMask)
                     : styles_.OfXf(Load16(record.data, kCellXf));
    return cell;
  }
  std::size_t ValueAt(bool attributes) const { return attributes ? kCellValue2 : kCellValue; }

  void AddNumber(TCell cell, double value) {
    cell.kind = TCellKind::kNumber;
    cell.number = value;
    cells_.push_back(cell);
  }
  void AddText(TCell cell, std::u16string_view text) {
    if (text.empty()) return;
    if (texts_.size() + text.size() > UINT32_MAX) throw std::bad_alloc();
    cell.kind = TCellKind::kText;
    cell.text.at = static_cast<std::uint32_t>(texts_.size());
    cell.text.size = static_cast<std::uint32_t>(text.size());
    texts_.append(text);
    cells_.push_back(cell);
  }
  void AddSmall(TCell cell, TCellKind kind, std::uint8_t value) {
    cell.kind = kind;
    cell.number = value;
    cells_.push_back(cell);
  }

  void Read(std::size_t start) {
    // A cell record takes at least 10 bytes (6 for each further cell of a MULRK): room
    // for a share of what the rest of the stream can hold saves most regrowing.
    constexpr std::size_t kBytesPerCellEstimate = 16;
    cells_.reserve((book_->Stream().size() - std::min(start, book_->Stream().size())) /
                   kBytesPerCellEstimate);
    TRecordReader reader(book_->Stream(), start);
    TRecord record;
    if (!reader.Next(record) || !IsBof(record.id)) Damaged();
    int depth = 1;  // charts and objects in the sheet bring substreams of their own
    std::optional<TCell> pendingText;  // a formula whose text is in the next STRING record
    while (depth > 0) {
      if (!reader.Next(record)) Damaged();  // the sheet ends before its EOF
      if (IsBof(record.id)) {
        ++depth;
        continue;
      }
      if (record.id == rec::kEof) {
        --depth;
        continue;
      }
      if (depth != 1) continue;
      if (record.id == rec::kString || record.id == rec::kString2) {
        if (!pendingText) continue;
        std::u16string text;
        if (record.id == rec::kString2) {
          text = styles_.Text(record.data, 1, Load8(record.data, 0));
        } else if (styles_.version == TVersion::kBiff8) {
          std::vector<std::string_view> parts{
              record.data.substr(std::min<std::size_t>(2, record.data.size()))};
          reader.TakeContinues(parts);
          TContinuedReader continued(std::move(parts));
          continued.UnicodeString(Load16(record.data, 0), text);
        } else {
          text = styles_.Text(record.data, 2, Load16(record.data, 0));
        }
        AddText(*pendingText, text);
        pendingText.reset();
        continue;
      }
      if (ReadCell(record, pendingText)) continue;
      if (styles_.version < TVersion::kBiff5)
        styles_.Take(record);
      else if (record.id == rec::kFilePass)
        throw TEncrypted{};
    }
  }

  // A cell record; false for any other record.
  bool ReadCell(const TRecord& record, std::optional<TCell>& pendingText) {
    const bool biff2 = Biff2();
    switch (record.id) {
      case rec::kBlank2:
      case rec::kBlank:
      case rec::kMulBlank:
        return true;
      case rec::kInteger2:
        if (!biff2) return false;
        pendingText.reset();
        AddNumber(NewCell(record, true), Load16(record.data, kCellValue2));
        return true;
      case rec::kNumber2:
      case rec::kNumber: {
        const bool attributes = record.id == rec::kNumber2;
        if (attributes && !biff2) return false;
        pendingText.reset();
        AddNumber(NewCell(record, attributes), LoadDouble(record.data, ValueAt(attributes)));
        return true;
      }
      case rec::kRk:
        pendingText.reset();
        AddNumber(NewCell(record, false), RkValue(Load32(record.data, kCellValue)));
        return true;
      case rec::kMulRk: {
        pendingText.reset();
        // Row, first column, then an XF index and an RK value per cell, then the last
        // column.
        const std::size_t row = Load16(record.data, kCellRow);
        std::size_t column = Load16(record.data, kCellColumn);
        for (std::size_t at = kCellXf; at + kMulRkEntry + 2 <= record.data.size();
             at += kMulRkEntry, ++column) {
          if (column >= kMaxColumns) Damaged();
          TCell cell{};
          cell.row = static_cast<std::uint32_t>(row);
          cell.column = static_cast<std::uint16_t>(column);
          cell.style = styles_.OfXf(Load16(record.data, at));
          AddNumber(cell, RkValue(Load32(record.data, at + 2)));
        }
        return true;
      }
      case rec::kLabel2:
      case rec::kLabel:
      case rec::kRString: {
        const bool attributes = record.id == rec::kLabel2;
        if (attributes && !biff2) return false;
        pendingText.reset();
        const TCell cell = NewCell(record, attributes);
        const std::size_t at = ValueAt(attributes);
        if (attributes) {
          AddText(cell, styles_.Text(record.data, at + 1, Load8(record.data, at)));
        } else {
          AddText(cell, styles_.Text(record.data, at + 2, Load16(record.data, at)));
        }
        return true;
      }
      case rec::kLabelSst: {
        pendingText.reset();
        TCell cell = NewCell(record, false);
        const std::uint32_t index = Load32(record.data, kCellValue);
        const TSharedStrings& shared = book_->Shared();
        // A text that is not there: the cell is left empty, and counted.
        if (index >= shared.Count()) {
          ++unread_;
          return true;
        }
        if (shared.starts[index] == shared.starts[index + 1]) return true;  // empty
        cell.kind = TCellKind::kSharedText;
        cell.text.at = index;
        cells_.push_back(cell);
        return true;
      }
      case rec::kBoolErr2:
      case rec::kBoolErr: {
        const bool attributes = record.id == rec::kBoolErr2;
        if (attributes && !biff2) return false;
        pendingText.reset();
        const std::size_t at = ValueAt(attributes);
        const std::uint8_t value = Load8(record.data, at);
        const bool error = Load8(record.data, at + 1) != 0;
        AddSmall(NewCell(record, attributes), error ? TCellKind::kError : TCellKind::kBoolean,
                 error ? value : (value != 0 ? 1 : 0));
        return true;
      }
      case rec::kFormula:
      case rec::kFormula3:
      case rec::kFormula4: {
        pendingText.reset();
        const bool attributes = biff2 && record.id == rec::kFormula;
        const TCell cell = NewCell(record, attributes);
        const std::size_t at = ValueAt(attributes);
        if (Load16(record.data, at + kResultMarker) != kNotANumber) {
          AddNumber(cell, LoadDouble(record.data, at));
          return true;
        }
        const std::uint8_t value = Load8(record.data, at + kResultValue);
        switch (Load8(record.data, at + kResultType)) {
          case kResultText:
            pendingText = cell;
            break;
          case kResultBoolean:
            AddSmall(cell, TCellKind::kBoolean, value != 0 ? 1 : 0);
            break;
          case kResultError:
            AddSmall(cell, TCellKind::kError, value);
            break;
          default:  // an empty text
            break;
        }
        return true;
      }
      default:
        return false;
    }
  }

  // Orders the cells (a later record for the same cell wins) and indexes the rows.
  void Index() {
    const auto before = [](const TCell& a, const TCell& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    };
    if (!std::is_sorted(cells_.begin(), cells_.end(), before)) {
      std::stable_sort(cells_.begin(), cells_.end(), before);
    }
    std::size_t out = 0;
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      if (out > 0 && cells_[out - 1].row == cells_[i].row &&
          cells_[out - 1].column == cells_[i].column) {
        cells_[out - 1] = cells_[i];
      } else {
        cells_[out++] = cells_[i];
      }
    }
    cells_.resize(out);
    for (const TCell& cell : cells_) {
      lastColumn_ = std::max(lastColumn_, cell.column + 1);
    }
    lastRow_ = cells_.empty() ? 0 : static_cast<int>(cells_.back().row) + 1;
    // Each row is stored up to its last value, which is the last cell of the row.
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      if (i + 1 == cells_.size() || cells_[i + 1].row != cells_[i].row) {
        storedValues_ += std::size_t{cells_[i].column} + 1;
      }
    }
    rowFirst_.assign(static_cast<std::size_t>(lastRow_) + 1, 0);
    std::size_t i = 0;
    for (std::size_t r = 0; r <= static_cast<std::size_t>(lastRow_); ++r) {
      while (i < cells_.size() && cells_[i].row < r) ++i;
      rowFirst_[r] = static_cast<std::uint32_t>(i);
    }
  }

  std::shared_ptr<const TXlsWorkbook> book_;
  TStyles styles_;  // the workbook's, and before Excel 5.0 what the sheet adds
  std::vector<TCell> cells_;
  std::u16string texts_;                 // the texts of cells that are not shared strings
  std::vector<std::uint32_t> rowFirst_;  // rowFirst_[r]: index in cells_ of row r's first
  std::size_t unread_ = 0;
  int lastRow_ = 0;
  int lastColumn_ = 0;
  std::size_t storedValues_ = 0;
};

// Reads a sheet, telling a damaged, encrypted or too large one in the user's words.
template <class Use>
auto TXlsWorkbook::WithSheet(int number, const Use& use) {
  CheckNumber(number);
  try {
    auto sheet = std::make_unique<TXlsSheet>(shared_from_this(),
                                             sheets_[static_cast<std::size_t>(number - 1)].start);
    unread_ = sheet->Unread();
    return use(std::move(sheet));
  } catch (const TDamaged& e) {
    throw ESpreadsheetError(msg::kDamaged, DamageDetail(e));
  } catch (const TEncrypted& e) {
    throw ESpreadsheetError(msg::kPassword, e.detail);
  } catch (const std::bad_alloc& e) {
    throw ESpreadsheetError(msg::kNoMemory, e.what());
  }
}

std::unique_ptr<TSpreadsheetSheet> TXlsWorkbook::Sheet(int number) {
  return WithSheet(number, [](std::unique_ptr<TXlsSheet> sheet) {
    return std::unique_ptr<TSpreadsheetSheet>(std::move(sheet));
  });
}

bool TXlsWorkbook::ReadSheet(int number, TStringTable& table) {
  return WithSheet(number, [&table](std::unique_ptr<TXlsSheet> sheet) {
    sheet->MoveTo(table);
    return true;
  });
}

// Holds the shared workbook, so that sheets can hold it too.
class TXlsWorkbookHandle final : public TSpreadsheetWorkbook {
 public:
  explicit TXlsWorkbookHandle(std::shared_ptr<TXlsWorkbook> book) : book_(std::move(book)) {}
  int SheetCount() override { return book_->SheetCount(); }
  std::u16string SheetName(int number) override { return book_->SheetName(number); }
  std::unique_ptr<TSpreadsheetSheet> Sheet(int number) override { return book_->Sheet(number); }
  bool ReadSheet(int number, TStringTable& table) override {
    return book_->ReadSheet(number, table);
  }
  std::size_t UnreadCells() override { return book_->UnreadCells(); }

 private:
  std::shared_ptr<TXlsWorkbook> book_;
};

}  // namespace

std::unique_ptr<TSpreadsheetWorkbook> ReadXlsWorkbook(std::string bytes,
                                                      std::u16string bareSheetName) {
  try {
    return std::make_unique<TXlsWorkbookHandle>(
        std::make_shared<TXlsWorkbook>(std::move(bytes), std::move(bareSheetName)));
  } catch (const TDamaged& e) {
    throw ESpreadsheetError(msg::kDamaged, DamageDetail(e));
  } catch (const TEncrypted& e) {
    throw ESpreadsheetError(msg::kPassword, e.detail);
  } catch (const std::bad_alloc& e) {
    throw ESpreadsheetError(msg::kNoMemory, e.what());
  }
}

std::unique_ptr<TSpreadsheetWorkbook> OpenXlsWorkbook(const std::u16string& fileName) {
  // A file that shrank meanwhile is read as far as it goes; what is missing shows as damage.
  std::string bytes;
  if (platform::TResult read = platform::ReadWholeFile(fileName, bytes); !read) {
    if (read.Failure().Reason == platform::kOutOfMemoryText)
      throw platform::EFailure(read.Failure());
    throw ESpreadsheetError(msg::kCannotRead, platform::ToUtf8(read.Failure().Reason));
  }
  return ReadXlsWorkbook(std::move(bytes), platform::FromPath(platform::ToPath(fileName).stem()));
}

}  // namespace zd
