#pragma once
// Character services for comparing what people mean rather than what they typed:
// letters without their accents, and the classes of characters that separate words.
// They follow the Unicode data of the ICU in use, not the user's locale.

#include <string>
#include <string_view>

namespace zd::platform {

// Appends `text` without its diacritical marks: canonical decomposition, every combining
// mark (general category M) removed, the rest recomposed, so č -> c, ř -> r, ů -> u.
// Letters that have no canonical decomposition (ł, ø, ß) stay as they are.
void AppendWithoutAccents(std::u16string_view text, std::u16string& out);

// White space, punctuation, control and format characters: general categories Z*, P*,
// Cc and Cf.
bool IsSpacingOrPunctuation(char32_t c);

// Where a text splits into words: white space (the Unicode White_Space property, which
// takes in tab and the line ends besides the Z* characters) and punctuation (P*).
bool IsWordSeparator(char32_t c);

// The simple case fold of one character (one character for one, so lengths stay): how
// letters compare when letter case does not matter.
char32_t FoldCase(char32_t c);

// A decimal digit of any script (general category Nd).
bool IsDecimalDigit(char32_t c);

// The two classes above for ASCII, for callers that test every character of millions of
// values.
struct TAsciiClasses {
  bool spacing[0x80];    // IsSpacingOrPunctuation
  bool separator[0x80];  // IsWordSeparator
};
const TAsciiClasses& AsciiClasses();

}  // namespace zd::platform
