/*
 * Pins the locale-dependent text services to the settings in force: collation through CompareText,
 * SameTextIgnoreCase and AppendSortKey, lowercase mapping, and the formatting of numbers, counts,
 * dates and times. Each test installs a locale through ScopedSettings, whose lifetime bounds the
 * change, so blocks in braces switch locales and restore them on exit. Expected strings are Czech
 * forms unless another locale is named.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace zd::platform {
namespace {

class CzechLocaleTest : public ::testing::Test {
 protected:
  ScopedSettings settings_{"cs_CZ.UTF-8"};
};

TEST_F(CzechLocaleTest, CompareFollowsCzechOrderAndCase) {
  EXPECT_LT(CompareText(u"cesta", u"čert"), 0);
  EXPECT_LT(CompareText(u"hrad", u"chata"), 0);  // ch sorts after h in Czech
  EXPECT_LT(CompareText(u"chata", u"ilona"), 0);
  // ř is a letter of its own after r, so it sorts after every r-word, rybník included.
  EXPECT_GT(CompareText(u"řeka", u"rybník"), 0);
  // Case is a difference at some level, so texts differing only in case never compare equal.
  EXPECT_NE(CompareText(u"Novák", u"novák"), 0);
  EXPECT_EQ(CompareText(u"Novák", u"Novák"), 0);
  EXPECT_EQ(CompareText(u"", u""), 0);
  EXPECT_LT(CompareText(u"", u"a"), 0);
  // The results must be exact negatives of each other, not merely of opposite sign.
  EXPECT_EQ(CompareText(u"a", u"b"), -CompareText(u"b", u"a"));
}

TEST_F(CzechLocaleTest, PrecomposedAndDecomposedLettersAreEqual) {
  // Canonical equivalence: r plus combining caron and a plus combining acute must match the
  // precomposed letters in comparison, in the case-insensitive test and in sort keys alike.
  EXPECT_EQ(CompareText(u"Dvořák", u"Dvor\u030Ca\u0301k"), 0);
  EXPECT_TRUE(SameTextIgnoreCase(u"DVOŘÁK", u"dvor\u030Ca\u0301k"));
  std::string a, b;
  AppendSortKey(u"Dvořák", a);
  AppendSortKey(u"Dvor\u030Ca\u0301k", b);
  EXPECT_EQ(a, b);
}

TEST_F(CzechLocaleTest, IgnoringCaseStillSeesAccents) {
  EXPECT_TRUE(SameTextIgnoreCase(u"PRAHA", u"praha"));
  EXPECT_TRUE(SameTextIgnoreCase(u"Žluťoučký", u"ŽLUŤOUČKÝ"));
  EXPECT_FALSE(SameTextIgnoreCase(u"rada", u"ráda"));
  EXPECT_FALSE(SameTextIgnoreCase(u"Praha", u"Brno"));
}

// Keys must agree with the comparison exactly, or detection by keys would group records
// that the comparison keeps apart. Look-alike texts make most pairs close calls.
TEST_F(CzechLocaleTest, SortKeysAgreeWithCompareText) {
  // The pieces mix case pairs, precomposed and decomposed accents, the ch contraction and its
  // parts, ignorables such as soft hyphen and zero-width space, NUL, ß against ss, and a
  // supplementary character.
  const std::u16string pieces[] = {u"a",      u"A", u"á",         u"a\u0301", u"ch", u"CH",
                                   u"c",      u"č", u"h",         u" ",       u"-",  u"\u00AD",
                                   u"\u200B", u"1", u"\uFFFD",    u"ß",       u"ss", u"\u0000",
                                   u"ř",      u"R", u"\U0001F600"};
  // A fixed seed gives the same 400 texts on every run; texts run from zero to four pieces, so
  // empty texts are included.
  std::mt19937 random(20240229);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 4);
  std::vector<std::u16string> texts;
  for (int i = 0; i < 400; ++i) {
    std::u16string text;
    for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
    texts.push_back(text);
  }
  std::vector<std::string> keys;
  for (const auto& text : texts) {
    // The key goes after a six-byte prefix that is then cut off, so the test also requires that
    // AppendSortKey appends and leaves the existing bytes alone.
    std::string key = "prefix";
    AppendSortKey(text, key);
    keys.push_back(key.substr(6));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // j starts at i, so each text is also paired with itself; the byte order of the keys must
    // reproduce both the sign and the equality of CompareText.
    for (std::size_t j = i; j < texts.size(); ++j) {
      const int byCompare = CompareText(texts[i], texts[j]);
      const int byKey = keys[i].compare(keys[j]);
      ASSERT_EQ(byCompare < 0, byKey < 0) << i << " " << j;
      ASSERT_EQ(byCompare == 0, byKey == 0) << i << " " << j;
    }
  }
}

TEST_F(CzechLocaleTest, IgnorableTextComparesEqualToEmpty) {
  // Callers test emptiness on the text itself; this documents why.
  EXPECT_EQ(CompareText(u"\u200B", u""), 0);
}

TEST(LocaleTest, CollatorsFollowTheSettings) {
  {
    const ScopedSettings czech("cs_CZ.UTF-8");
    // Czech puts ch after h, while English treats it as c followed by h, so the same pair changes
    // sign when the settings change.
    EXPECT_GT(CompareText(u"chata", u"hrad"), 0);
  }
  {
    const ScopedSettings english("en_US.UTF-8");
    EXPECT_LT(CompareText(u"chata", u"hrad"), 0);
  }
}

TEST(LocaleTest, LowerCaseKeepsTheLength) {
  const ScopedSettings czech("cs_CZ.UTF-8");
  // The text holds characters whose lowercase could change length, such as dotted capital I,
  // capital sharp s, a supplementary letter and a lone surrogate; every one must map unit for
  // unit.
  std::u16string text =
      u"ŽLUŤOUČKÝ KŮŇ İ ẞ Σ \U00010400 \xD800 ABC ΑΒΓ АБВ Ԯ Ա Ꭰ";
  const std::size_t length = text.size();
  LowerCaseInPlace(text);
  EXPECT_EQ(text.size(), length);
  // İ becomes a plain i, Σ becomes σ rather than a final sigma, and the supplementary letter and
  // the lone surrogate stay unchanged.
  EXPECT_EQ(text, u"žluťoučký kůň i ß σ \U00010400 \xD800 abc αβγ абв ԯ ա ꭰ");
}

TEST(LocaleTest, DecimalSeparatorOfTheSettings) {
  {
    const ScopedSettings czech("cs_CZ.UTF-8");
    EXPECT_EQ(DecimalSeparator(), u',');
  }
  const ScopedSettings english("en_US.UTF-8");
  EXPECT_EQ(DecimalSeparator(), u'.');
}

// Expected forms: at most 15 significant digits, rounded, with trailing zeros dropped and negative
// zero shown as 0. Plain notation covers 1E-4 up to just below 1E15; anything else uses E notation
// with no plus sign and no padding of the exponent. Infinities and NaN become INF, -INF and NAN.
TEST_F(CzechLocaleTest, GeneralNumberForm) {
  const struct {
    double value;
    const char16_t* text;
  } cases[] = {
      {0.0, u"0"},
      {-0.0, u"0"},
      {1.0, u"1"},
      {-2.5, u"-2,5"},
      {123.5, u"123,5"},
      {3.125, u"3,125"},
      {0.0001, u"0,0001"},
      {0.00012345, u"0,00012345"},
      {0.00001, u"1E-5"},
      {-0.000015, u"-1,5E-5"},
      {999999999999999.0, u"999999999999999"},
      {1e15, u"1E15"},
      {1.5e20, u"1,5E20"},
      {123456789012345.6, u"123456789012346"},
      {1234567890123456.0, u"1,23456789012346E15"},
      {0.1 + 0.2, u"0,3"},
      {1.0 / 3.0, u"0,333333333333333"},
      {2.0 / 3.0, u"0,666666666666667"},
      {9.999999999999999e14, u"1E15"},  // rounds up to the boundary
      {1e100, u"1E100"},
      {5e-324, u"4,94065645841247E-324"},
      {1.7976931348623157e308, u"1,79769313486232E308"},
      {100.0, u"100"},
      {-42.0, u"-42"},
      {-999999999999999.0, u"-999999999999999"},
      {1e14, u"100000000000000"},
      {std::numeric_limits<double>::infinity(), u"INF"},
      {-std::numeric_limits<double>::infinity(), u"-INF"},
      {std::numeric_limits<double>::quiet_NaN(), u"NAN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FloatToText(c.value), c.text);
  }
}

TEST(LocaleTest, GeneralNumberFormUsesTheUsersSeparator) {
  const ScopedSettings english("en_US.UTF-8");
  // The rules are the same as in Czech; only the decimal separator changes.
  EXPECT_EQ(FloatToText(123.5), u"123.5");
  EXPECT_EQ(FloatToText(1.5e20), u"1.5E20");
}

// Czech groups digits with a no-break space, English with a comma and German with a full stop; the
// largest 64-bit value checks that no digit is lost.
TEST(LocaleTest, CountsAreGroupedByThreesWithTheUsersSeparator) {
  const struct {
    const char* locale;
    std::uint64_t value;
    const char16_t* text;
  } cases[] = {
      {"cs_CZ.UTF-8", 0, u"0"},
      {"cs_CZ.UTF-8", 999, u"999"},
      {"cs_CZ.UTF-8", 1000, u"1\u00A0000"},
      {"cs_CZ.UTF-8", 1234567, u"1\u00A0234\u00A0567"},
      {"cs_CZ.UTF-8", 18446744073709551615u,
       u"18\u00A0446\u00A0744\u00A0073\u00A0709\u00A0551\u00A0615"},
      {"en_US.UTF-8", 123456, u"123,456"},
      {"de_DE.UTF-8", 1234567, u"1.234.567"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The settings are created inside the loop, so each locale is undone before the next case.
    const ScopedSettings settings(c.locale);
    EXPECT_EQ(CountToText(c.value), c.text);
  }
}

TEST_F(CzechLocaleTest, DatesAndTimes) {
  // Day and month carry no leading zero, while the year is always four digits, so year 1 becomes
  // 0001.
  EXPECT_EQ(DateToText(2024, 2, 29), u"29.2.2024");
  EXPECT_EQ(DateToText(1899, 12, 30), u"30.12.1899");
  EXPECT_EQ(DateToText(1, 1, 1), u"1.1.0001");
  EXPECT_EQ(DateToText(9999, 12, 31), u"31.12.9999");
  EXPECT_EQ(DateToText(1582, 10, 10), u"10.10.1582");  // no Julian calendar gap
  EXPECT_EQ(TimeToText(12, 30, 0), u"12:30:00");
  // The hour is not padded, but minutes and seconds are.
  EXPECT_EQ(TimeToText(0, 5, 9), u"0:05:09");
  EXPECT_EQ(DateTimeToText(2024, 2, 29, 12, 30, 0), u"29.2.2024 12:30:00");
  // Exactly midnight drops the time part; one second past midnight keeps it.
  EXPECT_EQ(DateTimeToText(2024, 2, 29, 0, 0, 0), u"29.2.2024");
  EXPECT_EQ(DateTimeToText(2024, 2, 29, 0, 0, 1), u"29.2.2024 0:00:01");
}

TEST(LocaleTest, DatesAndTimesInOtherLocales) {
  {
    const ScopedSettings english("en_US.UTF-8");
    EXPECT_EQ(DateToText(2024, 2, 29), u"2/29/2024");
    // Under English settings the year is also padded to four digits, and midnight reads as 12 AM.
    EXPECT_EQ(DateToText(5, 7, 4), u"7/4/0005");
    EXPECT_EQ(TimeToText(0, 5, 9), u"12:05:09 AM");
    EXPECT_EQ(TimeToText(13, 0, 0), u"1:00:00 PM");
    EXPECT_EQ(DateTimeToText(2024, 2, 29, 12, 30, 0), u"2/29/2024 12:30:00 PM");
  }
  {
    const ScopedSettings german("de_DE.UTF-8");
    EXPECT_EQ(DateToText(2024, 2, 9), u"09.02.2024");
    EXPECT_EQ(TimeToText(8, 5, 0), u"08:05:00");
  }
  {
    const ScopedSettings thai("th_TH.UTF-8");  // Gregorian years, not Buddhist ones
    // Only the presence of the Gregorian year is checked, not the rest of the form.
    EXPECT_NE(DateToText(2024, 2, 29).find(u"2024"), std::u16string::npos);
  }
}

// A pattern with letters the direct formatter does not know goes through ICU.
TEST(LocaleTest, UncommonPatternLettersStillFormat) {
  TLocaleSettings s = SettingsForLocale("en_US.UTF-8");
  // The pattern holds weekday and abbreviated month names and a quoted literal, and the time
  // pattern holds a quoted h.
  s.shortDateFormat = u"EEE d MMM yyyy 'day'";
  s.longTimeFormat = u"HH'h'mm";
  const ScopedSettings custom(s);
  EXPECT_EQ(DateToText(2024, 2, 29), u"Thu 29 Feb 2024 day");
  EXPECT_EQ(DateToText(1500, 3, 1), u"Thu 1 Mar 1500 day");
  EXPECT_EQ(TimeToText(7, 5, 0), u"07h05");
}

}  // namespace
}  // namespace zd::platform
