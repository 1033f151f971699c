#include "workbook/CellTyping.h"

#include <charconv>
#include <cmath>

#include "platform/locale.h"
#include "platform/utf.h"

namespace zd {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Days since 1 January 1970 of a date of the proleptic Gregorian calendar.
long DaysFromCivil(long y, long m, long d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// Where the probe's fields stand in its text: order[k] is the field shown k-th, or all
// -1 when a field is not shown as its digits.
void FindOrder(const std::u16string& probe, const std::u16string (&fields)[3], int (&order)[3]) {
  std::size_t at[3];
  for (int f = 0; f < 3; ++f) {
    at[f] = probe.find(fields[f]);
    if (at[f] == std::u16string::npos) return;
  }
  for (int f = 0; f < 3; ++f) {
    int rank = 0;
    for (int g = 0; g < 3; ++g) rank += at[g] < at[f];
    order[rank] = f;
  }
}

// The integer as FloatToText shows it: up to fifteen digits, no leading zero, "-" but
// no "+"; the text is one when it is that and nothing else.
bool IsPlainInteger(std::string_view text) {
  const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
  const std::size_t digits = text.size() - sign;
  if (digits == 0 || digits > 15) return false;
  if (text[sign] == '0' && (digits > 1 || sign == 1)) return false;
  for (std::size_t i = sign; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
  }
  return true;
}

}  // namespace

TCellTyper::TCellTyper()
    : decimal_(platform::ToUtf8(std::u16string(1, platform::DecimalSeparator()))) {
  FindOrder(platform::DateToText(2033, 11, 22), {u"22", u"11", u"2033"}, dateOrder_);
  FindOrder(platform::TimeToText(13, 45, 56), {u"13", u"45", u"56"}, timeOrder_);
}

TTypedCell TCellTyper::Classify(std::string_view text) const {
  TTypedCell cell;
  if (text.empty() || text.size() > 40) return cell;
  const char first = text[0];
  if (!IsDigit(first) && first != '-') return cell;
  if (IsPlainInteger(text)) {
    std::int64_t integer = 0;
    std::from_chars(text.data(), text.data() + text.size(), integer);
    cell.Kind = TCellKind::kNumber;
    cell.Value = static_cast<double>(integer);
    return cell;
  }
  // A number with a decimal part or an exponent: read it, then see that it shows as
  // the same text.
  std::string plain;
  bool number = true;
  for (std::size_t i = 0; i < text.size() && number;) {
    if (text.compare(i, decimal_.size(), decimal_) == 0) {
      plain.push_back('.');
      i += decimal_.size();
      continue;
    }
    const char c = text[i++];
    number = IsDigit(c) || c == '-' || c == 'E';
    plain.push_back(c);
  }
  if (number) {
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error == std::errc() && end == plain.data() + plain.size() && std::isfinite(value) &&
        platform::ToUtf8(platform::FloatToText(value)) == text) {
      cell.Kind = TCellKind::kNumber;
      cell.Value = value;
      return cell;
    }
  }
  if (IsDigit(first)) ParseDate(text, cell);
  return cell;
}

bool TCellTyper::ParseDate(std::string_view text, TTypedCell& cell) const {
  if (dateOrder_[0] < 0) return false;
  int runs[6];
  int count = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    if (count == 6) return false;
    int value = 0;
    std::size_t length = 0;
    // A run of more than four digits is no part of a date; stop before it can overflow.
    for (; i < text.size() && IsDigit(text[i]); ++i, ++length) {
      if (length == 4) return false;
      value = value * 10 + (text[i] - '0');
    }
    runs[count++] = value;
  }
  if (count != 3 && (count != 6 || timeOrder_[0] < 0)) return false;
  int date[3], time[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) date[dateOrder_[k]] = runs[k];
  if (count == 6) {
    for (int k = 0; k < 3; ++k) time[timeOrder_[k]] = runs[3 + k];
  }
  const int day = date[0], month = date[1], year = date[2];
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || (year == 1900 && month < 3)) {
    return false;
  }
  if (time[0] > 23 || time[1] > 59 || time[2] > 59) return false;
  // Only the program's own form, character for character: "01.02.2024" or a midnight
  // written out stay text.
  const std::u16string shown =
      count == 3 ? platform::DateToText(year, month, day)
                 : platform::DateTimeToText(year, month, day, time[0], time[1], time[2]);
  if (platform::ToUtf8(shown) != text) return false;
  cell.Kind = count == 3 ? TCellKind::kDate : TCellKind::kDateTime;
  cell.Year = year;
  cell.Month = month;
  cell.Day = day;
  cell.Hour = time[0];
  cell.Minute = time[1];
  cell.Second = time[2];
  cell.Value = static_cast<double>(DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30)) +
               (time[0] * 3600 + time[1] * 60 + time[2]) / 86400.0;
  return true;
}

}  // namespace zd
