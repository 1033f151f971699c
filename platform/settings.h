#pragma once
// The user's regional settings, as a Windows user would have them: ANSI and OEM code
// pages, the collation locale, the decimal separator and the date and time formats.
// Read once from the environment (LC_ALL, else LC_CTYPE, else LANG) without needing
// glibc's locale files; tests and tools replace them with fixed values.

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace zd::platform {

struct TLocaleSettings {
  std::string locale;  // ICU locale id such as "cs_CZ"; "en_US" for C/POSIX
  CodePage ansiCodePage = 1252;
  CodePage oemCodePage = 437;
  char16_t decimalSeparator = u'.';
  char16_t groupingSeparator = u',';  // between groups of three digits of a count
  std::u16string shortDateFormat;     // ICU date pattern, four-digit year: "d.M.yyyy"
  std::u16string longTimeFormat;      // ICU time pattern with seconds: "H:mm:ss"
};

// Settings of a POSIX locale name ("cs_CZ.UTF-8", "de_DE@euro", "C", "" ...).
TLocaleSettings SettingsForLocale(std::string_view posixLocale);
// Settings of the environment: LC_ALL, else LC_CTYPE, else LANG.
TLocaleSettings SettingsFromEnvironment();

// The settings in force; taken from the environment on first use.
const TLocaleSettings& CurrentSettings();
// Replaces the settings in force (and drops what was derived from the old ones).
void SetCurrentSettings(const TLocaleSettings& settings);

// Puts settings in force for a scope; the previous ones come back on destruction.
class ScopedSettings {
 public:
  explicit ScopedSettings(const TLocaleSettings& settings);
  explicit ScopedSettings(std::string_view posixLocale);
  ~ScopedSettings();
  ScopedSettings(const ScopedSettings&) = delete;
  ScopedSettings& operator=(const ScopedSettings&) = delete;

 private:
  TLocaleSettings previous_;
};

}  // namespace zd::platform
