// The matching options and the keep rule, against a plain implementation of their rules:
// each value normalised on its own by whole-text ICU calls, keys compared pair by pair.

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "FakeHost.h"
#include "MergeSortReference.h"
#include "core/DuplicateFinder.h"
#include "core/KeyNormalizer.h"
#include "platform/locale.h"
#include "platform/settings.h"

namespace zd {
namespace {

// ---- The plain implementation ----

icu::UnicodeString Icu(std::u16string_view text) {
  // Builds an ICU string from the code units with an explicit length, so embedded NULs such as the
  // one in the memo test's u"a\0b" stay in the text; the size is narrowed to int32_t as ICU
  // lengths are.
  return icu::UnicodeString(text.data(), static_cast<int32_t>(text.size()));
}
// Copies the ICU buffer back out by its length, not up to a terminator, so NULs and unpaired
// surrogates come through unchanged.
std::u16string U16(const icu::UnicodeString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()),
                        static_cast<std::size_t>(text.length()));
}
// U_GET_GC_MASK gives the single bit of the character's general category, and masks such as
// U_GC_M_MASK or U_GC_P_MASK join all their subcategories, so this is an any-of test.
bool InCategories(UChar32 c, std::uint32_t mask) { return (U_GET_GC_MASK(c) & mask) != 0; }

// The options apply in a fixed order: lower case first, then accents, then spacing or word order.
// For example "Nováková, Jana" with every option and ignoreCase gives "jananovakova", as in the
// NormalisesValues cases.
std::u16string ReferenceValue(std::u16string value, bool ignoreCase, const TMatchOptions& o) {
  if (ignoreCase) platform::LowerCaseInPlace(value);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString text = Icu(value);
  // NFD splits precomposed letters into a base and combining marks, every category M character is
  // dropped, and NFC recomposes the rest: "Ř" becomes "R", while "Ł", "Ø" and "ß" have no
  // canonical decomposition and stay as they are.
  if (o.IgnoreAccents) {
    const icu::UnicodeString decomposed =
        icu::Normalizer2::getNFDInstance(status)->normalize(text, status);
    icu::UnicodeString bare;
    // moveIndex32 steps over whole code points, so a surrogate pair such as U+1F600 is read as one
    // character and appended whole.
    for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
      if (!InCategories(decomposed.char32At(i), U_GC_M_MASK)) bare.append(decomposed.char32At(i));
    }
    text = icu::Normalizer2::getNFCInstance(status)->normalize(bare, status);
  }
  // One status is shared by both normaliser calls; an ICU call does nothing when handed a failing
  // status, so a single check here covers both.
  EXPECT_TRUE(U_SUCCESS(status));
  // Separators, punctuation, controls (tab, U+0001) and format characters (soft hyphen U+00AD,
  // zero width space U+200B) count as spacing; symbols such as '+', '=' and '$' are kept, so
  // "1+1=2 $" gives "1+1=2$".
  const std::uint32_t spacing = U_GC_Z_MASK | U_GC_P_MASK | U_GC_CC_MASK | U_GC_CF_MASK;
  if (!o.AnyWordOrder) {
    if (!o.IgnoreSpacing) return U16(text);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
      if (!InCategories(text.char32At(i), spacing)) kept.append(text.char32At(i));
    }
    return U16(kept);
  }
  // The list starts with one empty word so the first letter has a word to join; each gap opens a
  // new word, and the empty words this leaves at runs of gaps are removed below.
  std::vector<std::u16string> words(1);
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    // Only white space and punctuation split words, so "Praha-1" gives "Praha" and "1". Format and
    // control characters do not split: with IgnoreSpacing they are dropped inside the word,
    // otherwise they stay in it.
    if (u_isUWhiteSpace(c) || InCategories(c, U_GC_P_MASK)) {
      words.emplace_back();
    } else if (!(o.IgnoreSpacing && InCategories(c, spacing))) {
      // A UChar32 becomes one or two code units, so astral characters are appended whole.
      words.back() += U16(icu::UnicodeString(c));
    }
  }
  // With no word left, as for " .-", the result is the empty text.
  std::erase(words, std::u16string());
  // Words sort by the locale collation, and words the collation finds equal but whose texts differ
  // are ordered by code units, so the order is total and does not depend on the input order:
  // "Nováková Jana" gives "Jana Nováková".
  std::sort(words.begin(), words.end(), [](const std::u16string& a, const std::u16string& b) {
    const int order = platform::CompareText(a, b);
    return order != 0 ? order < 0 : a < b;
  });
  std::u16string joined;
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (w > 0 && !o.IgnoreSpacing) joined += u' ';
    joined += words[w];
  }
  return joined;
}

// Each value is normalised on its own and followed by one space, so the values "Praha" and "1"
// with no options give "Praha 1 ". With ignoreEmpty, one value that normalises to nothing empties
// the whole key, even when its raw text was " .-".
std::u16string ReferenceKey(const std::vector<std::u16string>& values, bool ignoreCase,
                            bool ignoreEmpty, const TMatchOptions& o) {
  std::u16string key;
  for (const std::u16string& value : values) {
    const std::u16string normalised = ReferenceValue(value, ignoreCase, o);
    if (ignoreEmpty && normalised.empty()) return {};
    key += normalised + u" ";
  }
  return key;
}

// ---- Look-alike values ----

// Pieces of Czech names and places, written the ways people write them.
const std::vector<std::u16string> kWords = {
    u"Novák",   u"Novak",   u"NOVÁK",   u"Nova\u0301k", u"Nováková",     u"Jana",  u"jana",
    u"Růžička", u"Ruzicka", u"Dvořák",  u"Dvorak",      u"Praha",        u"praha", u"1",
    u"110",     u"00",      u"11000",   u"J",           u"Čech",         u"Cech",  u"Łukasz",
    u"Lukasz",  u"Øre",     u"Ore",     u"Straße",      u"Strasse",      u"ch",    u"Šťastný",
    u"Stastny", u"Ř",       u"R\u030C", u"ǅ",           u"e\u0301\u0323"};
// Index 0 is a single space, which RandomValue favours. The others cover separators, punctuation,
// format and control characters, a symbol, an astral emoji and the empty gap, which glues two
// words together.
const std::vector<std::u16string> kGaps = {
    u" ",      u"  ", u"-", u". ", u", ", u"/",      u"\u00A0", u"\t",     u"(",         u")",
    u"\u00AD", u"",   u"'", u"_",  u"+",  u"\u2013", u"\u200B", u"\u0001", u"\U0001F600"};

// When there are earlier values, one call in three rebuilds one of them: it splits it at plain
// spaces, shuffles the parts and rejoins them, with a space two times in three and any gap
// otherwise. The other calls build 0 to 3 words from kWords, adding a gap before or after one time
// in eight each. Only these fresh values are added to `previous`.
std::u16string RandomValue(std::mt19937& random, std::vector<std::u16string>& previous) {
  // Often a variant of an earlier value: the same words swapped or spaced otherwise.
  if (!previous.empty() && random() % 3 == 0) {
    std::u16string base = previous[random() % previous.size()];
    std::vector<std::u16string> words;
    std::u16string word;
    for (char16_t c : base) {
      if (c == u' ') {
        words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    words.push_back(word);
    std::shuffle(words.begin(), words.end(), random);
    std::u16string value;
    for (std::size_t w = 0; w < words.size(); ++w) {
      if (w > 0) value += kGaps[random() % 3 == 0 ? random() % kGaps.size() : 0];
      value += words[w];
    }
    return value;
  }
  std::u16string value;
  if (random() % 8 == 0) value += kGaps[random() % kGaps.size()];
  // Zero words gives an empty value or a lone gap.
  const std::size_t words = random() % 4;
  for (std::size_t w = 0; w < words; ++w) {
    // Between fresh words there is a space half the time, otherwise any gap, the space included.
    if (w > 0) value += kGaps[random() % 2 == 0 ? 0 : random() % kGaps.size()];
    value += kWords[random() % kWords.size()];
  }
  if (random() % 8 == 0) value += kGaps[random() % kGaps.size()];
  previous.push_back(value);
  return value;
}

// Group numbers from 1 in the order of the groups' first members, 0 outside groups.
std::vector<std::uint32_t> Canonical(const std::vector<std::uint32_t>& groupOf,
                                     const std::vector<TRecordEntry>& records) {
  // Groups are renumbered by first appearance, so two groupings with different group ids compare
  // equal when they split the grouped records alike: ids {7, 3, 7}, all grouped, become {1, 2, 1}.
  // A record that is not Grouped gets 0 whatever its id.
  std::vector<std::uint32_t> numbers(groupOf.size(), 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  for (std::size_t i = 0; i < groupOf.size(); ++i) {
    if (!records[i].Grouped) continue;
    auto it =
        std::find_if(seen.begin(), seen.end(), [&](auto& p) { return p.first == groupOf[i]; });
    if (it == seen.end()) {
      seen.emplace_back(groupOf[i], std::uint32_t(seen.size() + 1));
      it = seen.end() - 1;
    }
    numbers[i] = it->second;
  }
  return numbers;
}

TEST(MatchingOptions, GroupAndMarkAsThePlainRulesSay) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  // The fixed seed makes every table and its failures reproducible.
  std::mt19937 random(2024);
  for (int round = 0; round < 12; ++round) {
    // Each table has 20 to 69 rows.
    const std::size_t count = 20 + random() % 50;
    TStringTable table;
    std::vector<std::u16string> previous;
    for (std::size_t r = 0; r < count; ++r) {
      table.AppendRow();
      // Three columns are filled, but only the first two are key columns; the third counts only
      // towards completeness.
      for (int c = 0; c < 3; ++c) table.Append(r, RandomValue(random, previous));
    }
    const std::vector<TKeyColumn> keyColumns = {{u"a", 0}, {u"b", 1}};
    // Completeness is the number of non-empty cells out of the three, for the Complete keep rule.
    std::vector<std::uint32_t> completeness(count);
    for (std::size_t r = 0; r < count; ++r) {
      for (int c = 0; c < 3; ++c) completeness[r] += table.Value(r, c).empty() ? 0 : 1;
    }

    for (int combination = 0; combination < 32; ++combination) {
      // Bits 0 to 2 fill the three option fields in the order the NormalisesValues cases use
      // (accents, spacing, word order), bit 3 is ignoreCase and bit 4 is ignoreEmpty, so the 32
      // values cover every mix.
      const TMatchOptions options{(combination & 1) != 0, (combination & 2) != 0,
                                  (combination & 4) != 0};
      const bool ignoreCase = (combination & 8) != 0;
      const bool ignoreEmpty = (combination & 16) != 0;
      // Over the 12 rounds each combination meets each of the three keep rules (values 0 to 2)
      // four times.
      const TKeep keep = static_cast<TKeep>((round + combination) % 3);
      SCOPED_TRACE("round " + std::to_string(round) + " options " + std::to_string(combination));

      std::vector<std::u16string> referenceKeys;
      for (std::size_t r = 0; r < count; ++r) {
        referenceKeys.push_back(
            ReferenceKey({std::u16string(table.Value(r, 0)), std::u16string(table.Value(r, 1))},
                         ignoreCase, ignoreEmpty, options));
      }
      TDuplicateKeys keys;
      keys.Build(table, 0, count, keyColumns, ignoreEmpty, ignoreCase, options);
      for (std::size_t r = 0; r < count; ++r) {
        // The keys must match the reference text exactly, before any grouping is compared.
        ASSERT_EQ(std::u16string(keys.Key(r)), referenceKeys[r])
            << "values " << platform::ToUtf8(table.Value(r, 0)) << " | "
            << platform::ToUtf8(table.Value(r, 1));
      }

      const TGrouping grouping = GroupRecords(keys, ignoreEmpty);
      std::vector<TRecordEntry> fast(count, TRecordEntry{false, false, false});
      MarkGroups(grouping, keep, completeness, fast);

      TDuplicateKeys plainKeys;
      plainKeys.Assign(referenceKeys);
      std::vector<TRecordEntry> reference(count, TRecordEntry{false, false, false});
      // The reference path works from the reference keys, so the flags it gives do not depend on
      // how Build made its keys.
      MarkDuplicatesByMergeSort(plainKeys, ignoreEmpty, reference, keep, completeness);

      // The groups pair by pair: equal keys under the collation, empty keys left out.
      std::vector<std::uint32_t> referenceGroupOf(count);
      // Each record joins the group of the earliest earlier record whose key collates equal, or
      // else keeps its own index. Empty keys are grouped here too, but Canonical sets every record
      // the reference left ungrouped to 0.
      for (std::size_t i = 0; i < count; ++i) {
        referenceGroupOf[i] = std::uint32_t(i);
        for (std::size_t j = 0; j < i; ++j) {
          if (platform::CompareText(referenceKeys[i], referenceKeys[j]) == 0) {
            referenceGroupOf[i] = referenceGroupOf[j];
            break;
          }
        }
      }
      for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(fast[i].Visible, reference[i].Visible);
        EXPECT_EQ(fast[i].Grouped, reference[i].Grouped);
        EXPECT_EQ(fast[i].Checked, reference[i].Checked);
      }
      EXPECT_EQ(Canonical(grouping.GroupOf, fast), Canonical(referenceGroupOf, reference));
    }
  }
}

// A large table's keys are normalised in two halves on two threads: the keys must be
// those of one thread, word order included (each thread orders words by its own
// collator).
TEST(MatchingOptions, TwoThreadsBuildTheKeysOfOne) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  std::mt19937 random(7);
  TStringTable table;
  std::vector<std::u16string> previous;
  // The table is large enough for Build to split it. `previous` is cleared once it passes 500
  // values, so variants are drawn from recent values.
  const std::size_t count = 120000;
  for (std::size_t r = 0; r < count; ++r) {
    if (previous.size() > 500) previous.clear();
    table.AppendRow();
    table.Append(r, RandomValue(random, previous));
  }
  const std::vector<TKeyColumn> keyColumns = {{u"a", 0}};
  // Accents and word order are on and spacing is off, so keys keep spaces between the sorted words
  // and the collator's order shows in them.
  const TMatchOptions options{true, false, true};
  std::vector<std::u16string> keys[2];
  for (const int threads : {1, 2}) {
    ::setenv("ZDVOJKY_THREADS", std::to_string(threads).c_str(), 1);
    TDuplicateKeys built;
    built.Build(table, 0, count, keyColumns, true, true, options);
    ASSERT_EQ(built.Count(), count);
    for (std::size_t r = 0; r < count; ++r) keys[threads - 1].emplace_back(built.Key(r));
  }
  ::unsetenv("ZDVOJKY_THREADS");
  EXPECT_TRUE(keys[0] == keys[1]);
  // The last key is also checked against the plain implementation, so that both builds agreeing on
  // a wrong key does not pass.
  EXPECT_EQ(keys[0][count - 1],
            ReferenceKey({std::u16string(table.Value(count - 1, 0))}, true, true, options));
}

// The memo must hand out exactly what the normaliser makes, whether it answers from what
// it holds, takes a new value, grows, or has given up on a column that hardly repeats.
TEST(NormalizedValueMemo, GivesWhatTheNormaliserGives) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::vector<std::u16string> tricky = {u"",
                                              u" ",
                                              u" .-",
                                              u"\u00AD",
                                              u"Nova\u0301k",
                                              u"Novák",
                                              u"Novak",
                                              u"novak",
                                              u"Nováková Jana",
                                              u"Jana Nováková",
                                              u"łøß ŁØ",
                                              u"\U0001F600",
                                              u"a\U0001D400b",
                                              std::u16string{char16_t(0xD800), u'x'},
                                              u"e\u0301\u0323 x",
                                              u"Praha 1",
                                              u"Praha1",
                                              u"Praha",
                                              u"Prah",
                                              u"\uD55C\u1100\u1161",
                                              u"ŘÍHA říha",
                                              u"ch Ch CH",
                                              u"1 2 10",
                                              std::u16string(u"a\0b", 3)};
  std::mt19937 random(99);
  for (int combination = 1; combination < 16; ++combination) {
    const TMatchOptions options{(combination & 1) != 0, (combination & 2) != 0,
                                (combination & 4) != 0};
    const bool ignoreCase = (combination & 8) != 0;
    // The combinations with no matching option (0, and 8 with only ignoreCase) are skipped.
    if (!options.Any()) continue;
    SCOPED_TRACE("options " + std::to_string(combination));
    for (const bool distinct : {false, true}) {
      // Repeating values keep the memo remembering; a run of distinct ones (with the
      // tricky values among them) makes it give up part way, and the values after that
      // must come out the same.
      TKeyNormalizer normalizer(options, ignoreCase);
      TKeyNormalizer plain(options, ignoreCase);
      TNormalizedValueMemo memo(normalizer);
      std::vector<std::u16string> previous, pool = tricky;
      while (pool.size() < 2000) pool.push_back(RandomValue(random, previous));
      std::u16string out, expected;
      for (std::size_t i = 0; i < 12000; ++i) {
        std::u16string value = pool[random() % pool.size()];
        if (distinct && i % 7 != 0) {
          // Six values in seven carry their own number i, so no value repeats and the memo gives
          // up; every seventh draw still comes from the pool.
          value = tricky[i % tricky.size()] + u" Ulice " + platform::FromUtf8(std::to_string(i));
        }
        // Output appended after text already there, as keys are.
        out.assign(u"<");
        expected.assign(u"<");
        memo.Append(value, out);
        plain.Append(value, expected);
        ASSERT_EQ(out, expected) << platform::ToUtf8(value);
      }
      // The repeating run must leave the memo remembering, and the distinct run must have made it
      // give up.
      EXPECT_EQ(memo.Remembering(), !distinct);
    }
  }
}

TEST(KeyNormalizer, NormalisesValues) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const struct {
    const char16_t* value;
    TMatchOptions options;
    bool ignoreCase;
    const char16_t* result;
  } cases[] = {
      {u"Růžička Dvořák", {true, false, false}, false, u"Ruzicka Dvorak"},
      {u"Nova\u0301k", {true, false, false}, false, u"Novak"},                // decomposed
      {u"Łódź Øre Straße", {true, false, false}, false, u"Łodz Øre Straße"},  // no decomposition
      {u"ŘÍHA", {true, false, false}, true, u"riha"},
      {u"ǅ", {true, false, false}, false, u"ǅ"},  // a compatibility letter, not canonical
      {u"\uD55C\u1100\u1161", {true, false, false}, false, u"\uD55C\uAC00"},  // jamo compose
      {u"Praha 1", {false, true, false}, false, u"Praha1"},
      {u"110\u00A000", {false, true, false}, false, u"11000"},
      {u"J. Novák", {false, true, false}, false, u"JNovák"},
      {u"a\u00ADb\tc\u200Bd", {false, true, false}, false, u"abcd"},  // Cf, Cc
      {u"1+1=2 $", {false, true, false}, false, u"1+1=2$"},           // symbols stay
      {u"Nováková Jana", {false, false, true}, false, u"Jana Nováková"},
      {u" Dvořák ", {false, false, true}, false, u"Dvořák"},
      {u"Praha-1", {false, false, true}, false, u"1 Praha"},
      {u"b\u00ADc\u00ADd a", {false, true, true}, false, u"abcd"},
      {u"Nováková, Jana", {true, true, true}, true, u"jananovakova"},
      {u"", {true, true, true}, true, u""},
      {u" .-", {false, false, true}, false, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.value));
    TKeyNormalizer normalizer(c.options, c.ignoreCase);
    // The "<" prefix checks that Append only appends.
    std::u16string out = u"<";
    normalizer.Append(c.value, out);
    EXPECT_EQ(out, std::u16string(u"<") + c.result);
  }
}

}  // namespace
}  // namespace zd
