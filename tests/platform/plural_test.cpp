/*
 * Checks PluralText, which picks one of three forms by a Czech rule (one, two to four, all the
 * rest) and puts the count, formatted as a grouped count under the current settings, in place of
 * each #.
 */
#include "platform/plural.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/settings.h"
#include "platform/utf.h"

namespace zd::platform {
namespace {

// The forms go in order: for one, for two to four, and for every other count, including zero.
constexpr TPluralForms kValues{u"# hodnota obsahuje", u"# hodnoty obsahují", u"# hodnot obsahuje"};

struct PluralCase {
  std::uint64_t count;
  const char* czech;
};

TEST(PluralTest, CzechFormsOfCounts) {
  const ScopedSettings czech("cs_CZ.UTF-8");
  // 21 and 22 take the third form, so the choice looks at the whole count, not at its last digit.
  const PluralCase cases[] = {
      {0, "0 hodnot obsahuje"},     {1, "1 hodnota obsahuje"},
      {2, "2 hodnoty obsahují"},    {3, "3 hodnoty obsahují"},
      {4, "4 hodnoty obsahují"},    {5, "5 hodnot obsahuje"},
      {11, "11 hodnot obsahuje"},   {21, "21 hodnot obsahuje"},
      {22, "22 hodnot obsahuje"},   {25, "25 hodnot obsahuje"},
      {101, "101 hodnot obsahuje"}, {1000000, "1\u00a0000\u00a0000 hodnot obsahuje"},
  };
  for (const PluralCase& c : cases) {
    EXPECT_EQ(ToUtf8(PluralText(c.count, kValues)), c.czech) << c.count;
  }
}

TEST(PluralTest, TheFormFollowsCzechUnderAnotherLocaleAndTheCountItsForm) {
  const ScopedSettings english("en_US.UTF-8");
  // Under English settings the form is still chosen by the Czech rule, but the count takes the
  // English grouping comma.
  EXPECT_EQ(ToUtf8(PluralText(2, kValues)), "2 hodnoty obsahují");
  EXPECT_EQ(ToUtf8(PluralText(1234, kValues)), "1,234 hodnot obsahuje");
}

TEST(PluralTest, FormsWithoutTheCountOrWithItTwice) {
  const ScopedSettings czech("cs_CZ.UTF-8");
  const TPluralForms groups{u"skupina", u"skupiny", u"skupin"};
  // A form without # comes back as it is; in the next one, every # is replaced, not just the
  // first.
  EXPECT_EQ(ToUtf8(PluralText(3, groups)), "skupiny");
  const TPluralForms twice{u"# z #", u"# z #", u"# z #"};
  EXPECT_EQ(ToUtf8(PluralText(7, twice)), "7 z 7");
}

}  // namespace
}  // namespace zd::platform
