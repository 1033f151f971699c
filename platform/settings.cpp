#include "platform/settings.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/ascii.h"
#include "platform/detail.h"

namespace zd::platform {

namespace {

struct PosixLocale {
  std::string language;   // lower case, empty for C/POSIX
  std::string territory;  // upper case
  std::string modifier;   // lower case
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// language[_TERRITORY][.codeset][@modifier]; anything that does not look like one
// (C, POSIX, a path, garbage) gives an empty language.
PosixLocale ParsePosixLocale(std::string_view name) {
  PosixLocale result;
  std::string_view rest = name;
  if (const auto at = rest.find('@'); at != std::string_view::npos) {
    for (char c : rest.substr(at + 1)) result.modifier.push_back(AsciiLower(c));
    rest = rest.substr(0, at);
  }
  if (const auto dot = rest.find('.'); dot != std::string_view::npos) rest = rest.substr(0, dot);
  std::string_view language = rest;
  std::string_view territory;
  if (const auto sep = rest.find_first_of("_-"); sep != std::string_view::npos) {
    language = rest.substr(0, sep);
    territory = rest.substr(sep + 1);
  }
  const auto letters = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), IsAsciiLetter);
  };
  if (language.size() < 2 || language.size() > 3 || !letters(language)) return {};
  for (char c : language) result.language.push_back(AsciiLower(c));
  if (territory.size() == 2 && letters(territory)) {
    for (char c : territory) result.territory.push_back(Upper(c));
  } else if (territory.size() == 3 && std::all_of(territory.begin(), territory.end(),
                                                  [](char c) { return c >= '0' && c <= '9'; })) {
    result.territory = std::string(territory);  // UN M.49 region such as 419
  }
  return result;
}

bool IsLatinModifier(const PosixLocale& l) { return l.modifier == "latin"; }

// The ANSI and OEM code pages that Windows gives a language.
std::pair<CodePage, CodePage> DefaultCodePages(const PosixLocale& l) {
  const std::string& lang = l.language;
  const auto in = [&lang](std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&lang](const char* s) { return lang == s; });
  };
  if (lang.empty()) return {1252, 437};
  if (in({"cs", "sk", "pl", "hu", "sl", "hr", "ro", "sq", "bs"})) return {1250, 852};
  if (lang == "sr")
    return IsLatinModifier(l) ? std::pair<CodePage, CodePage>{1250, 852}
                              : std::pair<CodePage, CodePage>{1251, 866};
  if (in({"ru", "uk", "be", "bg", "mk"})) return {1251, 866};
  if (lang == "el") return {1253, 737};
  if (in({"tr", "az"})) return {1254, 857};
  if (lang == "he" || lang == "iw") return {1255, 862};
  if (in({"ar", "fa", "ur"})) return {1256, 720};
  if (in({"lt", "lv", "et"})) return {1257, 775};
  if (lang == "vi") return {1258, 1258};
  if (lang == "th") return {874, 874};
  if (lang == "ja") return {932, 932};
  if (lang == "ko") return {949, 949};
  if (lang == "zh") {
    if (l.territory == "TW" || l.territory == "HK" || l.territory == "MO") return {950, 950};
    return {936, 936};
  }
  if (lang == "en" && (l.territory == "US" || l.territory.empty())) return {1252, 437};
  return {1252, 850};
}

std::string IcuLocaleId(const PosixLocale& l) {
  if (l.language.empty()) return "en_US";
  std::string id = l.language;
  if (l.modifier == "latin") {
    id += "_Latn";
  } else if (l.modifier == "cyrillic") {
    id += "_Cyrl";
  }
  if (!l.territory.empty()) id += "_" + l.territory;
  return id;
}

std::u16string FromUnicodeString(const icu::UnicodeString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()),
                        static_cast<std::size_t>(s.length()));
}

// A year of one or two letters would print 24 for 2024: always write all four digits.
// A narrow or plain no-break space (recent locale data puts one before AM/PM) becomes a
// blank, as users type it and as saved files have always carried it.
std::u16string TidyPattern(const std::u16string& pattern) {
  std::u16string out;
  bool quoted = false;
  for (std::size_t i = 0; i < pattern.size();) {
    const char16_t c = pattern[i];
    if (c == u'\'') {
      quoted = !quoted;
      out.push_back(c);
      ++i;
      continue;
    }
    if (!quoted && c == u'y') {
      std::size_t j = i;
      while (j < pattern.size() && pattern[j] == u'y') ++j;
      const std::size_t run = j - i;
      out.append(run <= 2 ? 4 : run, u'y');
      i = j;
      continue;
    }
    out.push_back(c == u'\u202F' || c == u'\u00A0' ? u' ' : c);
    ++i;
  }
  return out;
}

std::optional<std::u16string> PatternOf(icu::DateFormat* format) {
  std::unique_ptr<icu::DateFormat> owner(format);
  auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format);
  if (simple == nullptr) return std::nullopt;
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  return TidyPattern(FromUnicodeString(pattern));
}

void FillFromIcu(TLocaleSettings& s) {
  // Latin digits and the Gregorian calendar whatever the locale's defaults, since
  // numbers and dates are written with those.
  const icu::Locale locale((s.locale + "@calendar=gregorian;numbers=latn").c_str());
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(locale, status);
  if (U_SUCCESS(status)) {
    const icu::UnicodeString& sep =
        symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
    if (sep.length() == 1) s.decimalSeparator = sep.charAt(0);
    const icu::UnicodeString& group =
        symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
    if (group.length() == 1) s.groupingSeparator = group.charAt(0);
  }
  if (auto p = PatternOf(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale))) {
    s.shortDateFormat = *p;
  }
  if (auto p = PatternOf(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale))) {
    s.longTimeFormat = *p;
  }
}

std::optional<TLocaleSettings>& CurrentSlot() {
  static std::optional<TLocaleSettings> current;
  return current;
}

std::atomic<std::uint64_t> generation{1};

}  // namespace

TLocaleSettings SettingsForLocale(std::string_view posixLocale) {
  const PosixLocale parsed = ParsePosixLocale(posixLocale);
  TLocaleSettings s;
  s.locale = IcuLocaleId(parsed);
  const auto [ansi, oem] = DefaultCodePages(parsed);
  s.ansiCodePage = ansi;
  s.oemCodePage = oem;
  s.decimalSeparator = u'.';
  s.shortDateFormat = u"M/d/yyyy";
  s.longTimeFormat = u"h:mm:ss a";
  if (parsed.language == "cs") {
    // The forms a Czech Windows user has; ICU's own short date has a two-digit year and
    // leading zeros.
    s.decimalSeparator = u',';
    s.groupingSeparator = u'\u00A0';  // a space that never breaks a number across lines
    s.shortDateFormat = u"d.M.yyyy";
    s.longTimeFormat = u"H:mm:ss";
    return s;
  }
  FillFromIcu(s);
  return s;
}

TLocaleSettings SettingsFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return SettingsForLocale(value);
  }
  return SettingsForLocale("");
}

const TLocaleSettings& CurrentSettings() {
  auto& slot = CurrentSlot();
  if (!slot) slot = SettingsFromEnvironment();
  return *slot;
}

void SetCurrentSettings(const TLocaleSettings& settings) {
  CurrentSlot() = settings;
  generation.fetch_add(1);
}

ScopedSettings::ScopedSettings(const TLocaleSettings& settings) : previous_(CurrentSettings()) {
  SetCurrentSettings(settings);
}

ScopedSettings::ScopedSettings(std::string_view posixLocale)
    : ScopedSettings(SettingsForLocale(posixLocale)) {}

ScopedSettings::~ScopedSettings() { SetCurrentSettings(previous_); }

namespace detail {

std::uint64_t SettingsGeneration() { return generation.load(); }

}  // namespace detail

}  // namespace zd::platform
