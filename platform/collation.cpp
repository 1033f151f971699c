#include "platform/collation.h"

#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/uset.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/detail.h"
#include "platform/detail_icu.h"

namespace zd::platform {

namespace {

// The collations whose plain characters tests/platform/collation_test.cpp checks, by the
// locale ICU actually loads its rules from ("root" serves the languages without rules of
// their own, English and German among them). Any other collation gets no shortcut.
constexpr const char* kCheckedCollations[] = {"root", "cs", "sk", "pl"};

constexpr std::uint64_t kHashFactor = 0x9E3779B97F4A7C15ULL;

// A 32-bit collation element of CollationElementIterator holds the upper 16 bits of a
// primary weight above the secondary and tertiary bytes; a weight too long for one element
// goes on in a continuation element, which carries this mark in its low byte.
constexpr std::uint32_t kContinuationMark = 0xC0;

bool IsContinuation(std::int32_t element) {
  return (static_cast<std::uint32_t>(element) & kContinuationMark) == kContinuationMark;
}

std::uint32_t PrimaryBits(std::int32_t element) {
  return static_cast<std::uint32_t>(element) >> 16;
}

// Primary hash step: every nonzero upper half, of first and continuation elements alike,
// so the value depends on the primary weights alone.
std::uint64_t HashStep(std::uint64_t hash, std::uint32_t bits) { return hash * kHashFactor + bits; }

bool CheckedCollation(const icu::Collator& collator) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale actual = collator.getLocale(ULOC_ACTUAL_LOCALE, status);
  if (U_FAILURE(status)) return false;
  std::string name = actual.getName();
  if (name.empty()) name = "root";
  bool listed = false;
  for (const char* checked : kCheckedCollations) listed = listed || name == checked;
  if (!listed) return false;
  // The settings under which the characters were checked: numeric ordering would make
  // "01" equal to "1", shifted punctuation would make it ignorable.
  const auto attribute = [&](UColAttribute a) {
    UErrorCode s = U_ZERO_ERROR;
    const UColAttributeValue v = collator.getAttribute(a, s);
    return U_SUCCESS(s) ? v : UCOL_DEFAULT;
  };
  return attribute(UCOL_STRENGTH) == UCOL_TERTIARY &&
         attribute(UCOL_ALTERNATE_HANDLING) == UCOL_NON_IGNORABLE &&
         attribute(UCOL_NUMERIC_COLLATION) == UCOL_OFF && attribute(UCOL_CASE_LEVEL) == UCOL_OFF &&
         attribute(UCOL_FRENCH_COLLATION) == UCOL_OFF &&
         attribute(UCOL_NORMALIZATION_MODE) == UCOL_ON;
}

std::vector<std::int32_t> Elements(const icu::RuleBasedCollator& collator,
                                   const icu::UnicodeString& text) {
  std::vector<std::int32_t> elements;
  std::unique_ptr<icu::CollationElementIterator> it(collator.createCollationElementIterator(text));
  if (!it) return elements;
  UErrorCode status = U_ZERO_ERROR;
  for (;;) {
    const std::int32_t element = it->next(status);
    if (U_FAILURE(status) || element == icu::CollationElementIterator::NULLORDER) break;
    elements.push_back(element);
  }
  return elements;
}

}  // namespace

bool TCollationShortcut::Candidate(char16_t c) {
  // What names, addresses and registers of Central and Western Europe are written with.
  static constexpr std::u16string_view kCandidates =
      u" !\"#&'()*+,-./0123456789:;?@ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"
      u"ÀÁÂÄÇÈÉÊËÌÍÎÏÑÒÓÔÖÙÚÛÜÝàáâäçèéêëìíîïñòóôöùúûüýÿ"
      u"ĂăĄąĆćČčĎďĐđĘęĚěĹĺĽľŁłŃńŇňŐőŔŕŘřŚśŞşŠšŢţŤťŮůŰűŹźŻżŽž";
  return kCandidates.find(c) != std::u16string_view::npos;
}

struct TCollationShortcutBuilder {
  static std::shared_ptr<const TCollationShortcut> Build() {
    const icu::Collator* collator = detail::UserCollator();
    if (collator == nullptr || !CheckedCollation(*collator)) return nullptr;
    const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(collator);
    if (rules == nullptr) return nullptr;

    std::shared_ptr<TCollationShortcut> shortcut(new TCollationShortcut());
    // A plain character has one element with a primary weight, first, possibly continued,
    // and then only accent and case elements: no ignorable, no expansion into several
    // letters. Two characters with the same elements would be one text to the collator.
    std::map<std::vector<std::int32_t>, int> sameElements;
    std::vector<std::vector<std::int32_t>> elementsOf(TCollationShortcut::kLimit);
    for (char16_t c = 0; c < TCollationShortcut::kLimit; ++c) {
      if (!TCollationShortcut::Candidate(c)) continue;
      std::vector<std::int32_t> elements = Elements(*rules, icu::UnicodeString(c));
      int primaries = 0;
      for (std::int32_t e : elements) {
        if (!IsContinuation(e) && PrimaryBits(e) != 0) ++primaries;
      }
      if (elements.empty() || IsContinuation(elements[0]) || PrimaryBits(elements[0]) == 0 ||
          primaries != 1) {
        continue;
      }
      ++sameElements[elements];
      elementsOf[c] = std::move(elements);
    }
    std::vector<std::uint32_t> plainPrimaries;
    for (char16_t c = 0; c < TCollationShortcut::kLimit; ++c) {
      const std::vector<std::int32_t>& elements = elementsOf[c];
      if (elements.empty() || sameElements[elements] != 1) continue;
      shortcut->flags_[c] = TCollationShortcut::kPlain;
      std::uint64_t multiplier = 1, addend = 0;
      for (std::int32_t e : elements) {
        if (PrimaryBits(e) == 0) continue;
        multiplier *= kHashFactor;
        addend = HashStep(addend, PrimaryBits(e));
        plainPrimaries.push_back(PrimaryBits(e));
      }
      shortcut->multiplier_[c] = multiplier;
      shortcut->addend_[c] = addend;
    }
    std::sort(plainPrimaries.begin(), plainPrimaries.end());

    // Contractions (with prefix rules) made only of plain characters. One whose primary
    // weights include one that no plain character has keeps its texts apart from every
    // plain text; any other sends its texts to the collator like a foreign character.
    UErrorCode status = U_ZERO_ERROR;
    UCollator* open = ucol_open(collator->getLocale(ULOC_VALID_LOCALE, status).getName(), &status);
    USet* contractions = uset_openEmpty();
    if (U_SUCCESS(status)) {
      ucol_getContractionsAndExpansions(open, contractions, nullptr, true, &status);
    }
    const bool listed = U_SUCCESS(status);
    if (listed) {
      icu::UnicodeSetIterator it(*icu::UnicodeSet::fromUSet(contractions));
      while (it.next()) {
        if (!it.isString()) continue;
        const icu::UnicodeString& s = it.getString();
        std::u16string text(reinterpret_cast<const char16_t*>(s.getBuffer()),
                            static_cast<std::size_t>(s.length()));
        const bool plain = std::all_of(text.begin(), text.end(), [&](char16_t c) {
          return c < TCollationShortcut::kLimit && shortcut->flags_[c] != 0;
        });
        if (text.size() < 2 || !plain) continue;
        bool distinct = false;
        for (std::int32_t e : Elements(*rules, s)) {
          const std::uint32_t bits = PrimaryBits(e);
          if (bits != 0 && !std::binary_search(plainPrimaries.begin(), plainPrimaries.end(), bits))
            distinct = true;
        }
        shortcut->flags_[text[0]] |= TCollationShortcut::kStartsContraction;
        shortcut->contractions_.push_back({std::move(text), distinct});
      }
    }
    uset_close(contractions);
    if (open != nullptr) ucol_close(open);
    if (!listed) return nullptr;
    std::sort(shortcut->contractions_.begin(), shortcut->contractions_.end(),
              [](const auto& a, const auto& b) { return a.text < b.text; });
    return shortcut;
  }
};

std::shared_ptr<const TCollationShortcut> TCollationShortcut::ForCurrentCollation() {
  static std::mutex mutex;
  static bool built = false;
  static std::uint64_t generation = 0;
  static std::shared_ptr<const TCollationShortcut> shortcut;
  std::lock_guard<std::mutex> lock(mutex);
  const std::uint64_t now = detail::SettingsGeneration();
  if (!built || generation != now) {
    shortcut = TCollationShortcutBuilder::Build();
    generation = now;
    built = true;
  }
  return shortcut;
}

TCollationShortcut::Kind TCollationShortcut::Classify(std::u16string_view text) const {
  bool contraction = false;
  for (char16_t c : text) {
    if (c >= kLimit) return Kind::Other;
    const std::uint8_t f = flags_[c];
    if (f == 0) return Kind::Other;
    contraction = contraction || (f & kStartsContraction) != 0;
  }
  if (!contraction) return Kind::Plain;
  Kind kind = Kind::Plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((flags_[text[i]] & kStartsContraction) == 0) continue;
    const std::u16string_view rest = text.substr(i);
    for (const Contraction& c : contractions_) {
      if (rest.substr(0, c.text.size()) != c.text) continue;
      if (!c.distinct) return Kind::Other;
      kind = Kind::Distinct;
    }
  }
  return kind;
}

std::uint64_t TCollationShortcut::PrimaryHash(std::u16string_view text) const {
  std::uint64_t hash = 0;
  for (char16_t c : text) hash = hash * multiplier_[c] + addend_[c];
  return hash;
}

std::u16string TCollationShortcut::PlainCharacters() const {
  std::u16string out;
  for (char16_t c = 0; c < kLimit; ++c) {
    if (flags_[c] & kPlain) out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------------------------------

struct TCollationKeys::State {
  std::unique_ptr<icu::Collator> collator;
  std::unique_ptr<icu::CollationElementIterator> elements;
};

TCollationKeys::TCollationKeys() : state_(std::make_unique<State>()) {
  if (const icu::Collator* collator = detail::UserCollator()) {
    state_->collator.reset(collator->clone());
  }
}

TCollationKeys::~TCollationKeys() = default;

void TCollationKeys::AppendSortKey(std::u16string_view text, std::string& out) {
  detail::AppendSortKey(state_->collator.get(), text, out);
}

int TCollationKeys::Compare(std::u16string_view a, std::u16string_view b) {
  if (!state_->collator) return a.compare(b) < 0 ? -1 : a == b ? 0 : 1;
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = state_->collator->compare(
      a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
  return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

bool TCollationKeys::PrimaryHash(std::u16string_view text, std::uint64_t& hash) {
  const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(state_->collator.get());
  if (rules == nullptr) return false;
  const icu::UnicodeString source(false, text.data(), static_cast<std::int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  if (!state_->elements) {
    state_->elements.reset(rules->createCollationElementIterator(source));
    if (!state_->elements) return false;
  } else {
    state_->elements->setText(source, status);
    if (U_FAILURE(status)) return false;
  }
  hash = 0;
  for (;;) {
    const std::int32_t element = state_->elements->next(status);
    if (U_FAILURE(status)) return false;
    if (element == icu::CollationElementIterator::NULLORDER) return true;
    if (PrimaryBits(element) != 0) hash = HashStep(hash, PrimaryBits(element));
  }
}

}  // namespace zd::platform
