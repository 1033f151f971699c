#include "platform/collation.h"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/locale.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace zd::platform {
namespace {

using Kind = TCollationShortcut::Kind;

std::string Utf8(std::u16string_view text) { return ToUtf8(text); }

std::u16string Nfd(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
  const icu::UnicodeString result = nfd->normalize(source, status);
  return std::u16string(reinterpret_cast<const char16_t*>(result.getBuffer()),
                        static_cast<std::size_t>(result.length()));
}

std::string SortKey(TCollationKeys& keys, std::u16string_view text) {
  std::string key;
  keys.AppendSortKey(text, key);
  return key;
}

// One locale per collation that the shortcut serves: Czech and Slovak with their ch,
// Polish with its own letters, German with the rules of the root collation.
class CollationShortcutProof : public ::testing::TestWithParam<const char*> {
 protected:
  ScopedSettings settings_{GetParam()};
};

// The shortcut stands on one claim: two different texts made only of plain characters and
// free of contractions never collate equal, a text holding a distinct contraction collates
// equal to none of them, and their primary weights come out of the table as the collator
// gives them. Every text of up to three characters over the plain characters is checked.
TEST_P(CollationShortcutProof, EveryTextOfUpToThreePlainCharacters) {
  const auto shortcut = TCollationShortcut::ForCurrentCollation();
  ASSERT_TRUE(shortcut);
  const std::u16string alphabet = shortcut->PlainCharacters();
  ASSERT_GT(alphabet.size(), 100u);
  ASSERT_LT(alphabet.size(), 256u);  // one byte per character in the codes below
  TCollationKeys keys;

  struct Entry {
    std::uint64_t keyHash;
    std::uint32_t code;  // length in the top byte, then one alphabet index per byte
  };
  const auto textOf = [&](std::uint32_t code) {
    std::u16string text;
    for (std::uint32_t i = 0; i < code >> 24; ++i)
      text.push_back(alphabet[(code >> (8 * i)) & 0xFF]);
    return text;
  };
  std::vector<Entry> entries;
  const std::size_t n = alphabet.size();
  entries.reserve(1 + n + n * n + n * n * n);
  std::string key;
  std::size_t plainCount = 0;
  for (std::uint32_t length = 0; length <= 3; ++length) {
    std::size_t total = 1;
    for (std::uint32_t i = 0; i < length; ++i) total *= n;
    for (std::size_t index = 0; index < total; ++index) {
      std::uint32_t code = length << 24;
      for (std::size_t rest = index, i = 0; i < length; ++i, rest /= n) {
        code |= static_cast<std::uint32_t>(rest % n) << (8 * i);
      }
      const std::u16string text = textOf(code);
      const Kind kind = shortcut->Classify(text);
      ASSERT_NE(kind, Kind::Other) << Utf8(text);  // plain characters; contractions all distinct
      if (kind == Kind::Plain) {
        ++plainCount;
        std::uint64_t byCollator = 0;
        ASSERT_TRUE(keys.PrimaryHash(text, byCollator));
        ASSERT_EQ(shortcut->PrimaryHash(text), byCollator) << Utf8(text);
      }
      key.clear();
      keys.AppendSortKey(text, key);
      entries.push_back({std::hash<std::string>{}(key), code});
    }
  }
  EXPECT_GT(plainCount, entries.size() / 2);

  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.keyHash < b.keyHash; });
  for (std::size_t begin = 0; begin < entries.size();) {
    std::size_t end = begin + 1;
    while (end < entries.size() && entries[end].keyHash == entries[begin].keyHash) ++end;
    for (std::size_t i = begin; i < end; ++i) {
      for (std::size_t j = i + 1; j < end; ++j) {
        const std::u16string a = textOf(entries[i].code), b = textOf(entries[j].code);
        if (shortcut->Classify(a) != Kind::Plain && shortcut->Classify(b) != Kind::Plain) continue;
        ASSERT_NE(SortKey(keys, a), SortKey(keys, b))
            << "\"" << Utf8(a) << "\" and \"" << Utf8(b) << "\" collate equal";
      }
    }
    begin = end;
  }
}

// Longer texts, plain ones and look-alikes of them: letters decomposed into a base and a
// combining mark, soft hyphens and other ignorables, expansions, other letter case,
// compatibility forms. Whenever two of them collate equal, the shortcut must send them to
// the same place: never two plain texts, never a plain and a distinct one, and a plain one
// only together with an Other one of the same primary hash.
TEST_P(CollationShortcutProof, LongerTextsAndLookAlikes) {
  const auto shortcut = TCollationShortcut::ForCurrentCollation();
  ASSERT_TRUE(shortcut);
  const std::u16string alphabet = shortcut->PlainCharacters();
  TCollationKeys keys;
  const std::vector<std::u16string> foreign = {
      u"\u00AD", u"\u200B", u"\u200D", u"\u034F", u"\u0000", u"\u0301",    u"\u030C",
      u"\u0308", u"\u00DF", u"ss",     u"SS",     u"\u00E6", u"ae",        u"\u00A0",
      u"\t",     u"\uFF41", u"\u212B", u"\u00C5", u"\u0133", u"ij",        u"ch",
      u"CH",     u"cH",     u"\u1E9E", u"\u017F", u"\uFFFD", u"\U0001F600"};
  std::mt19937 random(20261217);
  const auto pick = [&](std::size_t size) { return static_cast<std::size_t>(random() % size); };

  std::vector<std::u16string> texts;
  for (int round = 0; round < 6000; ++round) {
    std::u16string base;
    for (std::size_t length = 4 + pick(20); base.size() < length;) {
      base.push_back(alphabet[pick(alphabet.size())]);
    }
    texts.push_back(base);
    // Look-alikes of the base.
    std::u16string upper = base, lower = base;
    LowerCaseInPlace(lower);
    for (char16_t& c : upper) c = static_cast<char16_t>(c >= u'a' && c <= u'z' ? c - 32 : c);
    texts.push_back(upper);
    texts.push_back(lower);
    for (int variant = 0; variant < 3; ++variant) {
      std::u16string text = base;
      for (int edits = 1 + static_cast<int>(pick(2)); edits > 0; --edits) {
        const std::size_t at = pick(text.size() + 1);
        switch (pick(3)) {
          case 0:  // insert something foreign
            text.insert(at, foreign[pick(foreign.size())]);
            break;
          case 1: {  // a letter decomposed
            if (at >= text.size()) break;
            const std::u16string decomposed = Nfd(std::u16string(1, text[at]));
            text.replace(at, 1, decomposed);
            break;
          }
          default:  // a character replaced by a plain one
            if (at < text.size()) text[at] = alphabet[pick(alphabet.size())];
            break;
        }
      }
      texts.push_back(text);
    }
  }

  struct Entry {
    std::string key;
    std::size_t text;
  };
  std::vector<Entry> entries;
  for (std::size_t t = 0; t < texts.size(); ++t) entries.push_back({SortKey(keys, texts[t]), t});
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  std::size_t meetings = 0;
  for (std::size_t begin = 0; begin < entries.size();) {
    std::size_t end = begin + 1;
    while (end < entries.size() && entries[end].key == entries[begin].key) ++end;
    for (std::size_t i = begin; i < end; ++i) {
      const std::u16string& a = texts[entries[i].text];
      const Kind kindA = shortcut->Classify(a);
      if (kindA == Kind::Plain) {
        std::uint64_t byCollator = 0;
        ASSERT_TRUE(keys.PrimaryHash(a, byCollator));
        ASSERT_EQ(shortcut->PrimaryHash(a), byCollator) << Utf8(a);
      }
      for (std::size_t j = begin; j < end; ++j) {
        const std::u16string& b = texts[entries[j].text];
        if (a == b || kindA != Kind::Plain) continue;
        ++meetings;
        const Kind kindB = shortcut->Classify(b);
        SCOPED_TRACE(::testing::Message() << '"' << Utf8(a) << "\" and \"" << Utf8(b) << '"');
        ASSERT_EQ(kindB, Kind::Other);
        std::uint64_t hashB = 0;
        ASSERT_TRUE(keys.PrimaryHash(b, hashB));
        ASSERT_EQ(shortcut->PrimaryHash(a), hashB);
      }
    }
    begin = end;
  }
  EXPECT_GT(meetings, 1000u);  // the look-alikes did meet their plain originals
}

INSTANTIATE_TEST_SUITE_P(Collations, CollationShortcutProof,
                         ::testing::Values("cs_CZ.UTF-8", "sk_SK.UTF-8", "pl_PL.UTF-8",
                                           "de_DE.UTF-8"),
                         [](const auto& info) { return std::string(info.param).substr(0, 5); });

// What must never be plain, whatever the collation does with it.
TEST(CollationShortcut, IgnorablesExpansionsAndContractionsAreNotPlain) {
  ScopedSettings settings("cs_CZ.UTF-8");
  const auto shortcut = TCollationShortcut::ForCurrentCollation();
  ASSERT_TRUE(shortcut);
  const struct {
    std::u16string text;
    Kind kind;
  } cases[] = {
      {u"", Kind::Plain},
      {u"novák jan praha ", Kind::Plain},
      {u"Dvořák, \"Honza\" 12/3", Kind::Plain},
      {u"chrudim", Kind::Distinct},  // the Czech letter ch
      {u"CHOMUTOV", Kind::Distinct},
      {u"Cheb", Kind::Distinct},
      {u"cH", Kind::Distinct},
      {u"c h", Kind::Plain},
      {u"ab\u00ADc", Kind::Other},    // soft hyphen: ignorable
      {u"a\u200Bb", Kind::Other},     // zero width space
      {u"e\u0301", Kind::Other},      // combining mark
      {u"stra\u00DFe", Kind::Other},  // ß: expands to two letters
      {u"\u00E6", Kind::Other},
      {u"\u0133", Kind::Other},
      {u"a\u00A0b", Kind::Other},  // no-break space
      {u"\uFF41", Kind::Other},    // fullwidth a
      {u"x\U0001F600", Kind::Other},
      {u"tab\there", Kind::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shortcut->Classify(c.text), c.kind) << Utf8(c.text);
  }
}

TEST(CollationShortcut, OnlyForCheckedCollations) {
  {
    ScopedSettings settings("hu_HU.UTF-8");  // contractions such as dzs: not checked
    EXPECT_FALSE(TCollationShortcut::ForCurrentCollation());
  }
  {
    ScopedSettings settings("en_US.UTF-8");
    EXPECT_TRUE(TCollationShortcut::ForCurrentCollation());
  }
}

TEST(CollationKeys, SortKeysMatchTheSharedCollator) {
  ScopedSettings settings("cs_CZ.UTF-8");
  TCollationKeys keys;
  for (const std::u16string text : {u"", u"Dvořák", u"chata", u"a\u00ADb", u"\U0001F600"}) {
    std::string shared;
    AppendSortKey(text, shared);
    EXPECT_EQ(SortKey(keys, text), shared) << Utf8(text);
  }
}

}  // namespace
}  // namespace zd::platform
