#include "platform/locale.h"

#include <unicode/calendar.h>
#include <unicode/coll.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/detail.h"
#include "platform/detail_icu.h"
#include "platform/settings.h"

namespace zd::platform {

namespace {

std::u16string FromUnicodeString(const icu::UnicodeString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()),
                        static_cast<std::size_t>(s.length()));
}

icu::Locale IcuLocale(const TLocaleSettings& s, const char* keywords) {
  return icu::Locale((s.locale + keywords).c_str());
}

// ---------------------------------------------------------------------------------------
// Date and time patterns. The letters that real short date and long time patterns use
// are written here directly (opening a large table formats many dates); a pattern with
// anything else goes to ICU's formatter.

struct PatternToken {
  char16_t letter = 0;  // 0 for literal text
  int count = 0;
  std::u16string text;
};

struct CompiledPattern {
  std::vector<PatternToken> tokens;
  bool ownFormatter = true;
  std::unique_ptr<icu::SimpleDateFormat> icu;  // when ownFormatter is false
};

bool IsPatternLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool OwnLetter(char16_t letter, int count) {
  switch (letter) {
    case u'y':
    case u'd':
    case u'H':
    case u'h':
    case u'K':
    case u'k':
    case u'm':
    case u's':
      return true;
    case u'M':
      return count <= 2;
    case u'a':
      return count <= 3;
    default:
      return false;
  }
}

CompiledPattern Compile(const std::u16string& pattern, const icu::Locale& locale) {
  CompiledPattern result;
  std::u16string literal;
  const auto flush = [&] {
    if (!literal.empty()) result.tokens.push_back({0, 0, literal});
    literal.clear();
  };
  for (std::size_t i = 0; i < pattern.size();) {
    const char16_t c = pattern[i];
    if (c == u'\'') {
      if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
        literal.push_back(u'\'');
        i += 2;
        continue;
      }
      std::size_t j = i + 1;
      while (j < pattern.size()) {
        if (pattern[j] == u'\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == u'\'') {
            literal.push_back(u'\'');
            j += 2;
            continue;
          }
          break;
        }
        literal.push_back(pattern[j++]);
      }
      i = j + 1;
      continue;
    }
    if (IsPatternLetter(c)) {
      std::size_t j = i;
      while (j < pattern.size() && pattern[j] == c) ++j;
      const int count = static_cast<int>(j - i);
      if (!OwnLetter(c, count)) result.ownFormatter = false;
      flush();
      result.tokens.push_back({c, count, {}});
      i = j;
      continue;
    }
    literal.push_back(c);
    ++i;
  }
  flush();
  if (!result.ownFormatter) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString icuPattern(reinterpret_cast<const UChar*>(pattern.data()),
                                        static_cast<int32_t>(pattern.size()));
    auto format = std::make_unique<icu::SimpleDateFormat>(icuPattern, locale, status);
    auto calendar =
        std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), locale, status);
    if (U_SUCCESS(status)) {
      // Proleptic Gregorian: no switch to the Julian calendar before 1582.
      calendar->setGregorianChange(-8.64e15, status);
      format->adoptCalendar(calendar.release());
      format->setTimeZone(*icu::TimeZone::getGMT());
      result.icu = std::move(format);
    } else {
      result.ownFormatter = true;  // nothing better: write the digits we know
    }
  }
  return result;
}

void AppendNumber(std::u16string& out, long value, int minDigits) {
  char buffer[24];
  const bool negative = value < 0;
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, negative ? -value : value);
  const int digits = static_cast<int>(end - buffer);
  if (negative) out.push_back(u'-');
  for (int k = digits; k < minDigits; ++k) out.push_back(u'0');
  for (const char* p = buffer; p != end; ++p) out.push_back(static_cast<char16_t>(*p));
}

// Days from 1 January 1970 in the proleptic Gregorian calendar.
long DaysFromCivil(long y, long m, long d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct DateParts {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// ---------------------------------------------------------------------------------------
// Everything derived from the settings in force, rebuilt when they change.

struct LocaleState {
  std::uint64_t generation = 0;
  std::unique_ptr<icu::Collator> collator;            // tertiary: case distinguishes
  std::unique_ptr<icu::Collator> ignoreCaseCollator;  // secondary
  CompiledPattern date;
  CompiledPattern time;
  std::u16string am = u"AM";
  std::u16string pm = u"PM";
};

std::unique_ptr<icu::Collator> MakeCollator(const icu::Locale& locale,
                                            icu::Collator::ECollationStrength strength) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) {
    status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  if (!collator) return nullptr;
  status = U_ZERO_ERROR;
  collator->setStrength(strength);
  collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  return collator;
}

LocaleState& State() {
  static LocaleState state;
  const std::uint64_t generation = detail::SettingsGeneration();
  if (state.generation != generation) {
    const TLocaleSettings& s = CurrentSettings();
    const icu::Locale collationLocale = IcuLocale(s, "");
    const icu::Locale formatLocale = IcuLocale(s, "@calendar=gregorian;numbers=latn");
    state.collator = MakeCollator(collationLocale, icu::Collator::TERTIARY);
    state.ignoreCaseCollator = MakeCollator(collationLocale, icu::Collator::SECONDARY);
    state.date = Compile(s.shortDateFormat, formatLocale);
    state.time = Compile(s.longTimeFormat, formatLocale);
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(formatLocale, status);
    if (U_SUCCESS(status)) {
      int32_t count = 0;
      const icu::UnicodeString* ampm = symbols.getAmPmStrings(count);
      if (count >= 2) {
        state.am = FromUnicodeString(ampm[0]);
        state.pm = FromUnicodeString(ampm[1]);
      }
    }
    state.generation = generation;
  }
  return state;
}

void Format(const CompiledPattern& pattern, const DateParts& p, const LocaleState& state,
            std::u16string& out) {
  if (!pattern.ownFormatter) {
    const double millis = (static_cast<double>(DaysFromCivil(p.year, p.month, p.day)) * 86400.0 +
                           p.hour * 3600.0 + p.minute * 60.0 + p.second) *
                          1000.0;
    icu::UnicodeString text;
    pattern.icu->format(millis, text);
    out += FromUnicodeString(text);
    return;
  }
  for (const PatternToken& t : pattern.tokens) {
    switch (t.letter) {
      case 0:
        out += t.text;
        break;
      case u'y':
        AppendNumber(out, p.year, t.count == 2 ? 4 : t.count);
        break;
      case u'M':
        AppendNumber(out, p.month, t.count);
        break;
      case u'd':
        AppendNumber(out, p.day, t.count);
        break;
      case u'H':
        AppendNumber(out, p.hour, t.count);
        break;
      case u'h':
        AppendNumber(out, p.hour % 12 == 0 ? 12 : p.hour % 12, t.count);
        break;
      case u'K':
        AppendNumber(out, p.hour % 12, t.count);
        break;
      case u'k':
        AppendNumber(out, p.hour == 0 ? 24 : p.hour, t.count);
        break;
      case u'm':
        AppendNumber(out, p.minute, t.count);
        break;
      case u's':
        AppendNumber(out, p.second, t.count);
        break;
      case u'a':
        out += p.hour < 12 ? state.am : state.pm;
        break;
      default:
        break;
    }
  }
}

}  // namespace

int CompareText(std::u16string_view a, std::u16string_view b) {
  const LocaleState& state = State();
  if (!state.collator) return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = state.collator->compare(
      a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

bool SameTextIgnoreCase(std::u16string_view a, std::u16string_view b) {
  const LocaleState& state = State();
  if (!state.ignoreCaseCollator) return a == b;
  UErrorCode status = U_ZERO_ERROR;
  return state.ignoreCaseCollator->compare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                           static_cast<int32_t>(b.size()), status) == UCOL_EQUAL;
}

namespace detail {

const icu::Collator* UserCollator() { return State().collator.get(); }

void AppendSortKey(const icu::Collator* collator, std::u16string_view text, std::string& out) {
  const std::size_t start = out.size();
  if (collator == nullptr) {
    // Without collation data: the units in seven-bit groups, each raised by one so that
    // no key holds a zero byte, in the order of the fallback comparison above.
    for (char16_t c : text) {
      out.push_back(static_cast<char>((c >> 14) + 1));
      out.push_back(static_cast<char>(((c >> 7) & 0x7F) + 1));
      out.push_back(static_cast<char>((c & 0x7F) + 1));
    }
    return;
  }
  const auto length = static_cast<int32_t>(text.size());
  // Keys of ordinary texts take a little over two bytes per character.
  std::size_t capacity = text.size() * 3 + 16;
  for (;;) {
    out.resize(start + capacity);
    const int32_t needed =
        collator->getSortKey(text.data(), length, reinterpret_cast<uint8_t*>(out.data() + start),
                             static_cast<int32_t>(capacity));
    if (needed <= 0) {
      out.resize(start);
      return;
    }
    if (static_cast<std::size_t>(needed) <= capacity) {
      out.resize(start + static_cast<std::size_t>(needed) - 1);  // without the final zero
      return;
    }
    capacity = static_cast<std::size_t>(needed);
  }
}

}  // namespace detail

void AppendSortKey(std::u16string_view text, std::string& out) {
  detail::AppendSortKey(State().collator.get(), text, out);
}

namespace {

char16_t LowerCaseOf(char16_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const UChar32 lower = u_tolower(c);
  // A lower case beyond the BMP would not fit in one unit: keep the letter.
  return lower < 0x10000 ? static_cast<char16_t>(lower) : c;
}

// The Latin, Greek and Cyrillic letters of most key texts, from a table: a million keys
// hold tens of millions of them.
constexpr char16_t kLowerCaseTableSize = 0x0530;

}  // namespace

void LowerCaseInPlace(char16_t* text, std::size_t length) {
  static const std::vector<char16_t> table = [] {
    std::vector<char16_t> t(kLowerCaseTableSize);
    for (char16_t c = 0; c < kLowerCaseTableSize; ++c) t[c] = LowerCaseOf(c);
    return t;
  }();
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t c = text[i];
    text[i] = c < kLowerCaseTableSize ? table[c] : LowerCaseOf(c);
  }
}

void LowerCaseInPlace(std::u16string& text) { LowerCaseInPlace(text.data(), text.size()); }

char16_t DecimalSeparator() { return CurrentSettings().decimalSeparator; }

std::u16string CountToText(std::uint64_t value) {
  const char16_t separator = CurrentSettings().groupingSeparator;
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const auto count = static_cast<std::size_t>(end - digits);
  std::u16string out;
  out.reserve(count + count / 3);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) out.push_back(separator);
    out.push_back(static_cast<char16_t>(digits[i]));
  }
  return out;
}

std::u16string FloatToText(double value) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value < 0 ? u"-INF" : u"INF";
  if (value == 0) return u"0";
  if (std::fabs(value) < 1e15 && std::trunc(value) == value) {
    // A whole number of up to fifteen digits is exact and shows as it is: the common
    // case (record numbers, counts, codes) skips the rounding below.
    char whole[24];
    const auto end = std::to_chars(whole, whole + sizeof whole, static_cast<long long>(value)).ptr;
    return std::u16string(whole, end);
  }

  // d.dddddddddddddde±x: fifteen significant digits, correctly rounded.
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific, 14);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t ePos = text.find('e');
  std::string digits;
  for (char c : text.substr(0, ePos)) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+' ? 1 : 0),
                  text.data() + text.size(), exponent);
  const int e = exponent + 1;  // value = 0.d1d2... x 10^e
  const char16_t separator = DecimalSeparator();
  const int k = static_cast<int>(digits.size());

  std::u16string out;
  if (value < 0) out.push_back(u'-');
  if (e > 15 || e < -3) {
    out.push_back(static_cast<char16_t>(digits[0]));
    if (k > 1) {
      out.push_back(separator);
      for (int i = 1; i < k; ++i) out.push_back(static_cast<char16_t>(digits[i]));
    }
    out.push_back(u'E');
    AppendNumber(out, e - 1, 1);
  } else if (e <= 0) {
    out.push_back(u'0');
    out.push_back(separator);
    out.append(static_cast<std::size_t>(-e), u'0');
    for (char c : digits) out.push_back(static_cast<char16_t>(c));
  } else {
    for (int i = 0; i < e; ++i) out.push_back(i < k ? static_cast<char16_t>(digits[i]) : u'0');
    if (k > e) {
      out.push_back(separator);
      for (int i = e; i < k; ++i) out.push_back(static_cast<char16_t>(digits[i]));
    }
  }
  return out;
}

std::u16string DateToText(int year, int month, int day) {
  const LocaleState& state = State();
  std::u16string out;
  Format(state.date, {year, month, day, 0, 0, 0}, state, out);
  return out;
}

std::u16string TimeToText(int hour, int minute, int second) {
  const LocaleState& state = State();
  std::u16string out;
  Format(state.time, {1970, 1, 1, hour, minute, second}, state, out);
  return out;
}

std::u16string DateTimeToText(int year, int month, int day, int hour, int minute, int second) {
  const LocaleState& state = State();
  std::u16string out;
  Format(state.date, {year, month, day, 0, 0, 0}, state, out);
  if (hour != 0 || minute != 0 || second != 0) {
    out.push_back(u' ');
    Format(state.time, {year, month, day, hour, minute, second}, state, out);
  }
  return out;
}

}  // namespace zd::platform
