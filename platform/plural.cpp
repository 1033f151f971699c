#include "platform/plural.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

#include "platform/locale.h"

namespace zd::platform {

namespace {

const icu::PluralRules* CzechRules() {
  static std::unique_ptr<icu::PluralRules> rules;
  static std::once_flag once;
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    rules.reset(icu::PluralRules::forLocale(icu::Locale("cs"), status));
    if (U_FAILURE(status)) rules.reset();
  });
  return rules.get();
}

// Czech's categories for whole numbers are one, few and other ("many" is for fractions);
// without ICU's data every count takes the general form.
std::u16string_view FormFor(std::uint64_t count, const TPluralForms& forms) {
  const icu::PluralRules* rules = CzechRules();
  if (rules == nullptr) return forms.Other;
  const icu::UnicodeString category = rules->select(static_cast<double>(count));
  if (category == icu::UnicodeString(u"one")) return forms.One;
  if (category == icu::UnicodeString(u"few")) return forms.Few;
  return forms.Other;
}

}  // namespace

std::u16string PluralText(std::uint64_t count, const TPluralForms& forms) {
  const std::u16string_view form = FormFor(count, forms);
  std::u16string text;
  text.reserve(form.size() + 16);
  for (const char16_t c : form) {
    if (c == u'#') {
      text += CountToText(count);
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace zd::platform
