#include "dbf/dbf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/byteorder.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/utf.h"

namespace zd::dbf {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kJulianDayOfDayZero = 1'721'425;  // Julian day of 31 December 0000
constexpr std::uint8_t kBlank = 0x20;

// A date field that holds no valid date reads as day 0 of the serial date count that
// date values are stored in (30 December 1899): the column keeps showing dates, and all
// damaged dates read alike instead of each as its own damaged digits.
constexpr std::int64_t kUnreadableDateYear = 1899;
constexpr int kUnreadableDateMonth = 12;
constexpr int kUnreadableDateDay = 30;

// The field's bytes, zero-padded to N: a field that runs past its record reads as zeros
// there instead of reading outside the record.
template <std::size_t N>
std::array<std::uint8_t, N> FixedBytes(std::string_view bytes) {
  std::array<std::uint8_t, N> out{};
  std::memcpy(out.data(), bytes.data(), std::min(N, bytes.size()));
  return out;
}

bool AllZero(const std::uint8_t* p, std::size_t n) {
  return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && static_cast<std::uint8_t>(s.back()) == kBlank) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && static_cast<std::uint8_t>(s.front()) == kBlank) s.remove_prefix(1);
  return s;
}

void AppendAscii(std::u16string& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

void AppendFloat(std::u16string& out, double value) { out += platform::FloatToText(value); }

// Two upper-case hexadecimal digits per byte, nothing between them.
void AppendHex(std::u16string& out, std::string_view bytes) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  const std::size_t at = out.size();
  out.resize(at + 2 * bytes.size());
  char16_t* dst = out.data() + at;
  for (unsigned char b : bytes) {
    *dst++ = kDigits[b >> 4];
    *dst++ = kDigits[b & 0x0F];
  }
}

// A date part of a D field: an integer; 1 for a part the text does not reach (a date
// without its day), none for characters that are no number.
std::optional<std::int64_t> DatePart(std::string_view text, std::size_t from, std::size_t length) {
  std::string_view part = from < text.size() ? text.substr(from, length) : std::string_view();
  // Characters past the end count as blanks, and blanks are no number.
  if (part.size() < length) return part.empty() ? std::optional<std::int64_t>(1) : std::nullopt;
  return ParseIntegerText(part, std::numeric_limits<std::int32_t>::min(),
                          std::numeric_limits<std::int32_t>::max());
}

// Block number written as text: blanks mean no memo, anything but a number gives 0.
std::int64_t TextBlockNumber(std::string_view bytes) {
  const std::string_view text = TrimLeft(TrimRight(bytes));
  if (text.empty()) return 0;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') negative = text[i++] == '-';
  if (i == text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return 0;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

TDbf::TDbf() { TDbfGlobals::Instance(); }

TDbf::~TDbf() { Close(); }

void TDbf::SetFilePath(std::u16string_view path) {
  if (active_) throw EDatabaseError("Cannot perform this operation on an open dataset");
  filePath_ = path;
  if (!filePath_.empty() && filePath_.back() != u'/') filePath_.push_back(u'/');
}

void TDbf::SetTableName(std::u16string_view name) {
  const auto slash = name.rfind(u'/');
  if (slash != std::u16string_view::npos) {
    SetFilePath(name.substr(0, slash + 1));
    name.remove_prefix(slash + 1);
  }
  tableName_ = name;
}

std::u16string TDbf::AbsoluteTablePath() const {
  // The path stays the platform's own (UTF-8 on Linux) all the way to the file system:
  // a folder with Czech letters in its name opens like any other.
  std::u16string path = filePath_;
  if (path.empty() || path.front() != u'/') path = platform::ExecutableDirectory() + path;
  if (!path.empty() && path.back() != u'/') path.push_back(u'/');
  return path + tableName_;
}

void TDbf::Open() {
  if (active_) return;
  const std::u16string path = AbsoluteTablePath();
  try {
    dbfFile_ = std::make_unique<TDbfFile>(platform::ToPath(path), path);
    dbfFile_->OpenTable();
    if (dbfFile_->ForceClose()) ThrowAborted();
    RenameDuplicates();
    memoSlots_.assign(static_cast<std::size_t>(dbfFile_->FieldDefs().Count()), TMemoSlot{});
    const auto length = static_cast<std::size_t>(dbfFile_->RecordLength());
    current_.assign(length, 0);
    scratch_.assign(length, 0);
    cursor_ = std::make_unique<TDbfCursor>(*dbfFile_);
    cursor_->First();
    ansiDecoder_.Reset(platform::AnsiCodePage());
    tableDecoderReady_ = false;
    dateTexts_.clear();
    memoBytesOut_ = 0;
    memoStarts_.clear();
    memoStartsRead_ = false;
    TMemoFile* memo = dbfFile_->MemoFile();
    const std::int64_t files = dbfFile_->CurrentFileSize() + (memo ? memo->CurrentFileSize() : 0);
    memoBudget_ = kMemoBudgetFactor * files + kMemoBudgetAllowance;
    if (memo) memo->SetNextMemoStart([this](std::int64_t block) { return NextMemoStart(block); });
  } catch (...) {
    cursor_.reset();
    dbfFile_.reset();
    throw;
  }
  active_ = true;
  First();
}

void TDbf::Close() {
  memoSlots_.clear();
  memoStarts_.clear();
  memoStartsRead_ = false;
  cursor_.reset();
  current_.clear();
  scratch_.clear();
  dbfFile_.reset();
  dateTexts_.clear();
  currentNumber_ = -1;
  eof_ = true;
  active_ = false;
}

void TDbf::SetTableCodePage(CodePage codePage) {
  if (dbfFile_) dbfFile_->SetUseCodePage(codePage);
}

void TDbf::RenameDuplicates() {
  TDbfFieldDefs& defs = dbfFile_->FieldDefs();
  // The number each name last ended at. Names are only ever added, so every number up
  // to it is still taken when the same name comes again, and the search goes on from
  // there: a header of two thousand equal names would otherwise try every number
  // against every name for each field, and opening it would take minutes.
  std::unordered_map<std::u16string, int> lastNumber;
  for (int i = 0; i < defs.Count(); ++i) {
    const std::u16string base = defs.Items(i).FieldName();
    auto taken = [&](const std::u16string& candidate) {
      for (int k = 0; k < i; ++k)
        if (platform::SameTextIgnoreCase(defs.Items(k).FieldName(), candidate)) return true;
      return false;
    };
    int& k = lastNumber[base];
    std::u16string name = base;
    if (k > 0) {
      ++k;
      AppendInteger(name, k);
    } else {
      k = 1;
    }
    while (taken(name)) {
      ++k;
      name = base;
      AppendInteger(name, k);
    }
    if (name != base) defs.Items(i).SetFieldName(name);
  }
}

std::int32_t TDbf::FileRecordCount() { return active_ ? dbfFile_->FileRecordCount() : 0; }

TDbf::TFetch TDbf::FetchNext(std::vector<std::uint8_t>& buffer, std::int32_t& number) {
  number = -1;
  if (!cursor_) return TFetch::kEnd;
  for (;;) {
    if (!cursor_->Next()) return TFetch::kEnd;
    const std::int32_t n = cursor_->RecordNumber();
    if (n == 0 || !dbfFile_->RecordExists(n)) return TFetch::kError;
    const std::int32_t got = dbfFile_->ReadRecord(n, buffer.data());
    // A record cut short by a file shrinking under us reads as zeros past the cut.
    if (got < static_cast<std::int32_t>(buffer.size()))
      std::fill(buffer.begin() + std::max(got, 0), buffer.end(), 0);
    if (showDeleted_ || buffer.empty() || buffer[0] != static_cast<std::uint8_t>(kDeletedFlag)) {
      number = n;
      return TFetch::kFound;
    }
  }
}

std::int32_t TDbf::LiveRecordCount() {
  if (!active_) return 0;
  const std::int32_t remembered = cursor_->RecordNumber();
  cursor_->First();
  std::int32_t count = 0;
  std::int32_t number;
  while (FetchNext(scratch_, number) == TFetch::kFound) ++count;
  cursor_->SetRecordNumber(remembered);
  return count;
}

void TDbf::First() {
  if (!active_) return;
  cursor_->First();
  std::int32_t number;
  if (FetchNext(current_, number) == TFetch::kFound) {
    currentNumber_ = number;
    eof_ = false;
  } else {
    currentNumber_ = -1;
    eof_ = true;
  }
}

void TDbf::Next() {
  if (!active_ || eof_) return;
  cursor_->SetRecordNumber(currentNumber_);
  // Fetch into the scratch buffer, so that the current record stays as it was when
  // there is no next one.
  std::int32_t number;
  if (FetchNext(scratch_, number) == TFetch::kFound) {
    current_.swap(scratch_);
    currentNumber_ = number;
  } else {
    cursor_->SetRecordNumber(currentNumber_);
    eof_ = true;
  }
}

std::u16string TDbf::FieldText(int j) {
  std::u16string text;
  AppendFieldText(j, text);
  return text;
}

const TTextDecoder& TDbf::TableDecoder() {
  const CodePage codePage = dbfFile_->UseCodePage();
  if (!tableDecoderReady_ || tableDecoder_.RequestedCodePage() != codePage) {
    tableDecoder_.Reset(codePage);
    tableDecoderReady_ = true;
  }
  return tableDecoder_;
}

// One case per binary storage form, kept side by side in one switch so that a form's
// reading is found in one place; the forms stored as text go through AppendTextRule.
void TDbf::AppendFieldText(int j, std::u16string& out) {
  if (!active_ || currentNumber_ < 0 || j < 0 || j >= dbfFile_->FieldDefs().Count()) return;
  const TDbfFieldDef& def = dbfFile_->FieldDefs().Items(j);
  // The field's bytes, kept inside the record whatever the descriptors claim.
  const std::size_t recordLength = current_.size();
  const std::size_t begin = std::min<std::size_t>(std::max(def.ByteOffset(), 0), recordLength);
  const std::size_t end = std::min<std::size_t>(
      begin + static_cast<std::size_t>(std::max(def.Size(), 0)), recordLength);
  const std::string_view bytes(reinterpret_cast<const char*>(current_.data()) + begin, end - begin);
  const bool foxPro = dbfFile_->FormatVersion() == TXBaseVersion::xFoxPro;

  // A type no version defines: its bytes as they are, as for varbinary.
  if (def.FieldType() == TFieldType::ftUnknown) {
    AppendHex(out, bytes);
    return;
  }
  switch (def.NativeFieldType()) {
    case 'I':
    case '+': {
      const auto b = FixedBytes<4>(bytes);
      if (def.NativeFieldType() == 'I' && foxPro) {
        AppendInteger(out, static_cast<std::int32_t>(platform::le::Load32(b.data())));
      } else if (!AllZero(b.data(), 4)) {
        AppendInteger(out, static_cast<std::int32_t>(platform::be::Load32(b.data()) ^ 0x80000000u));
      }
      return;
    }
    case 'O': {
      const auto b = FixedBytes<8>(bytes);
      if (AllZero(b.data(), 8)) return;
      std::uint64_t bits = platform::be::Load64(b.data());
      // Stored so that the bytes sort like the numbers: positive values have the sign
      // bit set, negative ones are inverted whole.
      bits = (bits >> 63) ? bits & ~(std::uint64_t(1) << 63) : ~bits;
      AppendFloat(out, std::bit_cast<double>(bits));
      return;
    }
    case 'Y': {
      const auto b = FixedBytes<8>(bytes);
      AppendCurrency(out, static_cast<std::int64_t>(platform::le::Load64(b.data())),
                     platform::DecimalSeparator());
      return;
    }
    case 'T':
      if (!foxPro && def.Size() > 8 && AppendDigitStamp(bytes, out)) return;
      [[fallthrough]];
    case '@':
      AppendBinaryStamp(def.NativeFieldType() == 'T', bytes, out);
      return;
    case 'B':
      if (foxPro) {
        const auto b = FixedBytes<8>(bytes);
        AppendFloat(out, std::bit_cast<double>(platform::le::Load64(b.data())));
        return;
      }
      [[fallthrough]];
    case 'M':
    case 'G': {
      const std::string& contents = MemoContents(j, bytes);
      if (def.FieldType() == TFieldType::ftMemo)
        TableDecoder().AppendTo(contents, out);
      else
        ansiDecoder_.AppendTo(contents, out);
      return;
    }
    // Binary values become hexadecimal digits: every byte survives the way through the
    // grid and a saved text file, whatever the code pages.
    case 'W':
      AppendHex(out, MemoContents(j, bytes));
      return;
    case 'Q':
      AppendHex(out, VariableValue(def, bytes));
      return;
    case 'V':
      TableDecoder().AppendTo(VariableValue(def, bytes), out);
      return;
    default:
      AppendTextRule(def, bytes, out);
      return;
  }
}

// FoxPro's T field holds a Julian day and milliseconds; dBase 7's @ field a double of
// milliseconds since day one.
void TDbf::AppendBinaryStamp(bool julian, std::string_view bytes, std::u16string& out) {
  const auto b = FixedBytes<8>(bytes);
  if (julian) {
    if (AllZero(b.data(), 8)) return;
    const std::int64_t day =
        std::int64_t(static_cast<std::int32_t>(platform::le::Load32(b.data()))) -
        kJulianDayOfDayZero;
    const std::int64_t ms = static_cast<std::int32_t>(platform::le::Load32(b.data() + 4));
    AppendDateTime(day, ms, out);
  } else {
    if (AllZero(b.data(), 4) || AllZero(b.data() + 4, 4)) return;
    std::uint64_t bits = platform::be::Load64(b.data());
    // A timestamp is never negative: a set sign bit is the byte-sortable form that
    // O fields use (sign bit flipped), which some writers use here too. Reading it
    // that way gives its value instead of failing the whole import.
    if (bits >> 63) bits &= ~(std::uint64_t(1) << 63);
    const double value = std::bit_cast<double>(bits);
    // Beyond about 2^62 ms (146 million years) the value is no timestamp at all.
    if (!std::isfinite(value) || std::fabs(value) > 4.0e18) ThrowInvalidTimestamp(0, 0);
    const std::int64_t m = std::llround(value);
    AppendDateTime(m / kMsPerDay, m % kMsPerDay, out);
  }
}

void TDbf::AppendTextRule(const TDbfFieldDef& def, std::string_view bytes, std::u16string& out) {
  std::string_view text = TrimRight(bytes);
  if (def.FieldType() != TFieldType::ftString) text = TrimLeft(text);
  if (text.empty()) return;
  switch (def.FieldType()) {
    case TFieldType::ftString: {
      if (const auto zero = text.find('\0'); zero != std::string_view::npos)
        text = text.substr(0, zero);
      TableDecoder().AppendTo(text, out);
      return;
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger: {
      const auto value = ParseIntegerText(text, std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max());
      std::int64_t v = value.value_or(0);
      if (def.FieldType() == TFieldType::ftSmallint) v = static_cast<std::int16_t>(v);
      AppendInteger(out, v);
      return;
    }
    case TFieldType::ftLargeint: {
      const auto value = ParseIntegerText(text, std::numeric_limits<std::int64_t>::min(),
                                          std::numeric_limits<std::int64_t>::max());
      AppendInteger(out, value.value_or(0));
      return;
    }
    case TFieldType::ftFloat:
      AppendFloat(out, ParseFloatText(text, platform::DecimalSeparator()));
      return;
    case TFieldType::ftDate: {
      const std::optional<std::int64_t> year = DatePart(text, 0, 4);
      const std::optional<std::int64_t> month = DatePart(text, 4, 2);
      const std::optional<std::int64_t> day = DatePart(text, 6, 2);
      if (year && month && day && IsValidDate(*year, *month, *day)) {
        AppendDate(*year, static_cast<int>(*month), static_cast<int>(*day), out);
      } else if (text.find_first_not_of('0') == std::string_view::npos) {
        // The empty date some writers store as zeros.
        AppendDate(kUnreadableDateYear, kUnreadableDateMonth, kUnreadableDateDay, out);
      } else {
        // No date: what the field holds, rather than a day it never said.
        TableDecoder().AppendTo(text, out);
      }
      return;
    }
    case TFieldType::ftBoolean:
      switch (text[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
          AppendAscii(out, "True");
          return;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
          AppendAscii(out, "False");
          return;
        case '?':  // not set
          return;
        default:
          // Not a logical value: what the field holds, rather than a made-up False.
          TableDecoder().AppendTo(text.substr(0, 1), out);
          return;
      }
    default:
      // _NULLFLAGS (ftBytes) holds bits about the other fields, not a value a user
      // compares: it gives the empty text.
      return;
  }
}

// A T field outside FoxPro is 14 characters wide. Tables that have one store the
// stamp as digits, YYYYMMDDhhmmss, and blanks mean no stamp; anything else is left to
// the caller, which reads it like a FoxPro stamp from its first 8 bytes.
bool TDbf::AppendDigitStamp(std::string_view bytes, std::u16string& out) {
  const std::string_view text = TrimLeft(TrimRight(bytes));
  if (text.empty()) return true;
  const bool digits = text.size() >= 8 && std::all_of(text.begin(), text.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return false;
  auto part = [&](std::size_t from, std::size_t length) -> int {
    if (from + length > text.size()) return 0;
    int value = 0;
    for (std::size_t k = from; k < from + length; ++k) value = value * 10 + (text[k] - '0');
    return value;
  };
  const int year = part(0, 4), month = part(4, 2), day = part(6, 2);
  int hour = part(8, 2), minute = part(10, 2), second = part(12, 2);
  if (!IsValidDate(year, month, day)) {
    // Zeros are the empty stamp; other digits that make no date are shown as they are.
    if (text.find_first_not_of('0') == std::string_view::npos)
      AppendDate(kUnreadableDateYear, kUnreadableDateMonth, kUnreadableDateDay, out);
    else
      AppendAscii(out, text);
    return true;
  }
  if (hour > 23 || minute > 59 || second > 59) hour = minute = second = 0;
  out += platform::DateTimeToText(year, month, day, hour, minute, second);
  return true;
}

void TDbf::AppendDate(std::int64_t year, int month, int day, std::u16string& out) {
  const std::int64_t days = DaysFromCivil(year, month, day);
  if (days <= 0 || days > std::numeric_limits<std::int32_t>::max()) {
    out += platform::DateToText(static_cast<int>(year), month, day);
    return;
  }
  if (dateTexts_.empty()) dateTexts_.resize(kDateSlots);
  TDateText& slot = dateTexts_[static_cast<std::size_t>(days) & (kDateSlots - 1)];
  if (slot.day != days) {
    const std::u16string text = platform::DateToText(static_cast<int>(year), month, day);
    // A date form that does not fit a slot simply goes without the cache.
    if (text.size() > std::size(slot.text) ||
        std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; })) {
      out += text;
      return;
    }
    std::transform(text.begin(), text.end(), slot.text,
                   [](char16_t c) { return static_cast<char>(c); });
    slot.length = static_cast<std::uint8_t>(text.size());
    slot.day = static_cast<std::int32_t>(days);
  }
  const std::size_t at = out.size();
  out.resize(at + slot.length);
  for (std::size_t k = 0; k < slot.length; ++k)
    out[at + k] = static_cast<char16_t>(static_cast<unsigned char>(slot.text[k]));
}

void TDbf::AppendDateTime(std::int64_t day, std::int64_t milliseconds, std::u16string& out) {
  if (day <= 0 || milliseconds < 0) ThrowInvalidTimestamp(day, milliseconds);
  const std::int64_t total = day * kMsPerDay + milliseconds;
  const std::int64_t days = total / kMsPerDay;
  std::int64_t rest = (total % kMsPerDay) / 1000;  // milliseconds alone do not show
  const int second = static_cast<int>(rest % 60);
  rest /= 60;
  const int minute = static_cast<int>(rest % 60);
  const int hour = static_cast<int>(rest / 60);
  std::int64_t year;
  int month, dayOfMonth;
  CivilFromDays(days, year, month, dayOfMonth);
  if (year <= 9999) {
    out +=
        platform::DateTimeToText(static_cast<int>(year), month, dayOfMonth, hour, minute, second);
    return;
  }
  // The locale's date forms stop at 9999; later stamps keep their value in ISO form.
  char buffer[48];
  int n = std::snprintf(buffer, sizeof buffer, "%lld-%02d-%02d", static_cast<long long>(year),
                        month, dayOfMonth);
  AppendAscii(out, std::string_view(buffer, static_cast<std::size_t>(n)));
  if (hour != 0 || minute != 0 || second != 0) {
    out.push_back(u' ');
    out += platform::TimeToText(hour, minute, second);
  }
}

std::int64_t TDbf::MemoBlockNumber(int j, std::string_view bytes) const {
  if (bytes.size() == 4 && dbfFile_->FieldDefs().Items(j).Size() == 4)
    return static_cast<std::int32_t>(
        platform::le::Load32(reinterpret_cast<const std::uint8_t*>(bytes.data())));
  return TextBlockNumber(bytes);
}

const std::string& TDbf::MemoContents(int j, std::string_view bytes) {
  TMemoSlot& slot = memoSlots_[static_cast<std::size_t>(j)];
  const std::int64_t block = MemoBlockNumber(j, bytes);
  if (block <= 0) {
    static const std::string kEmpty;
    return kEmpty;
  }
  TMemoFile* memo = dbfFile_->MemoFile();
  if (block != slot.block) {
    slot.contents = memo ? memo->ReadMemoText(block) : std::string();
    slot.block = block;
  }
  memoBytesOut_ += static_cast<std::int64_t>(slot.contents.size());
  if (memoBytesOut_ > memoBudget_) {
    ThrowMemoDamaged(memo ? memo->DisplayPath() : std::u16string(), memoBudget_, j,
                     dbfFile_->FieldDefs().Items(j).FieldName());
  }
  return slot.contents;
}

std::int64_t TDbf::NextMemoStart(std::int64_t block) {
  if (!memoStartsRead_) {
    memoStartsRead_ = true;
    // Every record counts, deleted ones too: their memos still take their blocks. The
    // records are read in large pieces straight from the file, so that the walk in
    // progress keeps its place.
    const TDbfFieldDefs& defs = dbfFile_->FieldDefs();
    std::vector<int> fields;
    for (int j = 0; j < defs.Count(); ++j)
      if (defs.Items(j).HasMemoContents()) fields.push_back(j);
    const std::int64_t length = dbfFile_->RecordLength();
    const std::int64_t count = dbfFile_->FileRecordCount();
    if (!fields.empty() && length > 0) {
      const std::int64_t perRead = std::max<std::int64_t>(1, kReadAheadBytes / length);
      std::vector<std::uint8_t> chunk(static_cast<std::size_t>(perRead * length));
      for (std::int64_t first = 1; first <= count; first += perRead) {
        const std::int64_t n = std::min(perRead, count - first + 1);
        const std::int64_t got =
            dbfFile_->ReadRange(chunk.data(), n * length, dbfFile_->PageAddress(first));
        for (std::int64_t r = 0; (r + 1) * length <= got; ++r) {
          const std::string_view record(reinterpret_cast<const char*>(chunk.data() + r * length),
                                        static_cast<std::size_t>(length));
          for (int j : fields) {
            const TDbfFieldDef& def = defs.Items(j);
            const std::size_t at =
                std::min<std::size_t>(std::max(def.ByteOffset(), 0), record.size());
            const std::string_view bytes =
                record.substr(at, static_cast<std::size_t>(std::max(def.Size(), 0)));
            const std::int64_t start = MemoBlockNumber(j, bytes);
            if (start > 0) memoStarts_.push_back(start);
          }
        }
        if (got < n * length) break;
      }
    }
    std::sort(memoStarts_.begin(), memoStarts_.end());
    memoStarts_.erase(std::unique(memoStarts_.begin(), memoStarts_.end()), memoStarts_.end());
  }
  const auto next = std::upper_bound(memoStarts_.begin(), memoStarts_.end(), block);
  return next == memoStarts_.end() ? std::numeric_limits<std::int64_t>::max() : *next;
}

// A varchar or varbinary value: when the field's bit in _NULLFLAGS is set, the value is
// shorter than the field and its length stands in the field's last byte; otherwise the
// value fills the field (a varchar without its trailing blanks).
std::string_view TDbf::VariableValue(const TDbfFieldDef& def, std::string_view bytes) const {
  const int bit = def.VarLengthPosition();
  const int flagsField = dbfFile_->NullFlagsField();
  bool shorter = false;
  if (bit >= 0 && flagsField >= 0) {
    const TDbfFieldDef& flags = dbfFile_->FieldDefs().Items(flagsField);
    const std::size_t at =
        static_cast<std::size_t>(std::max(flags.ByteOffset(), 0)) + std::size_t(bit / 8);
    if (bit / 8 < flags.Size() && at < current_.size()) shorter = (current_[at] >> (bit % 8)) & 1;
  }
  if (shorter && !bytes.empty()) {
    const std::size_t length = static_cast<unsigned char>(bytes.back());
    return bytes.substr(0, std::min(length, bytes.size() - 1));
  }
  return def.NativeFieldType() == 'V' ? TrimRight(bytes) : bytes;
}

}  // namespace zd::dbf
