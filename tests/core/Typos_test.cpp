// Typo tolerance against a plain implementation of its rules: every pair of values
// compared by the textbook dynamic programme, every pair of records by its columns, the
// groups grown by hand.

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "core/DuplicateFinder.h"
#include "core/TypoGroups.h"
#include "core/TypoPairs.h"
#include "platform/locale.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace zd {
namespace {

// ---- The plain rules ----

std::u32string Points(std::u16string_view text, bool fold) {
  // Decodes the text to code points, so that edits count characters and not UTF-16 units: a pair
  // such as U+1F600 is one element. With fold, each code point is folded on its own by simple case
  // folding, which maps one point to one point, so ß stays ß and "Straße" never meets "STRASSE".
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    UChar32 c = 0;
    U16_NEXT(text.data(), i, text.size(), c);
    out.push_back(static_cast<char32_t>(fold ? u_foldCase(c, U_FOLD_CASE_DEFAULT) : c));
  }
  return out;
}

// Optimal string alignment distance: insertions, deletions, replacements and swaps of two
// neighbours each cost one, but no part of the text is edited again after a swap.
std::size_t Osa(const std::u32string& a, const std::u32string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Distance from a prefix to the empty text is the prefix's length.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Deletion, insertion, or replacement (free when the characters are equal).
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap is taken only from the cell two back on the diagonal, so a swapped pair cannot be
      // edited again: "CA" against "ABC" costs three (two replacements and an insertion), not a
      // swap plus an insertion.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// Keeps the decimal digits in order. Values whose digit sequences differ never look alike: "Husova
// 12" and "Husova 21" give "12" and "21", while "Husova 1 2" still gives "12".
std::u32string Digits(const std::u32string& s) {
  std::u32string d;
  for (char32_t c : s) {
    if (u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER) d.push_back(c);
  }
  return d;
}

// The band comes from the shorter value: fewer than 4 characters is never close, 4 to 7 allows one
// edit, 8 or more allows two. For example "abcdefg" against "abcdefghi" has shorter 7 and distance
// 2, so it is not close; "abcdefgh" against "abcdefghij" has shorter 8, so it is close.
bool PlainLookAlike(std::u16string_view x, std::u16string_view y, bool fold) {
  const std::u32string a = Points(x, fold);
  const std::u32string b = Points(y, fold);
  const std::size_t shorter = std::min(a.size(), b.size());
  if (shorter < 4 || Digits(a) != Digits(b)) return false;
  return Osa(a, b) <= (shorter >= 8 ? 2u : 1u);
}

// Equal texts are always close, two empty ones included. An empty value is never close to a
// non-empty one. Otherwise the pair is close when CompareText finds them equal or they look alike.
bool PlainClose(const std::u16string& a, const std::u16string& b, bool fold) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  return platform::CompareText(a, b) == 0 || PlainLookAlike(a, b, fold);
}

// ---- The product, from the table to the marks ----

struct TResult {
  std::vector<std::uint32_t> group;  // canonical: from 1 in order of first members, 0 none
  // 1 for a grouped record that no other record shares its whole key with, so it is in a group
  // only through look-alikes.
  std::vector<std::uint8_t> similar;
  std::vector<bool> checked;
};

// Renumbers groups so that two detections compare equal whenever they group the same records. The
// first grouped record's group becomes 1, the next new group 2, and ungrouped records get 0. For
// example, groupOf {5,5,9,5} with all grouped gives {1,1,2,1}.
std::vector<std::uint32_t> Canonical(const std::vector<std::uint32_t>& groupOf,
                                     const std::vector<bool>& grouped) {
  std::vector<std::uint32_t> out(groupOf.size(), 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
  for (std::size_t i = 0; i < groupOf.size(); ++i) {
    if (!grouped[i]) continue;
    auto it =
        std::find_if(seen.begin(), seen.end(), [&](auto& p) { return p.first == groupOf[i]; });
    if (it == seen.end()) {
      seen.emplace_back(groupOf[i], std::uint32_t(seen.size() + 1));
      it = seen.end() - 1;
    }
    out[i] = it->second;
  }
  return out;
}

// The product's path. Keys are built over all rows, equal keys are grouped, and look-alike records
// are then joined into that grouping; this order is needed because JoinSimilarRecords works on the
// grouping GroupRecords made. Finally the groups are marked, keeping the first.
TResult Detect(const TStringTable& table, const std::vector<TKeyColumn>& keyColumns,
               bool ignoreCase, bool ignoreEmpty, const TMatchOptions& match) {
  const std::size_t count = table.RowCount();
  TDuplicateKeys keys;
  keys.Build(table, 0, count, keyColumns, ignoreEmpty, ignoreCase, match);
  TGrouping grouping = GroupRecords(keys, ignoreEmpty);
  JoinSimilarRecords(table, 0, keyColumns, ignoreCase, match, grouping);
  // Every record starts ungrouped and unchecked; MarkGroups fills in the flags.
  std::vector<TRecordEntry> records(count, TRecordEntry{false, false, false});
  MarkGroups(grouping, TKeep::First, {}, records);
  TResult r;
  std::vector<bool> grouped(count);
  for (std::size_t i = 0; i < count; ++i) {
    grouped[i] = records[i].Grouped;
    r.checked.push_back(records[i].Checked);
    // Only grouped records report grouping.Similar; the others count 0, as in PlainDetect.
    r.similar.push_back(records[i].Grouped ? grouping.Similar[i] : 0);
  }
  r.group = Canonical(grouping.GroupOf, grouped);
  return r;
}

// The same by the plain rules: values normalised one by one, records joined pair by pair.
TResult PlainDetect(const TStringTable& table, const std::vector<TKeyColumn>& keyColumns,
                    bool ignoreCase, bool ignoreEmpty, const TMatchOptions& match) {
  // Builds every record's values and joined key, then joins records pair by pair through a
  // union-find over all pairs.
  const std::size_t count = table.RowCount();
  std::vector<std::vector<std::u16string>> values(count);
  std::vector<std::u16string> keys(count);
  std::vector<bool> out(count, false);
  std::u16string key;
  for (std::size_t r = 0; r < count; ++r) {
    for (const TKeyColumn& column : keyColumns) {
      // Each one-column key ends in one unit more than the value; pop_back drops it. What remains
      // is the normalised value that PlainClose compares, and keys[r] joins the values with
      // spaces.
      BuildRecordKey(table, r, {column}, false, ignoreCase, key, match);
      key.pop_back();
      values[r].push_back(key);
      keys[r] += key + u" ";
      // With ignoreEmpty, a record with any empty key value is left out of every pair and every
      // group.
      if (ignoreEmpty && key.empty()) out[r] = true;
    }
  }
  std::vector<std::uint32_t> parent(count);
  for (std::size_t i = 0; i < count; ++i) parent[i] = std::uint32_t(i);
  // Follows parents to the root; the root's index names the group.
  auto find = [&](std::uint32_t x) {
    while (parent[x] != x) x = parent[x];
    return x;
  };
  std::vector<std::size_t> equalKeys(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = i + 1; j < count; ++j) {
      // A pair is joined when the whole keys compare equal or every key column is close. equalKeys
      // counts each record's partners with an equal key.
      if (out[i] || out[j]) continue;
      const bool equal = platform::CompareText(keys[i], keys[j]) == 0;
      equalKeys[i] += equal;
      equalKeys[j] += equal;
      bool similar = true;
      for (std::size_t k = 0; k < keyColumns.size() && similar; ++k)
        similar = PlainClose(values[i][k], values[j][k], ignoreCase);
      if (equal || similar) parent[find(std::uint32_t(i))] = find(std::uint32_t(j));
    }
  }
  std::vector<std::uint32_t> groupOf(count);
  std::vector<std::size_t> size(count, 0);
  // Each record's root becomes its group, and size counts the members under each root.
  for (std::size_t i = 0; i < count; ++i) ++size[groupOf[i] = find(std::uint32_t(i))];
  std::vector<bool> grouped(count);
  // A record is grouped only if it is not left out and its group has at least two members.
  for (std::size_t i = 0; i < count; ++i) grouped[i] = !out[i] && size[groupOf[i]] >= 2;
  TResult r;
  r.group = Canonical(groupOf, grouped);
  for (std::size_t i = 0; i < count; ++i) {
    // Equal keys are always joined, so a grouped record with no equal-key partner anywhere is in
    // its group by look-alikes alone.
    r.similar.push_back(grouped[i] && equalKeys[i] == 0);
    // Checked: an earlier member of the group has the same key text.
    bool checked = false;
    for (std::size_t j = 0; j < i && grouped[i]; ++j)
      checked = checked || (grouped[j] && groupOf[j] == groupOf[i] && keys[j] == keys[i]);
    r.checked.push_back(checked);
  }
  return r;
}

// ---- Look-alike values ----

const std::vector<std::u16string> kNames = {
    u"Novák",  u"Nováková", u"Dvořák",   u"Dvořáková",  u"Kučera",    u"Procházka",
    u"Jana",   u"Petr",     u"Eva",      u"Masarykova", u"Husova 12", u"Praha 1",
    u"110 00", u"Šťastný",  u"Kristýna", u"Jan Novák",  u"NOVÁK",     u"ŘEHOŘ"};
const std::u16string kLetters = u"aáčdeéěiínňoórřsštuúůyýzžAČEŘŠZ";

// Applies one random edit of six kinds at a random position. Some draws leave the value unchanged:
// a swap at the last position, or a drop or replace on an empty value. Case 4 inserts a digit 0 to
// 2, which changes the digit sequence, so the result never looks alike. Case 5 flips only ASCII
// letters by XOR 0x20, so accented letters keep their case.
std::u16string Slip(std::u16string v, std::mt19937& random) {
  const std::size_t kinds = 6;
  // For an empty value at is 0, which keeps the insertions at begin() valid.
  const std::size_t at = v.empty() ? 0 : random() % v.size();
  const char16_t letter = kLetters[random() % kLetters.size()];
  switch (random() % kinds) {
    case 0:  // swap
      if (at + 1 < v.size()) std::swap(v[at], v[at + 1]);
      break;
    case 1:  // insert
      v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), letter);
      break;
    case 2:  // drop
      if (!v.empty()) v.erase(at, 1);
      break;
    case 3:  // replace
      if (!v.empty()) v[at] = letter;
      break;
    case 4:  // a digit
      v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), char16_t(u'0' + random() % 3));
      break;
    default:  // letter case
      if (!v.empty() && ((v[at] >= u'a' && v[at] <= u'z') || (v[at] >= u'A' && v[at] <= u'Z')))
        v[at] ^= 0x20;
      break;
  }
  return v;
}

// About one value in twelve is empty; the rest are a name with 0 to 3 slips, so many pairs sit
// within the edit bands.
std::u16string LookAlike(std::mt19937& random) {
  if (random() % 12 == 0) return u"";
  std::u16string v = kNames[random() % kNames.size()];
  for (std::size_t slips = random() % 4; slips > 0; --slips) v = Slip(v, random);
  return v;
}

TEST(Typos, GroupAndMarkAsThePlainRulesSay) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  std::mt19937 random(23);
  std::size_t similar = 0;
  for (int round = 0; round < 6; ++round) {
    // Each round makes a table of 30 to 69 rows with two columns of look-alike values.
    const std::size_t count = 30 + random() % 40;
    TStringTable table;
    for (std::size_t r = 0; r < count; ++r) {
      table.AppendRow();
      for (int c = 0; c < 2; ++c) table.Append(r, LookAlike(random));
    }
    // Bits 0 to 2 set the match options, bit 3 ignores case, bit 4 ignores empty values, and bit 5
    // keys on both columns instead of column b only. For example, 41 = 32+8+1 means both columns,
    // case ignored, and the first match option on.
    for (int combination = 0; combination < 64; ++combination) {
      const TMatchOptions match{(combination & 1) != 0, (combination & 2) != 0,
                                (combination & 4) != 0};
      const bool ignoreCase = (combination & 8) != 0;
      const bool ignoreEmpty = (combination & 16) != 0;
      const std::vector<TKeyColumn> keyColumns = (combination & 32) != 0
                                                     ? std::vector<TKeyColumn>{{u"a", 0}, {u"b", 1}}
                                                     : std::vector<TKeyColumn>{{u"b", 1}};
      SCOPED_TRACE("round " + std::to_string(round) + " options " + std::to_string(combination));
      const TResult fast = Detect(table, keyColumns, ignoreCase, ignoreEmpty, match);
      const TResult plain = PlainDetect(table, keyColumns, ignoreCase, ignoreEmpty, match);
      for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1) + ": " +
                     platform::ToUtf8(table.Value(i, 0)) + " | " +
                     platform::ToUtf8(table.Value(i, 1)));
        // ASSERT here, because once the groups differ the similar and checked flags are compared
        // against different groups.
        ASSERT_EQ(fast.group[i], plain.group[i]);
        EXPECT_EQ(fast.similar[i], plain.similar[i]);
        EXPECT_EQ(fast.checked[i], plain.checked[i]);
        similar += plain.similar[i];
      }
    }
  }
  // The tables are made to hold look-alikes; a table without them would test nothing.
  EXPECT_GT(similar, 100u);
}

TEST(Typos, LookAlikeValues) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const struct {
    std::u16string a, b;
    bool fold;
    bool close;
  } cases[] = {
      {u"Novák", u"Nowák", false, true},
      {u"Masarykva", u"Masarykova", false, true},
      {u"Dvořáková", u"Dvořákova", false, true},
      {u"Kučera", u"Kucěra", false, false},  // two replaced letters in six
      // digits
      {u"Praha 1", u"Praha 2", false, false},
      {u"Husova 12", u"Husova 13", false, false},
      {u"110 00", u"110 01", false, false},
      {u"Husova 12", u"Husvoa 12", false, true},
      {u"Husova 12", u"Husova 1 2", false, true},
      {u"Husova 12", u"Husova 21", false, false},
      {u"ab12", u"a1b2", false, true},
      // the bands: 3 characters never, 4 to 7 one edit, from 8 on two
      {u"Jan", u"Jen", false, false},
      {u"Jana", u"Jena", false, true},
      {u"Jana", u"Jnaa", false, true},
      {u"abcdefg", u"abXdeYg", false, false},
      {u"abcdefgh", u"abXdefYh", false, true},
      {u"abcdefg", u"abcdefgh", false, true},
      {u"abcdefg", u"abcdefghi", false, false},
      {u"abcdefgh", u"abcdefghij", false, true},
      {u"abcdefgh", u"abcdefghijk", false, false},
      {u"Kristýna", u"Krystína", false, true},
      {u"Procházka", u"Prohcázka", false, true},
      // a swapped pair that is edited again counts three edits, not two
      {u"abcdefghCA", u"abcdefghABC", false, false},
      // letter case: folded only when it is ignored
      {u"NOVÁK", u"nowák", true, true},
      {u"NOVÁK", u"Nowák", false, false},
      {u"Straße", u"STRASSE", true, false},  // simple folding keeps ß
      // characters, not UTF-16 units
      {u"ab\U0001F600d", u"abxd", false, true},
      {u"\U0001F600\U0001F600\U0001F600", u"\U0001F600\U0001F600\U0001F601", false, false},
      {u"", u"abcd", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.a) + " / " + platform::ToUtf8(c.b));
    EXPECT_EQ(PlainLookAlike(c.a, c.b, c.fold), c.close);
    const std::vector<std::u16string_view> values = {c.a, c.b};
    // Checked with both the plain rules and the product on one thread. With two values the only
    // possible pair is (0, 1), so any pair found means close.
    const auto pairs = FindTypoPairs(values, c.fold, 1);
    EXPECT_EQ(!pairs.empty(), c.close);
  }
}

// Every pair of look-alikes by the plain rules.
std::vector<std::pair<std::uint32_t, std::uint32_t>> PlainPairs(
    const std::vector<std::u16string_view>& values, bool fold) {
  // Pairs come out with a < b in ascending order. The EXPECT_EQ calls compare whole vectors, so
  // the product must give the same order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> plain;
  for (std::uint32_t a = 0; a < values.size(); ++a) {
    for (std::uint32_t b = a + 1; b < values.size(); ++b) {
      if (PlainLookAlike(values[a], values[b], fold)) plain.emplace_back(a, b);
    }
  }
  return plain;
}

// Many passes on two threads find what one pass finds, and what comparing every pair
// finds.
TEST(Typos, PassesAndThreadsFindEveryPair) {
  std::mt19937 random(5);
  std::vector<std::u16string> texts;
  // 1000 distinct texts of two names with 0 to 2 slips. Duplicates are skipped, so every pair
  // joins two different texts.
  while (texts.size() < 1000) {
    std::u16string v = kNames[random() % kNames.size()] + u" " + kNames[random() % kNames.size()];
    for (std::size_t slips = random() % 3; slips > 0; --slips) v = Slip(v, random);
    if (std::find(texts.begin(), texts.end(), v) == texts.end()) texts.push_back(v);
  }
  const std::vector<std::u16string_view> values(texts.begin(), texts.end());
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> plain = PlainPairs(values, true);
  ASSERT_FALSE(plain.empty());
  // The same pair list is expected from one thread, from two threads with passes capped at 1500
  // entries, and from two threads with the default cap and a large run of 2.
  EXPECT_EQ(FindTypoPairs(values, true, 1), plain);
  EXPECT_EQ(FindTypoPairs(values, true, 2, 1500), plain);
  EXPECT_EQ(FindTypoPairs(values, true, 2, kTypoPassEntries, 2), plain);
}

// Values that share a long half (a domain) and differ in short local parts of a few
// letters and digits: the shared half's keys hold hundreds of values, which are told
// apart by the rest of their texts; nothing close may be lost that way.
TEST(Typos, ValuesSharingALongHalf) {
  std::mt19937 random(11);
  const std::u16string letters = u"abeknoř";
  const std::vector<std::u16string> domains = {u"@seznam.cz", u"@seznam.com", u"@email.cz"};
  std::vector<std::u16string> texts;
  // Local parts of 3 to 8 letters, a quarter with a digit, then one of three domains. A third of
  // the values get one slip, which may land in the domain.
  while (texts.size() < 1500) {
    std::u16string v;
    for (std::size_t n = 3 + random() % 6; n > 0; --n) v += letters[random() % letters.size()];
    if (random() % 4 == 0) v += char16_t(u'0' + random() % 3);
    v += domains[random() % domains.size()];
    if (random() % 3 == 0) v = Slip(v, random);
    if (std::find(texts.begin(), texts.end(), v) == texts.end()) texts.push_back(v);
  }
  const std::vector<std::u16string_view> values(texts.begin(), texts.end());
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> plain = PlainPairs(values, false);
  ASSERT_GT(plain.size(), 1000u);
  EXPECT_EQ(FindTypoPairs(values, false, 2), plain);
  EXPECT_EQ(FindTypoPairs(values, false, 1, 3000, 2), plain);
}

// Every value two edits (swaps, deletions, insertions, replacements, anywhere, the
// middle of long values included) from a base of 8 to 11 characters is found as the
// plain rules find it.
TEST(Typos, EveryTwoEditsOfLongValues) {
  // Gives every single insertion, deletion and replacement with the given letter, and every swap
  // of neighbours. For a value of length n that is n+1, n, n and n-1 variants.
  auto edits = [](const std::u16string& v, char16_t letter) {
    std::vector<std::u16string> out;
    for (std::size_t i = 0; i <= v.size(); ++i) {
      std::u16string e = v;
      out.push_back(e.insert(i, 1, letter));
      if (i == v.size()) break;
      e = v;
      out.push_back(e.erase(i, 1));
      e = v;
      e[i] = letter;
      out.push_back(e);
      if (i + 1 < v.size()) {
        e = v;
        std::swap(e[i], e[i + 1]);
        out.push_back(e);
      }
    }
    return out;
  };
  const std::u16string letters = u"abcdefghijk";
  for (std::size_t length = 8; length <= letters.size(); ++length) {
    const std::u16string base = letters.substr(0, length);
    std::vector<std::u16string> texts = {base};
    // Using x for the first edit and y for the second keeps the two edits from cancelling into
    // identical letters. Many results coincide and are removed below.
    for (const std::u16string& once : edits(base, u'x')) {
      for (const std::u16string& twice : edits(once, u'y')) texts.push_back(twice);
    }
    // Sorting from the second element keeps the base at index 0, so the base's partners show up as
    // pairs (0, b).
    std::sort(texts.begin() + 1, texts.end());
    texts.erase(std::unique(texts.begin() + 1, texts.end()), texts.end());
    const std::vector<std::u16string_view> values(texts.begin(), texts.end());
    // Compared all with all, and split by the rest of the texts.
    for (const std::size_t largeRun : {std::size_t{1} << 30, std::size_t{2}}) {
      std::vector<bool> found(values.size(), false);
      for (const auto& [a, b] : FindTypoPairs(values, false, 2, kTypoPassEntries, largeRun)) {
        if (a == 0) found[b] = true;
      }
      for (std::size_t i = 1; i < values.size(); ++i) {
        // Not every two-edit value is close. Two deletions from an 8-letter base leave 6
        // characters, which allows only one edit.
        ASSERT_EQ(found[i], PlainLookAlike(base, values[i], false))
            << platform::ToUtf8(base) << " / " << platform::ToUtf8(texts[i]) << " " << largeRun;
      }
    }
  }
}

TEST(Typos, EmptyValuesAndChains) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  // Novák ~ Nowák ~ Nowak, though Novák and Nowak are two edits apart in five letters;
  // empty values go together, but never with a value; Eva and Evy are too short.
  const std::vector<std::u16string> rows = {u"Novák", u"Nowak", u"",    u"Eva",
                                            u"Nowák", u"",      u"Evy", u"abcd"};
  TStringTable table;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    table.AppendRow();
    table.Append(r, rows[r]);
  }
  // A single key column, case kept, and empty values not ignored, so the two empty values have
  // equal keys.
  const TResult r = Detect(table, {{u"a", 0}}, false, false, {});
  // Novák, Nowak and Nowák form group 1 through the chain, the two empty values form group 2, and
  // Eva, Evy and abcd stay alone.
  EXPECT_EQ(r.group, (std::vector<std::uint32_t>{1, 1, 2, 0, 1, 2, 0, 0}));
  // Only the chain is similar: none of its records shares a key, while the empty values do.
  EXPECT_EQ(r.similar, (std::vector<std::uint8_t>{1, 1, 0, 0, 1, 0, 0, 0}));
  // Look-alikes are never checked; the second empty value is.
  EXPECT_EQ(r.checked, (std::vector<bool>{false, false, false, false, false, true, false, false}));
}

// Sets of equal keys keep one member wherever they stand in the group.
TEST(Typos, EqualKeysAnywhereInTheGroupKeepOne) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::vector<std::u16string> rows = {u"Novák", u"Nowák", u"Novák", u"Nowák", u"Novák"};
  TStringTable table;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    table.AppendRow();
    table.Append(r, rows[r]);
  }
  // Novák and Nowák alternate. All five rows are one group, and every record has an equal-key
  // partner, so none is similar. The first of each key is kept and the later three are checked.
  const TResult r = Detect(table, {{u"a", 0}}, false, false, {});
  EXPECT_EQ(r.group, (std::vector<std::uint32_t>{1, 1, 1, 1, 1}));
  EXPECT_EQ(r.similar, (std::vector<std::uint8_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(r.checked, (std::vector<bool>{false, false, true, true, true}));
}

}  // namespace
}  // namespace zd
