#include "import/StringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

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

TEST(StringTableTest, TakenRowsGoBackWhereTheyWere) {
  const Rows original{{u"h", u"x"}, {u"1"}, {u"2", u"b", u"c"}, {}, {u"4"}, {u"5", u""}};
  const struct {
    const char* name;
    std::vector<std::size_t> places;
  } cases[] = {{"none", {}},         {"first", {0}},
               {"last", {5}},        {"every other", {1, 3, 5}},
               {"a run", {2, 3, 4}}, {"all", {0, 1, 2, 3, 4, 5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TArrayOfArrayOfString t{{u"h", u"x"}, {u"1"}, {u"2", u"b", u"c"}, {}, {u"4"}, {u"5", u""}};
    Rows kept;
    for (std::size_t r = 0; r < original.size(); ++r) {
      if (std::find(c.places.begin(), c.places.end(), r) == c.places.end())
        kept.push_back(original[r]);
    }
    auto taken = t.TakeRows(c.places);
    EXPECT_EQ(t.ToVectors(), kept);
    ASSERT_EQ(taken.Count(), c.places.size());
    for (std::size_t i = 0; i < taken.Count(); ++i) {
      const Rows::value_type& row = original[c.places[i]];
      ASSERT_EQ(t.RemovedRowLength(taken, i), row.size());
      for (std::size_t col = 0; col < row.size(); ++col)
        EXPECT_EQ(t.RemovedValue(taken, i, col), row[col]);
    }
    if (c.places.empty()) continue;
    ASSERT_TRUE(t.PutBackRows(taken));
    EXPECT_EQ(t.ToVectors(), original);
    // Back once: the rows cannot be put back twice, but can be taken again.
    EXPECT_FALSE(taken.HoldsRows());
    EXPECT_FALSE(t.PutBackRows(taken));
    EXPECT_EQ(t.ToVectors(), original);
    auto again = t.TakeRows(taken.Places());
    EXPECT_EQ(t.ToVectors(), kept);
    ASSERT_TRUE(t.PutBackRows(again));
    EXPECT_EQ(t.ToVectors(), original);
  }
}

TEST(StringTableTest, RowsTakenFromStorageSinceReplacedAreRefused) {
  TArrayOfArrayOfString t{{u"a"}, {u"b"}, {u"c"}};
  EXPECT_THROW(t.TakeRows({2, 1}), std::out_of_range);
  EXPECT_THROW(t.TakeRows({3}), std::out_of_range);
  EXPECT_EQ(t.RowCount(), 3u);

  auto taken = t.TakeRows({1});
  TArrayOfArrayOfString moved = std::move(t);
  EXPECT_FALSE(t.PutBackRows(taken));  // the storage went with the move
  ASSERT_TRUE(moved.PutBackRows(taken));
  EXPECT_EQ(moved.ToVectors(), (Rows{{u"a"}, {u"b"}, {u"c"}}));

  auto again = moved.TakeRows({0});
  moved.Clear();
  moved.AppendRow();
  moved.Append(0, u"z");
  EXPECT_FALSE(moved.PutBackRows(again));
  EXPECT_EQ(moved.RemovedValue(again, 0, 0), u"");
  EXPECT_EQ(moved.ToVectors(), (Rows{{u"z"}}));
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
