#pragma once
// Dates and times in workbooks, one set of rules for every workbook reader: which number
// formats show dates and times, what day a workbook's serial number stands for, and the
// text it is shown as.
//
// Every reader keeps a date as a serial day number: days since 30 December 1899, the
// fraction being the time of day. Excel's 1900 date system counts 1 January 1900 as day 1
// but also counts a 29 February 1900 that never was (day 60), so from 1 March 1900 on its
// day N is 30 December 1899 plus N days; OpenDocument's default null date is the same
// day. Counting from there makes every serial of a modern date its own day, and only
// Excel's first two months of 1900 and its 1904 date system need a shift.

#include <cstdint>
#include <string>
#include <string_view>

namespace zd {

// How a number is shown: as a number, as a time of day, as the date that a serial day
// number stands for with its time when it has one (kDate and kDateTime show the same), or
// as a duration: a count of days given as hours, minutes and seconds (kHours 36:00:00,
// kHoursMinutes 36:00, kMinutes 2160:00, kSeconds 129600). Three bits hold every kind.
enum class TNumberKind : std::uint8_t {
  kNumber = 0,
  kDate = 1,
  kTime = 2,
  kDateTime = 3,
  kHours = 4,
  kHoursMinutes = 5,
  kMinutes = 6,
  kSeconds = 7,
};

constexpr bool IsDuration(TNumberKind kind) noexcept { return kind >= TNumberKind::kHours; }

// Whether a number format code shows a date, a time of day or both, by its date and time
// codes (d, m, y, h, s) outside quoted text, escaped characters and brackets, or elapsed
// time: [h], [mm], [ss] (its largest unit) and the smaller units after it. A bracketed part
// that is not elapsed time (a colour, a condition, a locale) is never a date or time code.
// Only the first section (positive numbers) decides.
TNumberKind NumberFormatKind(std::string_view code);
TNumberKind NumberFormatKind(std::u16string_view code);

// The built-in formats (by their number) that show dates and times: files do not hold
// their codes.
TNumberKind BuiltInFormatKind(unsigned id);

// A workbook's serial number in a date or time format (`kind`, not kNumber), counted in
// the workbook's date system, as a serial day number from the common epoch; returns how
// it is shown. The value counts, not the format's picture: a part of a day is shown
// whenever there is one, and a value under one day (in the 1900 system, or with a time
// format) is a time of day. What no calendar can show (negative numbers, Excel's
// 29 February 1900, years past 9999) gives kNumber and leaves `serial` as it was. A
// duration stays a duration, in neither date system.
TNumberKind WorkbookSerialToDays(double& serial, TNumberKind kind, bool date1904);

// The text of a workbook's serial number in a date or time format, in the user's locale
// forms: WorkbookSerialToDays, then SerialDayText, or the number when no day matches it.
std::u16string WorkbookDateText(double serial, TNumberKind kind, bool date1904);

// The text of a serial day number in the user's locale forms: a time of day for kTime,
// a duration for its kinds, otherwise the date and its time when that is not midnight;
// numbers outside the years 1 to 9999 are shown as numbers.
std::u16string SerialDayText(double serial, TNumberKind kind);

// A count of days as a duration of the kind (IsDuration): the largest unit counts every
// whole one ("296296:17:36"), the smaller ones have two digits, the smallest is rounded.
// A count too large for whole seconds is shown as a number.
std::u16string DurationText(double days, TNumberKind kind);

// A date, a date and time or a time of day written as ISO 8601 ("2024-03-01",
// "2024-03-01T08:30:00", "08:30:00", fractions of seconds and a zone allowed) as a serial
// day number and its kind (kTime for a time alone); false for anything else.
bool ParseIsoDateTime(std::string_view text, double& serial, TNumberKind& kind);

}  // namespace zd
