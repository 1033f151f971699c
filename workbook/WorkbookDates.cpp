/*
 * Decides whether a number format code or built-in format id shows a date, a time of day or a
 * duration, and turns values into text to match. A workbook's serial number goes through
 * WorkbookSerialToDays, which shifts it from the workbook's date system to days counted from
 * kEpoch, and then through SerialDayText or DurationText for locale text. ParseIsoDateTime goes
 * the other way: it turns ISO 8601 text into a serial day number and kind counted from the same
 * epoch.
 */
#include "workbook/WorkbookDates.h"

#include <chrono>
#include <cmath>
#include <string>

#include "platform/locale.h"
#include "platform/utf.h"

namespace zd {

namespace {

using namespace std::chrono;

// Day 0 of every serial day number: SerialDayText adds days to it and ParseIsoDateTime subtracts
// it.
constexpr sys_days kEpoch = 1899y / December / 30;
constexpr long long kSecondsPerDay = 86400;
// 1 January of year 1 and 1 January 10000 as serial day numbers.
constexpr double kFirstDay = -693593;
constexpr double kEndDay = 2958466;
// 1 January 1904, day 0 of the 1904 date system.
constexpr double kDay1904 = 1462;
// The 29 February 1900 that Excel's 1900 date system counts.
constexpr long long kFictitiousLeapDay = 60;

// Whole days of a serial day number, rounded to the second as the texts show it.
long long WholeDays(double serial) {
  const long long seconds = std::llround(serial * kSecondsPerDay);
  // Rounds to the nearest second first, then floors. A value within half a second of the next day
  // counts as that day, and -1 second gives day -1 where plain division would give 0.
  return seconds / kSecondsPerDay - (seconds % kSecondsPerDay < 0 ? 1 : 0);
}

// The unit of an elapsed-time code, the text between brackets: one letter h, m or s, as
// often as it likes ("h", "mm", "sss"); 0 for anything else (a colour, a condition).
template <typename Char>
char ElapsedUnit(std::basic_string_view<Char> inside) {
  if (inside.empty()) return 0;
  const Char first = inside[0];
  char unit = 0;
  if (first == Char('h') || first == Char('H')) unit = 'h';
  if (first == Char('m') || first == Char('M')) unit = 'm';
  if (first == Char('s') || first == Char('S')) unit = 's';
  if (unit == 0) return 0;
  // Every character must equal the first exactly, so "hH" or "hm" is not elapsed time.
  for (const Char c : inside) {
    if (c != first) return 0;
  }
  return unit;
}

template <typename Char>
TNumberKind FormatKind(std::basic_string_view<Char> code) {
  bool date = false, time = false, month = false, seconds = false;
  char elapsed = 0;
  const auto isAny = [](Char c, const char* letters) {
    for (; *letters != '\0'; ++letters) {
      if (c == static_cast<Char>(*letters)) return true;
    }
    return false;
  };
  // The scan ends at the first ';' outside quotes and brackets, so later sections never count.
  for (std::size_t i = 0; i < code.size(); ++i) {
    const Char c = code[i];
    if (c == Char(';')) break;
    // Letters inside quotes are text, not codes. An unclosed quote ends the scan.
    if (c == Char('"')) {
      const std::size_t end = code.find(Char('"'), i + 1);
      if (end == std::basic_string_view<Char>::npos) break;
      i = end;
    } else if (isAny(c, "\\_*")) {
      ++i;
    } else if (c == Char('[')) {
      const std::size_t end = code.find(Char(']'), i + 1);
      if (end == std::basic_string_view<Char>::npos) break;
      const char unit = ElapsedUnit(code.substr(i + 1, end - i - 1));
      // Only the first elapsed bracket counts. For "[h]:mm:ss" elapsed is 'h' and the later 's'
      // sets seconds, giving kHours; "[h]:mm" gives kHoursMinutes.
      if (unit != 0 && elapsed == 0) elapsed = unit;
      i = end;
    } else if (isAny(c, "dDyY")) {
      date = true;
    } else if (isAny(c, "hH")) {
      time = true;
    } else if (isAny(c, "sS")) {
      time = seconds = true;
    } else if (isAny(c, "mM")) {
      month = true;
    }
  }
  // Elapsed time counts its largest unit whole and shows the smaller ones after it.
  if (elapsed == 'h') return seconds ? TNumberKind::kHours : TNumberKind::kHoursMinutes;
  if (elapsed == 'm') return TNumberKind::kMinutes;
  if (elapsed == 's') return TNumberKind::kSeconds;
  // "m" is minutes only next to hours or seconds.
  if (month && !time) date = true;
  if (date && time) return TNumberKind::kDateTime;
  if (date) return TNumberKind::kDate;
  if (time) return TNumberKind::kTime;
  return TNumberKind::kNumber;
}

}  // namespace

TNumberKind NumberFormatKind(std::string_view code) { return FormatKind(code); }
TNumberKind NumberFormatKind(std::u16string_view code) { return FormatKind(code); }

TNumberKind BuiltInFormatKind(unsigned id) {
  if (id >= 14 && id <= 17) return TNumberKind::kDate;
  if (id >= 18 && id <= 21) return TNumberKind::kTime;
  if (id == 22) return TNumberKind::kDateTime;
  if (id == 46) return TNumberKind::kHours;             // [h]:mm:ss
  if (id == 45 || id == 47) return TNumberKind::kTime;  // mm:ss and mm:ss.0
  // The East Asian date formats.
  if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return TNumberKind::kDate;
  return TNumberKind::kNumber;
}

TNumberKind WorkbookSerialToDays(double& serial, TNumberKind kind, bool date1904) {
  // A duration keeps any finite value, negative too, and leaves `serial` unchanged.
  if (IsDuration(kind)) return std::isfinite(serial) ? kind : TNumberKind::kNumber;
  // Written negated so that NaN fails too.
  if (!(serial >= 0 && serial < kEndDay)) return TNumberKind::kNumber;
  const long long day = WholeDays(serial);
  // Day 0 of the 1900 system (values that round to under one day) is a time of day. In the 1904
  // system day 0 is a real date, so it stays a date unless the format is a time.
  if (day == 0 && (!date1904 || kind == TNumberKind::kTime)) return TNumberKind::kTime;
  double days = serial;
  if (date1904) {
    days += kDay1904;
  } else if (day < kFictitiousLeapDay) {
    // Before the fictitious day, Excel's day N is one later than kEpoch plus N: serial 1 becomes
    // 2, 1 January 1900; serial 59 becomes 60, 28 February 1900.
    days += 1;
  } else if (day == kFictitiousLeapDay) {
    return TNumberKind::kNumber;
  }
  // Checked again after the shift. In the 1904 system, serial 2958000 becomes 2959462, past the
  // last day.
  if (WholeDays(days) >= static_cast<long long>(kEndDay)) return TNumberKind::kNumber;
  // `serial` is written only on this path; every kNumber return leaves it as the caller gave it.
  serial = days;
  return TNumberKind::kDateTime;
}

std::u16string WorkbookDateText(double serial, TNumberKind kind, bool date1904) {
  double days = serial;
  const TNumberKind shown = WorkbookSerialToDays(days, kind, date1904);
  // Shows the caller's number, not the shifted one.
  if (shown == TNumberKind::kNumber) return platform::FloatToText(serial);
  return SerialDayText(days, shown);
}

std::u16string DurationText(double days, TNumberKind kind) {
  // Whole seconds (or minutes) of up to about thirty million years.
  if (!(std::fabs(days) < 1e10)) return platform::FloatToText(days);
  const bool minutes = kind == TNumberKind::kHoursMinutes;
  // Counts minutes for kHoursMinutes and seconds otherwise, without the sign: 1.5 days as kHours
  // is 129600 seconds, "36:00:00".
  const long long count = std::llround(std::fabs(days) * (minutes ? 1440 : kSecondsPerDay));
  const auto two = [](long long n) {
    return std::u16string{static_cast<char16_t>(u'0' + n / 10),
                          static_cast<char16_t>(u'0' + n % 10)};
  };
  const auto whole = [](long long n) { return platform::FromUtf8(std::to_string(n)); };
  // The minus goes only on a nonzero rounded count, so -0.000001 days shows as "0:00:00".
  std::u16string text = count != 0 && days < 0 ? u"-" : u"";
  switch (kind) {
    case TNumberKind::kHoursMinutes:  // count in minutes
    case TNumberKind::kMinutes:       // count in seconds
      // For kMinutes, 1.5 days is 129600 seconds, shown as "2160:00".
      return text + whole(count / 60) + u":" + two(count % 60);
    case TNumberKind::kSeconds:
      return text + whole(count);
    default:
      return text + whole(count / 3600) + u":" + two(count / 60 % 60) + u":" + two(count % 60);
  }
}

std::u16string SerialDayText(double serial, TNumberKind kind) {
  if (IsDuration(kind)) return DurationText(serial, kind);
  if (!(serial >= kFirstDay && serial < kEndDay)) return platform::FloatToText(serial);
  // Rounded to the second, as the time forms show no fractions.
  const auto seconds = static_cast<long long>(std::llround(serial * kSecondsPerDay));
  long long day = seconds / kSecondsPerDay;
  long long second = seconds % kSecondsPerDay;
  // Floors the day as WholeDays does, keeping the time of day: -0.25 is -21600 seconds, day -1 and
  // second 64800, 29 December 1899 at 18:00.
  if (second < 0) {
    second += kSecondsPerDay;
    --day;
  }
  const year_month_day date(kEpoch + days(day));
  const int year = static_cast<int>(date.year());
  // Rounding to the second can carry a value just under kEndDay into the year 10000, and this
  // turns it back into a number.
  if (year < 1 || year > 9999) return platform::FloatToText(serial);
  const int month = static_cast<int>(static_cast<unsigned>(date.month()));
  const int mday = static_cast<int>(static_cast<unsigned>(date.day()));
  const int hour = static_cast<int>(second / 3600);
  const int minute = static_cast<int>(second / 60 % 60);
  const int sec = static_cast<int>(second % 60);
  if (kind == TNumberKind::kTime) return platform::TimeToText(hour, minute, sec);
  return platform::DateTimeToText(year, month, mday, hour, minute, sec);
}

namespace {

// Reads exactly `count` digits at text[pos] and moves past them; -1 when they are not there.
int TakeDigits(std::string_view text, std::size_t& pos, std::size_t count) {
  // When pos is past the end, the unsigned difference wraps to a large value, so the second test
  // is the one that rejects it.
  if (text.size() - pos < count || pos > text.size()) return -1;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

// "HH:MM[:SS[.fff]]" at text[pos]: seconds of the day, or -1.
double TakeTime(std::string_view text, std::size_t& pos) {
  const int hour = TakeDigits(text, pos, 2);
  // The ':' after the hour is required and consumed here.
  if (hour < 0 || pos >= text.size() || text[pos++] != ':') return -1;
  const int minute = TakeDigits(text, pos, 2);
  if (minute < 0) return -1;
  double second = 0;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    const int whole = TakeDigits(text, pos, 2);
    if (whole < 0) return -1;
    second = whole;
    // Either '.' or ',' may start the fraction, and at least one digit must follow it.
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      ++pos;
      double scale = 0.1;
      const std::size_t start = pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        second += (text[pos] - '0') * scale;
        scale /= 10;
        ++pos;
      }
      if (pos == start) return -1;
    }
  }
  // Hour 24 and seconds up to 60.999 pass, so "24:00:00" gives 86400 seconds, a whole day.
  if (hour > 24 || minute > 59 || second >= 61) return -1;
  return hour * 3600.0 + minute * 60.0 + second;
}

// A zone after a time ("Z", "+01:00", "-0500") is left out: the value is shown as written.
bool SkipZone(std::string_view text, std::size_t& pos) {
  if (pos == text.size()) return true;
  // 'Z' is accepted only as the last character.
  if (text[pos] == 'Z' && pos + 1 == text.size()) return true;
  if (text[pos] != '+' && text[pos] != '-') return false;
  ++pos;
  if (TakeDigits(text, pos, 2) < 0) return false;
  if (pos < text.size() && text[pos] == ':') ++pos;
  // Accepts "+01:00" and "+0100". "+01" alone fails, and so does anything after the minutes.
  return TakeDigits(text, pos, 2) >= 0 && pos == text.size();
}

}  // namespace

bool ParseIsoDateTime(std::string_view text, double& serial, TNumberKind& kind) {
  std::size_t pos = 0;
  // A leading 'T' is allowed only before a bare time; a date after it is rejected at the `pos !=
  // 0` check.
  if (!text.empty() && text[0] == 'T') ++pos;
  // A ':' as the third character tells a time such as "08:30" from a date's four-digit year.
  if (text.size() >= pos + 3 && text[pos + 2] == ':') {
    const double seconds = TakeTime(text, pos);
    if (seconds < 0 || !SkipZone(text, pos)) return false;
    serial = seconds / kSecondsPerDay;
    kind = TNumberKind::kTime;
    return true;
  }
  if (pos != 0) return false;
  const int year = TakeDigits(text, pos, 4);
  // Four digits are required, and year 0000 is rejected.
  if (year < 1 || pos >= text.size() || text[pos++] != '-') return false;
  const int month = TakeDigits(text, pos, 2);
  if (month < 1 || month > 12 || pos >= text.size() || text[pos++] != '-') return false;
  const int day = TakeDigits(text, pos, 2);
  // Missing digits give -1, passed as day 0 only so the date can be built; the check after this
  // rejects it. date.ok() rejects "2023-02-29" and "2024-04-31".
  const year_month_day date(std::chrono::year(year), std::chrono::month(month),
                            std::chrono::day(day < 0 ? 0 : day));
  if (day < 1 || !date.ok()) return false;
  // "1900-03-01" gives 61, the same serial Excel's 1900 system gives that day.
  const auto days = static_cast<double>((sys_days(date) - kEpoch).count());
  if (pos == text.size()) {
    serial = days;
    kind = TNumberKind::kDateTime;
    return true;
  }
  // The date and time are separated by 'T' or a space.
  if (text[pos] != 'T' && text[pos] != ' ') return false;
  ++pos;
  const double seconds = TakeTime(text, pos);
  if (seconds < 0 || !SkipZone(text, pos)) return false;
  // "2024-03-01T12:00:00+01:00" adds 0.5 to the day; the zone changes nothing.
  serial = days + seconds / kSecondsPerDay;
  kind = TNumberKind::kDateTime;
  return true;
}

}  // namespace zd
