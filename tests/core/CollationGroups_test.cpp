#include "core/CollationGroups.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace zd {
namespace {

// Distinct texts of which many collate equal although written differently, mixed in one
// list with plain texts: the shortcut, one thread or two, must group them exactly as
// sort keys for every text do.
std::vector<std::u16string> LookAlikeTexts(std::size_t count, unsigned seed) {
  const std::vector<std::u16string> pieces = {
      u"nov",    u"ák",      u"a",       u"A",      u"\u00E1", u"a\u0301", u"ch",
      u"CH",     u"c",       u"h",       u"\u00AD", u"\u200B", u"\u00DF",  u"ss",
      u"\u0159", u"r\u030C", u"e\u0301", u"\u00E9", u" ",      u"-",       u"Praha",
      u"\u00C5", u"\u212B",  u"\u00E6",  u"ae",     u"1",      u"\uFF11",  u"\u00A0"};
  std::mt19937 random(seed);
  std::set<std::u16string> seen;
  std::vector<std::u16string> texts;
  while (texts.size() < count) {
    std::u16string text;
    for (std::size_t n = 1 + random() % 6; n > 0; --n) text += pieces[random() % pieces.size()];
    if (seen.insert(text).second) texts.push_back(text);
  }
  return texts;
}

struct GroupingCase {
  const char* locale;
  std::size_t texts;
};

// Printed readably, in test lists and failure messages.
void PrintTo(const GroupingCase& c, std::ostream* os) {
  *os << c.locale << ", " << c.texts << " texts";
}

class GroupByCollationTest : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(GroupByCollationTest, ShortcutAndThreadsGroupAsSortKeysDo) {
  platform::ScopedSettings settings(GetParam().locale);
  const std::vector<std::u16string> owned = LookAlikeTexts(GetParam().texts, 7);
  const std::vector<std::u16string_view> texts(owned.begin(), owned.end());

  const std::vector<std::uint32_t> reference = GroupByCollation(texts, {1, false});
  const std::vector<std::uint32_t> oneThread = GroupByCollation(texts, {1, true});
  const std::vector<std::uint32_t> twoThreads = GroupByCollation(texts, {2, true});
  ASSERT_EQ(reference.size(), texts.size());
  EXPECT_EQ(oneThread, reference);
  EXPECT_EQ(twoThreads, reference);

  // The look-alikes did meet: fewer groups than texts.
  std::uint32_t groups = 0;
  for (std::uint32_t g : reference) groups = std::max(groups, g + 1);
  EXPECT_LT(groups, texts.size() - texts.size() / 50);
}

// 50,000 texts are enough for two threads to share the work.
INSTANTIATE_TEST_SUITE_P(
    Locales, GroupByCollationTest,
    ::testing::Values(GroupingCase{"cs_CZ.UTF-8", 50000}, GroupingCase{"de_DE.UTF-8", 50000},
                      GroupingCase{"hu_HU.UTF-8", 2000}, GroupingCase{"cs_CZ.UTF-8", 300}),
    [](const auto& info) {
      return std::string(info.param.locale).substr(0, 2) + "_" + std::to_string(info.param.texts);
    });

TEST(GroupByCollation, NumbersGroupsInTheOrderOfTheirFirstTexts) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::vector<std::u16string_view> texts = {u"b",           u"a\u00AD", u"a",     u"chata",
                                                  u"ch\u00AData", u"",        u"\u00AD"};
  EXPECT_EQ(GroupByCollation(texts, {1, true}), (std::vector<std::uint32_t>{0, 1, 1, 2, 2, 3, 3}));
  EXPECT_TRUE(GroupByCollation({}, {2, true}).empty());
}

}  // namespace
}  // namespace zd
