/*
 * Checks how locale names become TLocaleSettings. Language and script pick the ANSI and OEM code
 * pages; Czech gets fixed formats, and other locales take theirs from locale data. The environment
 * is read in the order LC_ALL, LC_CTYPE, LANG. ScopedSettings installs settings for its lifetime
 * and then restores the earlier ones, which the other test files rely on.
 */
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zd::platform {
namespace {

struct DefaultsCase {
  const char* posix;
  const char* locale;
  CodePage ansi;
  CodePage oem;
};

TEST(SettingsTest, CodePagesFollowTheLanguage) {
  // Encoding suffixes and @euro are dropped, and @latin turns Serbian into sr_Latn_RS with Latin
  // code pages. The country can matter too: en_US gets OEM 437 and en_GB 850. C, POSIX, empty and
  // unparsable names all fall back to en_US.
  const DefaultsCase cases[] = {
      {"cs_CZ.UTF-8", "cs_CZ", 1250, 852},
      {"sk_SK.ISO-8859-2", "sk_SK", 1250, 852},
      {"pl_PL", "pl_PL", 1250, 852},
      {"hu_HU.utf8", "hu_HU", 1250, 852},
      {"hr_HR", "hr_HR", 1250, 852},
      {"bs_BA", "bs_BA", 1250, 852},
      {"sr_RS", "sr_RS", 1251, 866},
      {"sr_RS@latin", "sr_Latn_RS", 1250, 852},
      {"sr_RS.UTF-8@latin", "sr_Latn_RS", 1250, 852},
      {"ru_RU.KOI8-R", "ru_RU", 1251, 866},
      {"uk_UA", "uk_UA", 1251, 866},
      {"el_GR", "el_GR", 1253, 737},
      {"tr_TR", "tr_TR", 1254, 857},
      {"az_AZ", "az_AZ", 1254, 857},
      {"he_IL", "he_IL", 1255, 862},
      {"ar_EG", "ar_EG", 1256, 720},
      {"fa_IR", "fa_IR", 1256, 720},
      {"lt_LT", "lt_LT", 1257, 775},
      {"et_EE", "et_EE", 1257, 775},
      {"vi_VN", "vi_VN", 1258, 1258},
      {"th_TH", "th_TH", 874, 874},
      {"ja_JP.eucJP", "ja_JP", 932, 932},
      {"zh_CN.GB18030", "zh_CN", 936, 936},
      {"ko_KR", "ko_KR", 949, 949},
      {"zh_TW", "zh_TW", 950, 950},
      {"zh_HK", "zh_HK", 950, 950},
      {"en_US.UTF-8", "en_US", 1252, 437},
      {"en_GB.UTF-8", "en_GB", 1252, 850},
      {"de_DE@euro", "de_DE", 1252, 850},
      {"fr_FR", "fr_FR", 1252, 850},
      {"C", "en_US", 1252, 437},
      {"C.UTF-8", "en_US", 1252, 437},
      {"POSIX", "en_US", 1252, 437},
      {"", "en_US", 1252, 437},
      {"/usr/share/locale/garbage", "en_US", 1252, 437},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.posix);
    const TLocaleSettings s = SettingsForLocale(c.posix);
    EXPECT_EQ(s.locale, c.locale);
    EXPECT_EQ(s.ansiCodePage, c.ansi);
    EXPECT_EQ(s.oemCodePage, c.oem);
  }
}

TEST(SettingsTest, CzechFormsAreThoseOfWindows) {
  const TLocaleSettings s = SettingsForLocale("cs_CZ.UTF-8");
  EXPECT_EQ(s.decimalSeparator, u',');
  // Day and month are unpadded in the date, and so is the hour in the time.
  EXPECT_EQ(s.shortDateFormat, u"d.M.yyyy");
  EXPECT_EQ(s.longTimeFormat, u"H:mm:ss");
}

TEST(SettingsTest, OtherLocalesTakeLocaleDataWithFourDigitYears) {
  for (const char* name : {"en_US", "de_DE", "fr_FR", "ja_JP", "ko_KR", "zh_CN", "sk_SK", "pl_PL",
                           "th_TH", "ar_EG", "C"}) {
    SCOPED_TRACE(name);
    const TLocaleSettings s = SettingsForLocale(name);
    ASSERT_FALSE(s.shortDateFormat.empty());
    // Every locale's short date must have a four-digit year, and its time must show seconds with
    // no narrow no-break space.
    EXPECT_NE(s.shortDateFormat.find(u"yyyy"), std::u16string::npos);
    EXPECT_NE(s.longTimeFormat.find(u"ss"), std::u16string::npos);
    EXPECT_EQ(s.longTimeFormat.find(u'\u202F'), std::u16string::npos);
  }
  EXPECT_EQ(SettingsForLocale("de_DE").decimalSeparator, u',');
  EXPECT_EQ(SettingsForLocale("en_US").decimalSeparator, u'.');
  EXPECT_EQ(SettingsForLocale("en_US").shortDateFormat, u"M/d/yyyy");
  EXPECT_EQ(SettingsForLocale("en_US").longTimeFormat, u"h:mm:ss a");
}

// Clears the three locale variables before each test and afterwards restores their earlier values,
// or their absence, so each test starts from an empty environment and leaves the environment as it
// found it.
class EnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // A null from getenv is kept as nullopt, so an unset variable is told apart from an empty
      // one.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  // The order of the names matches saved_ index by index, which TearDown relies on.
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(EnvironmentTest, LcAllThenLcCtypeThenLang) {
  // With none of the variables set, the default is en_US.
  EXPECT_EQ(SettingsFromEnvironment().locale, "en_US");
  setenv("LANG", "pl_PL.UTF-8", 1);
  EXPECT_EQ(SettingsFromEnvironment().locale, "pl_PL");
  setenv("LC_CTYPE", "ru_RU.UTF-8", 1);
  EXPECT_EQ(SettingsFromEnvironment().locale, "ru_RU");
  setenv("LC_ALL", "", 1);  // set but empty counts as unset
  EXPECT_EQ(SettingsFromEnvironment().locale, "ru_RU");
  setenv("LC_ALL", "cs_CZ.UTF-8", 1);
  EXPECT_EQ(SettingsFromEnvironment().locale, "cs_CZ");
  // The code page follows the language of the variable that won.
  EXPECT_EQ(SettingsFromEnvironment().ansiCodePage, 1250);
}

TEST(ScopedSettingsTest, RestoresThePreviousSettings) {
  const ScopedSettings outer("en_US.UTF-8");
  {
    // Nested scopes act as a stack: leaving the inner one restores the outer locale and its code
    // pages.
    const ScopedSettings inner("cs_CZ.UTF-8");
    EXPECT_EQ(CurrentSettings().locale, "cs_CZ");
    EXPECT_EQ(AnsiCodePage(), 1250);
    EXPECT_EQ(OemCodePage(), 852);
  }
  EXPECT_EQ(CurrentSettings().locale, "en_US");
  EXPECT_EQ(AnsiCodePage(), 1252);
}

}  // namespace
}  // namespace zd::platform
