#pragma once
// What a table value becomes in a saved workbook. A value is a number cell only when
// the number, shown as this program shows numbers, is the very same text, and a date cell
// only when the date is shown exactly so; everything else stays text. Reading the saved
// workbook back then gives every value as it was: "0012", "1,50", "+420 777 123 456" or
// "12345678901234567" stay text, "123,5" and "-7" become numbers.

#include <cstdint>
#include <string>
#include <string_view>

namespace zd {

enum class TCellKind : std::uint8_t { kText, kNumber, kDate, kDateTime };

struct TTypedCell {
  TCellKind Kind = TCellKind::kText;
  // The number, or for dates the serial day number: days since 30 December 1899, the
  // fraction the time of day.
  double Value = 0;
  // For dates, the calendar fields (ISO writers need them without float rounding).
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// The rule in the user's locale forms (the settings in force when it is made). Dates
// from 1 March 1900 on only: workbooks count days before it differently.
class TCellTyper {
 public:
  TCellTyper();
  // `utf8` is the value in the string table's UTF-8 form.
  TTypedCell Classify(std::string_view utf8) const;

 private:
  bool ParseDate(std::string_view text, TTypedCell& cell) const;

  std::string decimal_;  // the decimal separator, UTF-8
  // Where day, month and year stand in the date form (0, 1, 2 by position), and hour,
  // minute and second in the time form; -1 when the form shows them otherwise (month
  // names, two-digit years): then no value is taken for a date.
  int dateOrder_[3] = {-1, -1, -1};
  int timeOrder_[3] = {-1, -1, -1};
};

}  // namespace zd
