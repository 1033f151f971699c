#pragma once
// Locale services in the user's locale (CurrentSettings()): comparison, lower-case
// mapping and the text forms of numbers, dates and times.

#include <cstdint>
#include <string>
#include <string_view>

namespace zd::platform {

// Three-way comparison by the locale's collation: negative, zero or positive. Letter
// case distinguishes; canonically equivalent texts (a precomposed and a decomposed
// letter) compare equal. Note that a text made only of ignorable characters compares
// equal to the empty text: test emptiness on the text itself.
int CompareText(std::u16string_view a, std::u16string_view b);

// Equality by the locale's collation with letter case ignored.
bool SameTextIgnoreCase(std::u16string_view a, std::u16string_view b);

// Appends the collation sort key of a text (without a terminating zero) to out. Keys
// compare bytewise in the order of CompareText and are equal exactly when CompareText
// gives zero.
void AppendSortKey(std::u16string_view text, std::string& out);

// Lower-case mapping per UTF-16 unit: the length never changes.
void LowerCaseInPlace(std::u16string& text);
void LowerCaseInPlace(char16_t* text, std::size_t length);

// The user's decimal separator.
char16_t DecimalSeparator();

// A count in the user's form: digits in groups of three, separated by the user's
// grouping separator ("1 234 567" in Czech, with non-breaking spaces).
std::u16string CountToText(std::uint64_t value);

// The general number form: 15 significant digits, the user's decimal separator, no
// grouping, the exponent form (1E-5, 1,5E20) outside 0.0001 <= |v| < 10^15; "INF",
// "-INF", "NAN".
std::u16string FloatToText(double value);

// A date in the user's short date format (year 1 to 9999).
std::u16string DateToText(int year, int month, int day);
// A time of day in the user's long time format.
std::u16string TimeToText(int hour, int minute, int second);
// The date, then one blank and the time when hour, minute or second is not zero.
std::u16string DateTimeToText(int year, int month, int day, int hour, int minute, int second);

}  // namespace zd::platform
