#include "import/StringTable.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

using Rows = std::vector<std::vector<std::u16string>>;

TEST(StringTableTest, PaddedValuesReadEmptyAndCanBeSetLater) {
  TArrayOfArrayOfString t;
  t.AppendRow();
  t.Append(0, u"a");
  t.AppendRow();
  t.Append(1, u"b");
  t.Append(1, u"c");
  t.SetRowLength(0, 3);
  EXPECT_EQ(t.ToVectors(), (Rows{{u"a", u"", u""}, {u"b", u"c"}}));
  // Row 0 is no longer at the end of the value store: setting a padded value moves it.
  t.Set(0, 2, u"z");
  t.Append(0, u"w");
  EXPECT_EQ(t.ToVectors(), (Rows{{u"a", u"", u"z", u"w"}, {u"b", u"c"}}));
}

TEST(StringTableTest, EraseRowsKeepsTheOrderOfTheRest) {
  TArrayOfArrayOfString t{{u"h"}, {u"1"}, {u"2"}, {u"3"}, {u"4"}};
  t.EraseRows({false, true, false, true, false});
  EXPECT_EQ(t.ToVectors(), (Rows{{u"h"}, {u"2"}, {u"4"}}));
  t.EraseRow(0);
  EXPECT_EQ(t.ToVectors(), (Rows{{u"2"}, {u"4"}}));
}

TEST(StringTableTest, ValuesSurviveGrowthAndCopies) {
  TArrayOfArrayOfString t;
  const std::u16string longValue(70000, u'x');  // larger than one arena chunk
  for (int r = 0; r < 3000; ++r) {
    t.AppendRow();
    for (int c = 0; c < 5; ++c) t.Append(r, std::u16string(40, char16_t(u'a' + c)));
  }
  t.Set(10, 1, longValue);
  TArrayOfArrayOfString copy = t;
  t.Clear();
  EXPECT_EQ(t.RowCount(), 0u);
  EXPECT_EQ(copy.Get(2999, 4), std::u16string(40, u'e'));
  EXPECT_EQ(copy.Get(10, 1), longValue);
}

TEST(StringTableTest, LongValueBeforeAnyChunkThenManyShortOnes) {
  // The long value gets its own block before any arena chunk exists; the chunks that
  // follow must still be sized for the short values (and grow past the first size).
  TArrayOfArrayOfString t;
  t.AppendRow();
  t.Append(0, std::u16string(50000, u'L'));
  auto value = [](std::size_t r) { return std::u16string(1 + r % 9, char16_t(u'a' + r % 26)); };
  for (std::size_t r = 1; r <= 20000; ++r) {
    t.AppendRow();
    t.Append(r, value(r));
  }
  EXPECT_EQ(t.Get(0, 0), std::u16string(50000, u'L'));
  for (std::size_t r = 1; r <= 20000; ++r) ASSERT_EQ(t.Get(r, 0), value(r)) << r;
}

TEST(StringTableTest, AdoptedBufferBacksReferences) {
  TArrayOfArrayOfString t;
  char16_t* text = t.AdoptBuffer(u"abc;def");
  t.AppendRow();
  t.AppendRef(0, text, 3);
  t.AppendRef(0, text + 4, 3);
  EXPECT_EQ(t.ToVectors(), (Rows{{u"abc", u"def"}}));
}

}  // namespace
}  // namespace zd
