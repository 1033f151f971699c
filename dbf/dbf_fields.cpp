#include "dbf/dbf_fields.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace zd::dbf {

namespace {

bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TFieldType TDbfFieldDef::SetNativeFieldType(char letter, int storedWidth, int storedDecimals,
                                            TXBaseVersion version) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  const bool foxPro = version == TXBaseVersion::xFoxPro;
  nativeFieldType_ = letter;
  size_ = storedWidth;
  precision_ = storedDecimals;
  auto fix = [this](TFieldType type, int size, int precision) {
    fieldType_ = type;
    size_ = size;
    precision_ = precision;
  };
  switch (static_cast<unsigned char>(letter)) {
    case 'C':
      fix(TFieldType::ftString, std::min(storedWidth, foxPro ? 65535 : 255), 0);
      break;
    case 'N':
    case 'F': {
      // The type follows the stored width and decimals, before they are bounded.
      TFieldType type = storedDecimals != 0 ? TFieldType::ftFloat
                        : storedWidth <= 4  ? TFieldType::ftSmallint
                        : storedWidth <= 9  ? TFieldType::ftInteger
                                            : TFieldType::ftLargeint;
      const int size = std::clamp(storedWidth, 1, 20);
      fix(type, size, std::max(0, std::min(storedDecimals, size - 2)));
      break;
    }
    case 'D':
      fix(TFieldType::ftDate, 8, 0);
      break;
    case 'L':
      fix(TFieldType::ftBoolean, 1, 0);
      break;
    case 'M':
    case 'G': {
      const int size = foxPro ? (storedWidth == 4 || storedWidth == 10 ? storedWidth : 4) : 10;
      fix(letter == 'M' ? TFieldType::ftMemo : TFieldType::ftDBaseOle, size, 0);
      break;
    }
    case 'B':
      if (foxPro)
        fix(TFieldType::ftFloat, storedWidth, storedDecimals);
      else
        fix(TFieldType::ftBlob, 10, 0);
      break;
    case 'I':
      fix(TFieldType::ftInteger, 4, 0);
      break;
    case '+':
      fix(version == TXBaseVersion::xBaseVII ? TFieldType::ftAutoInc : TFieldType::ftUnknown, 4, 0);
      break;
    case 'O':
      fix(TFieldType::ftFloat, 8, 0);
      break;
    case '@':
      fix(TFieldType::ftDateTime, 8, 0);
      break;
    case 'T':
      fix(TFieldType::ftDateTime, foxPro ? 8 : 14, 0);
      break;
    case 'Y':
      fix(TFieldType::ftBCD, 8, 4);
      break;
    case '0':
      fix(TFieldType::ftBytes, storedWidth, storedDecimals);
      break;
    // Visual FoxPro's varchar, varbinary and blob.
    case 'V':
      fix(foxPro ? TFieldType::ftString : TFieldType::ftUnknown, storedWidth, 0);
      break;
    case 'Q':
      fix(foxPro ? TFieldType::ftVarBytes : TFieldType::ftUnknown, storedWidth, 0);
      break;
    case 'W':
      fix(foxPro ? TFieldType::ftBlob : TFieldType::ftUnknown,
          storedWidth == 4 || storedWidth == 10 ? storedWidth : 4, 0);
      break;
    case 0x91:
      fix(TFieldType::ftString, storedWidth, storedDecimals);
      break;
    default:
      fieldType_ = TFieldType::ftUnknown;
      break;
  }
  return fieldType_;
}

int TDbfFieldDefs::IndexOf(std::u16string_view name) const noexcept {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].FieldName() == name) return static_cast<int>(i);
  return -1;
}

std::optional<std::int64_t> ParseIntegerText(std::string_view text, std::int64_t min,
                                             std::int64_t max) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16, ++i;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16, ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  if (i >= text.size()) return std::nullopt;
  // Accumulate the magnitude in 64 unsigned bits; anything beyond them is out of range.
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t kLimit = std::uint64_t(1) << 63;
  for (; i < text.size(); ++i) {
    const int digit = base == 16 ? HexValue(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) return std::nullopt;
    if (magnitude > (kLimit - std::uint64_t(digit)) / std::uint64_t(base)) return std::nullopt;
    magnitude = magnitude * std::uint64_t(base) + std::uint64_t(digit);
  }
  std::int64_t value;
  if (negative) {
    value = magnitude == kLimit ? std::numeric_limits<std::int64_t>::min()
                                : -static_cast<std::int64_t>(magnitude);
  } else {
    if (magnitude == kLimit) return std::nullopt;
    value = static_cast<std::int64_t>(magnitude);
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

double ParseFloatText(std::string_view text, char16_t decimalSeparator) {
  // Validate the form by hand, then hand a normalised copy to from_chars, which neither
  // depends on the C locale nor allocates.
  char buffer[128];
  if (text.empty() || text.size() >= sizeof buffer) return 0;
  std::size_t n = 0;
  std::size_t i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int digits = 0;
  bool separatorSeen = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      buffer[n++] = c;
      ++digits;
    } else if ((c == '.' || (decimalSeparator < 0x80 && c == char(decimalSeparator))) &&
               !separatorSeen) {
      separatorSeen = true;
      buffer[n++] = '.';
    } else {
      break;
    }
  }
  if (digits == 0) return 0;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return 0;
    buffer[n++] = 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) buffer[n++] = text[i++];
    if (i >= text.size()) return 0;
    for (; i < text.size(); ++i) {
      if (!IsDigit(text[i])) return 0;
      buffer[n++] = text[i];
    }
  }
  double value = 0;
  const auto result = std::from_chars(buffer, buffer + n, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone; strtod under the C locale tells an overflow
    // (an infinity) from an underflow (0).
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    buffer[n] = 0;
    value = std::fabs(strtod_l(buffer, nullptr, cLocale));
  } else if (result.ec != std::errc() || result.ptr != buffer + n) {
    return 0;
  }
  return negative ? -value : value;
}

bool IsValidDate(std::int64_t year, std::int64_t month, std::int64_t day) noexcept {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

// Proleptic Gregorian calendar, with days counted so that 1 January 0001 is day 1.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) noexcept {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // era * 146097 + doe counts from 1 March 0000; 1 January 0001 is 306 days later.
  return era * 146097 + doe - 306 + 1;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) noexcept {
  const std::int64_t z = days - 1 + 306;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = yoe + era * 400 + (month <= 2);
}

void AppendInteger(std::u16string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  for (const char* p = buffer; p != result.ptr; ++p) out.push_back(static_cast<char16_t>(*p));
}

void AppendCurrency(std::u16string& out, std::int64_t count, char16_t decimalSeparator) {
  const bool negative = count < 0;
  // The magnitude in unsigned arithmetic, so the most negative count has one too.
  const std::uint64_t magnitude =
      negative ? std::uint64_t(0) - static_cast<std::uint64_t>(count) : std::uint64_t(count);
  const std::uint64_t whole = magnitude / 10000;
  std::uint64_t fraction = magnitude % 10000;
  if (negative) out.push_back(u'-');
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, whole);
  for (const char* p = buffer; p != result.ptr; ++p) out.push_back(static_cast<char16_t>(*p));
  if (fraction == 0) return;
  out.push_back(decimalSeparator);
  char digits[4];
  for (int k = 3; k >= 0; --k) {
    digits[k] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  int last = 3;
  while (digits[last] == '0') --last;
  for (int k = 0; k <= last; ++k) out.push_back(static_cast<char16_t>(digits[k]));
}

}  // namespace zd::dbf
