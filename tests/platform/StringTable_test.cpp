#include "platform/StringTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace zd {
namespace {

using Rows = std::vector<std::vector<std::u16string>>;

TEST(StringTableTest, PaddedValuesReadEmptyAndCanBeSetLater) {
  TStringTable t;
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

TEST(StringTableTest, EmptyUtf8ValuesBeforeAnyText) {
  TStringTable t;
  t.AppendRow();
  t.AppendUtf8(0, "");
  t.AppendUtf8(0, "\xC5\x99");
  EXPECT_EQ(t.ToVectors(), (Rows{{u"", u"\u0159"}}));
}

// Values are runs of one text, so a value that cannot go after the row's last one moves
// the row: rows filled in turns, a value replaced in the middle, joined tables.
TEST(StringTableTest, RowsFilledOutOfOrderAndJoinedKeepTheirValues) {
  TStringTable t;
  t.AppendRow();
  t.AppendRow();
  for (int i = 0; i < 3; ++i) {
    t.Append(0, u"a" + std::u16string(i + 1, u'x'));
    t.Append(1, u"\u0159" + std::u16string(i + 1, u'y'));
  }
  t.Set(0, 1, u"middle");
  t.Set(1, 0, u"");
  EXPECT_EQ(t.ToVectors(), (Rows{{u"ax", u"middle", u"axxx"}, {u"", u"\u0159yy", u"\u0159yyy"}}));

  TStringTable own{{u"p", u"q"}, {u"\xD800"}};
  t.AppendRows(std::move(own));
  EXPECT_EQ(own.RowCount(), 0u);
  EXPECT_TRUE(t.HoldsSurrogateForms());
  EXPECT_EQ(t.ToVectors(), (Rows{{u"ax", u"middle", u"axxx"},
                                 {u"", u"\u0159yy", u"\u0159yyy"},
                                 {u"p", u"q"},
                                 {u"\xD800"}}));

  // A table without text of its own refers to the one it joins.
  TStringTable text;
  const std::string_view source = "one;two";
  auto bytes = std::make_unique<char[]>(source.size());
  std::copy(source.begin(), source.end(), bytes.get());
  text.AdoptText(std::move(bytes), source.size());
  text.AppendRow();
  text.AppendRef(0, 0, 3);
  TStringTable part;
  part.AppendRow();
  part.AppendRef(0, 4, 7);
  text.AppendRows(std::move(part));
  EXPECT_EQ(text.ToVectors(), (Rows{{u"one"}, {u"two"}}));
}

TEST(StringTableTest, LoneSurrogatesReadBackAsTheyCame) {
  const std::u16string values[] = {u"\xD800",
                                   u"a\xDBFF"
                                   u"b",
                                   u"\xDC00\xD800", u"\xD83D\xDE00", u"\xDFFF\xD83D\xDE00"};
  TStringTable t;
  t.AppendRow();
  for (const auto& v : values) t.Append(0, v);
  std::u16string buffer;
  for (std::size_t c = 0; c < std::size(values); ++c) {
    EXPECT_EQ(t.Text(0, c, buffer), values[c]) << c;
  }
  EXPECT_EQ(t.Utf8(0, 3), "\xF0\x9F\x98\x80");  // a pair is one character
}

// A value's end is 4 bytes above a base per block of ends: past 4 GiB of text the values
// must still read from where they lie, including one that straddles the 4 GiB mark. The
// text is reserved but only the bytes looked at are written, so this takes a few pages.
TEST(StringTableTest, TextPastFourGibibytesIsTaken) {
  constexpr std::size_t kValue = 700001;  // odd, so that a value straddles 4 GiB
  constexpr std::size_t kColumns = 3;
  const std::size_t rows = ((std::size_t{1} << 32) + 5 * kValue) / (kColumns * kValue);
  const std::size_t size = rows * kColumns * kValue;
  std::unique_ptr<char[]> bytes;
  try {
    bytes = std::make_unique_for_overwrite<char[]>(size);
  } catch (const std::bad_alloc&) {
    GTEST_SKIP() << "no room for " << size << " bytes of address space";
  }
  TStringTable t;
  char* text = t.AdoptText(std::move(bytes), size);
  for (std::size_t r = 0; r < rows; ++r) {
    t.AppendRow();
    for (std::size_t c = 0; c < kColumns; ++c) {
      const std::size_t begin = (r * kColumns + c) * kValue;
      t.AppendRef(r, begin, begin + kValue);
    }
  }
  const std::size_t straddling = (std::size_t{1} << 32) / kValue;
  for (const std::size_t value :
       {std::size_t{0}, straddling - 1, straddling, straddling + 1, rows * kColumns - 1}) {
    const std::size_t begin = value * kValue;
    text[begin] = 'a';
    text[begin + kValue - 1] = 'z';
    const std::string_view read = t.Utf8(value / kColumns, value % kColumns);
    ASSERT_EQ(read.data(), text + begin) << value;
    ASSERT_EQ(read.size(), kValue) << value;
    EXPECT_EQ(read.front(), 'a');
    EXPECT_EQ(read.back(), 'z');
  }
  EXPECT_GT(t.MemoryBytes(), std::size_t{1} << 32);
}

TEST(StringTableTest, EraseRowsKeepsTheOrderOfTheRest) {
  TStringTable t{{u"h"}, {u"1"}, {u"2"}, {u"3"}, {u"4"}};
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
    TStringTable t{{u"h", u"x"}, {u"1"}, {u"2", u"b", u"c"}, {}, {u"4"}, {u"5", u""}};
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
  TStringTable t{{u"a"}, {u"b"}, {u"c"}};
  EXPECT_THROW(t.TakeRows({2, 1}), std::out_of_range);
  EXPECT_THROW(t.TakeRows({3}), std::out_of_range);
  EXPECT_EQ(t.RowCount(), 3u);

  auto taken = t.TakeRows({1});
  TStringTable moved = std::move(t);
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
  TStringTable t;
  const std::u16string longValue(70000, u'x');  // larger than one arena chunk
  for (int r = 0; r < 3000; ++r) {
    t.AppendRow();
    for (int c = 0; c < 5; ++c) t.Append(r, std::u16string(40, char16_t(u'a' + c)));
  }
  t.Set(10, 1, longValue);
  TStringTable copy = t;
  t.Clear();
  EXPECT_EQ(t.RowCount(), 0u);
  EXPECT_EQ(copy.Value(2999, 4), std::u16string(40, u'e'));
  EXPECT_EQ(copy.Value(10, 1), longValue);
}

TEST(StringTableTest, LongValueBeforeAnyChunkThenManyShortOnes) {
  // The long value gets its own block before any arena chunk exists; the chunks that
  // follow must still be sized for the short values (and grow past the first size).
  TStringTable t;
  t.AppendRow();
  t.Append(0, std::u16string(50000, u'L'));
  auto value = [](std::size_t r) { return std::u16string(1 + r % 9, char16_t(u'a' + r % 26)); };
  for (std::size_t r = 1; r <= 20000; ++r) {
    t.AppendRow();
    t.Append(r, value(r));
  }
  EXPECT_EQ(t.Value(0, 0), std::u16string(50000, u'L'));
  for (std::size_t r = 1; r <= 20000; ++r) ASSERT_EQ(t.Value(r, 0), value(r)) << r;
}

// Rows that store 0xFFFF values or more, or read more than 0xFFFF empty ones past what
// they store, keep their counts outside the row record; each way in and out of that.
TEST(StringTableTest, WideRowsKeepTheirCountsThroughEveryChange) {
  constexpr std::size_t kPadded = 70000, kEmpty = 80000, kStored = 66000;
  TStringTable t;
  t.AppendRow();
  t.Append(0, u"a");
  t.SetRowLength(0, kPadded);
  t.AppendRow();
  t.SetRowLength(1, kEmpty);
  t.AppendRow();
  t.Append(2, u"b");
  t.Append(2, u"c");
  t.AppendRow();
  for (std::size_t c = 0; c < kStored; ++c) t.AppendUtf8(3, std::to_string(c));
  const auto expectRows = [&](const TStringTable& u, std::size_t at) {
    ASSERT_EQ(u.RowLength(at), kPadded);
    EXPECT_EQ(u.Utf8(at, 0), "a");
    EXPECT_EQ(u.Utf8(at, kPadded - 1), "");
    ASSERT_EQ(u.RowLength(at + 1), kEmpty);
    EXPECT_EQ(u.Utf8(at + 1, kEmpty - 1), "");
    EXPECT_EQ(u.RowValues(at + 2), (std::vector<std::u16string>{u"b", u"c"}));
    ASSERT_EQ(u.RowLength(at + 3), kStored);
    // Padding stores nothing.
    EXPECT_EQ(u.StoredLength(at), 1u);
    EXPECT_EQ(u.StoredLength(at + 1), 0u);
    EXPECT_EQ(u.StoredLength(at + 3), kStored);
    for (std::size_t c = 0; c < kStored; ++c) ASSERT_EQ(u.Utf8(at + 3, c), std::to_string(c));
  };
  expectRows(t, 0);

  TStringTable joined{{u"před"}};
  joined.AppendRows(TStringTable(t));
  expectRows(joined, 1);

  auto taken = t.TakeRows({1, 3});
  EXPECT_EQ(t.RemovedRowLength(taken, 0), kEmpty);
  EXPECT_EQ(t.RemovedRowLength(taken, 1), kStored);
  ASSERT_TRUE(t.PutBackRows(taken));
  expectRows(t, 0);

  t.SetRowLength(0, 5);            // back to a small row
  t.Set(1, kEmpty - 1, u"z");      // an empty wide row gets a value
  t.SetRowLength(3, kStored + 1);  // a wide row grows
  t.Append(2, u"d");
  EXPECT_EQ(t.RowValues(0), (std::vector<std::u16string>{u"a", u"", u"", u"", u""}));
  ASSERT_EQ(t.RowLength(1), kEmpty);
  EXPECT_EQ(t.Value(1, kEmpty - 1), u"z");
  EXPECT_EQ(t.Value(1, 0), u"");
  EXPECT_EQ(t.RowValues(2), (std::vector<std::u16string>{u"b", u"c", u"d"}));
  ASSERT_EQ(t.RowLength(3), kStored + 1);
  EXPECT_EQ(t.Utf8(3, kStored - 1), std::to_string(kStored - 1));
  EXPECT_EQ(t.Utf8(3, kStored), "");
}

TEST(StringTableTest, AdoptedTextBacksReferences) {
  TStringTable t;
  const std::string_view source = "abc;def\r\ngh";
  auto bytes = std::make_unique<char[]>(source.size());
  std::copy(source.begin(), source.end(), bytes.get());
  t.AdoptText(std::move(bytes), source.size());
  t.AppendRow();
  t.AppendRef(0, 0, 3);
  t.AppendRef(0, 4, 7);  // not where the last value ended: the row starts anew
  t.AppendRow();
  t.AppendRef(1, 9, 11);
  EXPECT_EQ(t.ToVectors(), (Rows{{u"abc", u"def"}, {u"gh"}}));
  EXPECT_EQ(t.Utf8(0, 1), "def");
}

TEST(StringTableTest, RoomReservedAndNotUsedGoesBack) {
  // Room guessed generously for values copied in, then trimmed to what they took; the
  // table takes values after the trim as before it.
  TStringTable t;
  t.Reserve(1000, 100000);
  t.ReserveText(std::size_t{8} << 20);
  EXPECT_GE(t.MemoryBytes(), std::size_t{8} << 20);
  std::size_t text = 0;
  for (std::size_t r = 0; r < 1000; ++r) {
    t.AppendRow();
    const std::string value = "hodnota " + std::to_string(r);
    t.AppendUtf8(r, value);
    text += value.size();
  }
  t.ShrinkToFit(text);
  EXPECT_LT(t.MemoryBytes(), text + 1000 * 16 + 2 * 4096);
  t.AppendUtf8(999, "další");
  EXPECT_EQ(t.Value(0, 0), u"hodnota 0");
  EXPECT_EQ(t.RowValues(999), (std::vector<std::u16string>{u"hodnota 999", u"další"}));
}

}  // namespace
}  // namespace zd
