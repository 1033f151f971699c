// The date rules all workbook readers share: number formats, serial numbers of both date
// systems and their texts.

#include "workbook/WorkbookDates.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/locale.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace zd {
namespace {

TEST(WorkbookDatesTest, NumberFormatKinds) {
  struct Case {
    const char* code;
    TNumberKind kind;
  };
  const Case cases[] = {
      {"General", TNumberKind::kNumber},
      {"0.00", TNumberKind::kNumber},
      {"d.m.yyyy", TNumberKind::kDate},
      {"mmm yy", TNumberKind::kDate},
      {"mm", TNumberKind::kDate},  // months: no hours or seconds beside it
      {"h:mm", TNumberKind::kTime},
      {"mm:ss", TNumberKind::kTime},
      // Elapsed time: the bracketed unit and whether seconds follow.
      {"[h]:mm:ss", TNumberKind::kHours},
      {"[hh]:mm:ss.00", TNumberKind::kHours},
      {"[h]:mm", TNumberKind::kHoursMinutes},
      {"[H]", TNumberKind::kHoursMinutes},
      {"[mm]:ss", TNumberKind::kMinutes},
      {"[ss]", TNumberKind::kSeconds},
      {"[Red][h]:mm", TNumberKind::kHoursMinutes},
      {"d/m/yyyy\\ h:mm", TNumberKind::kDateTime},
      {"0\" dní\"", TNumberKind::kNumber},  // quoted text
      {"0\\d", TNumberKind::kNumber},       // an escaped character
      {"[Red]0.00", TNumberKind::kNumber},  // a colour, not elapsed time
      // Brackets that are not elapsed time hold no date codes, whatever their letters.
      {"[Magenta]0.00", TNumberKind::kNumber},
      {"[Color 12]0.0", TNumberKind::kNumber},
      {"[>100]0;0", TNumberKind::kNumber},
      {"[Red][<=-1]0.00", TNumberKind::kNumber},
      {"[Yellow]d.m.yyyy", TNumberKind::kDate},
      {"[hm]0", TNumberKind::kNumber},
      {"[$-405]0", TNumberKind::kNumber},    // a locale
      {"0;d.m.yyyy", TNumberKind::kNumber},  // only the first section decides
      {"_d0", TNumberKind::kNumber},
      {"#,##0 \"Kčd", TNumberKind::kNumber},  // an unclosed quote ends the reading
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberFormatKind(std::string_view(c.code)), c.kind) << c.code;
    EXPECT_EQ(NumberFormatKind(std::u16string_view(platform::FromUtf8(c.code))), c.kind) << c.code;
  }
}

TEST(WorkbookDatesTest, BuiltInFormats) {
  EXPECT_EQ(BuiltInFormatKind(0), TNumberKind::kNumber);
  EXPECT_EQ(BuiltInFormatKind(10), TNumberKind::kNumber);
  EXPECT_EQ(BuiltInFormatKind(14), TNumberKind::kDate);
  EXPECT_EQ(BuiltInFormatKind(17), TNumberKind::kDate);
  EXPECT_EQ(BuiltInFormatKind(18), TNumberKind::kTime);
  EXPECT_EQ(BuiltInFormatKind(22), TNumberKind::kDateTime);
  EXPECT_EQ(BuiltInFormatKind(23), TNumberKind::kNumber);
  EXPECT_EQ(BuiltInFormatKind(27), TNumberKind::kDate);
  EXPECT_EQ(BuiltInFormatKind(45), TNumberKind::kTime);
  EXPECT_EQ(BuiltInFormatKind(46), TNumberKind::kHours);
  EXPECT_EQ(BuiltInFormatKind(49), TNumberKind::kNumber);
  EXPECT_EQ(BuiltInFormatKind(58), TNumberKind::kDate);
  EXPECT_EQ(BuiltInFormatKind(164), TNumberKind::kNumber);
}

TEST(WorkbookDatesTest, SerialNumbersOfBothDateSystems) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  struct Case {
    double serial;
    TNumberKind kind;
    bool date1904;
    const char* text;
  };
  const Case cases[] = {
      {0, TNumberKind::kDate, false, "0:00:00"},
      {0.25, TNumberKind::kDate, false, "6:00:00"},  // under a day: a time of day
      {0.9999, TNumberKind::kTime, false, "23:59:51"},
      {0.9999999, TNumberKind::kTime, false, "1.1.1900"},  // rounds to the next day
      {1, TNumberKind::kDate, false, "1.1.1900"},
      {1.5, TNumberKind::kTime, false, "1.1.1900 12:00:00"},  // the value, not "36:00"
      {59, TNumberKind::kDate, false, "28.2.1900"},
      {59.5, TNumberKind::kDateTime, false, "28.2.1900 12:00:00"},
      {59.9999999, TNumberKind::kDate, false, "59,9999999"},  // rounds to 29 February
      {60, TNumberKind::kDate, false, "60"},                  // 29 February 1900 never was
      {60.5, TNumberKind::kDate, false, "60,5"},
      {61, TNumberKind::kDate, false, "1.3.1900"},
      {45351.75, TNumberKind::kDateTime, false, "29.2.2024 18:00:00"},
      {2958465, TNumberKind::kDate, false, "31.12.9999"},
      {2958465.9999999, TNumberKind::kDate, false, "2958465,9999999"},
      {2958466, TNumberKind::kDate, false, "2958466"},
      {-1, TNumberKind::kDate, false, "-1"},
      {-0.5, TNumberKind::kTime, false, "-0,5"},
      {0, TNumberKind::kDate, true, "1.1.1904"},
      {0.5, TNumberKind::kDate, true, "1.1.1904 12:00:00"},
      {0.5, TNumberKind::kTime, true, "12:00:00"},
      {59, TNumberKind::kDate, true, "29.2.1904"},
      {60, TNumberKind::kDate, true, "1.3.1904"},
      {43890, TNumberKind::kDate, true, "1.3.2024"},
      {2957003, TNumberKind::kDate, true, "31.12.9999"},
      // Past 9999 in the 1904 system: the workbook's own number, not a shifted one.
      {2957004, TNumberKind::kDate, true, "2957004"},
      {2958000, TNumberKind::kDate, true, "2958000"},
      // Durations count their largest unit whole, in either date system.
      {1, TNumberKind::kHours, false, "24:00:00"},
      {1, TNumberKind::kHours, true, "24:00:00"},
      {1.5, TNumberKind::kHoursMinutes, false, "36:00"},
      {12345.678888888889, TNumberKind::kHours, false, "296296:17:36"},
      {0.25, TNumberKind::kHours, false, "6:00:00"},
      {0, TNumberKind::kHours, false, "0:00:00"},
      {-0.5, TNumberKind::kHours, false, "-12:00:00"},
      {0.0416666, TNumberKind::kHoursMinutes, false, "1:00"},  // rounded to the minute
      {1.5, TNumberKind::kMinutes, false, "2160:00"},
      {1.5, TNumberKind::kSeconds, false, "129600"},
      {1e300, TNumberKind::kHours, false, "1E300"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ToUtf8(WorkbookDateText(c.serial, c.kind, c.date1904)), c.text)
        << c.serial << (c.date1904 ? " (1904)" : "");
    // What the store keeps: a serial day number shown the same way.
    double days = c.serial;
    const TNumberKind shown = WorkbookSerialToDays(days, c.kind, c.date1904);
    const std::u16string text =
        shown == TNumberKind::kNumber ? platform::FloatToText(days) : SerialDayText(days, shown);
    EXPECT_EQ(platform::ToUtf8(text), c.text) << c.serial << (c.date1904 ? " (1904)" : "");
  }
}

TEST(WorkbookDatesTest, IsoDatesAndTimes) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  struct Case {
    const char* iso;
    const char* text;  // nullptr: not a date or time
  };
  const Case cases[] = {
      {"2024-03-01", "1.3.2024"},
      {"2024-03-01T08:30:00", "1.3.2024 8:30:00"},
      {"2024-03-01 08:30:00.6", "1.3.2024 8:30:01"},
      {"2024-03-01T08:30:00Z", "1.3.2024 8:30:00"},
      {"2024-03-01T08:30:00+01:00", "1.3.2024 8:30:00"},
      {"1800-01-01", "1.1.1800"},  // before any workbook serial: still a date
      {"0001-01-01", "1.1.0001"},
      {"08:30", "8:30:00"},
      {"T08:30:15", "8:30:15"},
      {"2024-02-30", nullptr},
      {"2024-3-1", nullptr},
      {"2024-03-01T25:00", nullptr},
      {"2024-03-01X", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    double serial = 0;
    TNumberKind kind = TNumberKind::kNumber;
    const bool parsed = ParseIsoDateTime(c.iso, serial, kind);
    EXPECT_EQ(parsed, c.text != nullptr) << c.iso;
    if (parsed && c.text != nullptr) {
      EXPECT_EQ(platform::ToUtf8(SerialDayText(serial, kind)), c.text) << c.iso;
    }
  }
}

}  // namespace
}  // namespace zd
