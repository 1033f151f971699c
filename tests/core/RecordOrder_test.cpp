/*
 * Tests the record-order helpers on a freshly opened document. KindOfColumn judges a column as
 * text, numbers or dates from the given records. SortRecordsByColumn reorders a list of record
 * indices in place by that kind. FindInRecords searches only the listed records for a
 * TTextFinder's text, from a start position in either direction, wrapping round.
 */
#include "core/RecordOrder.h"

#include <gtest/gtest.h>

#include "FakeHost.h"
#include "platform/settings.h"

namespace zd {
namespace {

using Rows = std::vector<std::vector<std::u16string>>;

class RecordOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.document = &document_; }

  // One column "v" with these values, record i holding values[i].
  void Open(const std::vector<std::u16string>& values) {
    // Header "v", "n"; the second column gives record i the letter 'a' + i, so rows with equal "v"
    // still differ.
    Rows rows{{u"v", u"n"}};
    for (std::size_t i = 0; i < values.size(); ++i)
      rows.push_back({values[i], std::u16string(1, char16_t(u'a' + i))});
    // Each Open rewrites the same o.csv, so every case starts from a newly read document.
    document_.OpenFile(test::WriteCsv(dir_, "o.csv", rows));
    ASSERT_TRUE(host_.messages.empty());
    ASSERT_EQ(document_.Records().size(), values.size());
  }
  // The record indices 0 to n-1 in record order, the input that sorting and finding work on.
  std::vector<std::uint32_t> All() const {
    std::vector<std::uint32_t> records(document_.Records().size());
    for (std::uint32_t i = 0; i < records.size(); ++i) records[i] = i;
    return records;
  }
  // Column 1 is "v"; column 0 is the record-number column.
  std::vector<std::uint32_t> Sorted(bool descending, std::size_t column = 1) {
    std::vector<std::uint32_t> records = All();
    SortRecordsByColumn(document_, column, descending, records);
    return records;
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  test::TempDir dir_;
  test::FakeHost host_;
  TDupDocument document_{host_};
};

TEST_F(RecordOrderTest, ColumnsSortByTheirKind) {
  struct Case {
    const char* what;
    std::vector<std::u16string> values;
    TColumnKind kind;
    std::vector<std::uint32_t> ascending;
  };
  // Worked example: the numbers ascend as -2, 0,5, 9, 10, 1 000, 1 234,5, which is records 3, 5,
  // 1, 0, 4, 2. The dates ascend as 1. 2. 2023, 31.12.2023, then 2.1.2024 alone, at 08:05:00 and
  // at 8:30, which is records 2, 1, 0, 4, 3.
  const Case cases[] = {
      // Czech collation: ch after h, č after c, letter case after the letters.
      {"text", {u"chata", u"hora", u"čáp", u"cukr", u"Cukr"}, TColumnKind::Text, {3, 4, 2, 1, 0}},
      {"numbers by value, grouped and signed",
       {u"10", u"9", u"1\u00A0234,5", u"-2", u"1 000", u"0,5"},
       TColumnKind::Number,
       {3, 5, 1, 0, 4, 2}},
      {"dates by date, a time after the date",
       {u"2.1.2024", u"31.12.2023", u"1. 2. 2023", u"2.1.2024 8:30", u"2.1.2024 08:05:00"},
       TColumnKind::Date,
       {2, 1, 0, 4, 3}},
      // One value that is no number makes it text: "10" before "9" by characters.
      {"numbers and a word", {u"10", u"9", u"x"}, TColumnKind::Text, {0, 1, 2}},
      {"a dot is no Czech decimal point", {u"1.5", u"1,5"}, TColumnKind::Text, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.values);
    EXPECT_EQ(KindOfColumn(document_, All(), 1), c.kind);
    EXPECT_EQ(Sorted(false), c.ascending);
  }
}

// Ascending gives a, a, b, b in record order, then the empties 1 and 5. Descending gives b, b, a,
// a, but the empties still come last and equal values keep their record order.
TEST_F(RecordOrderTest, EqualValuesKeepTheirOrderAndEmptyGoLastBothWays) {
  Open({u"b", u"", u"a", u"b", u"a", u""});
  EXPECT_EQ(Sorted(false), (std::vector<std::uint32_t>{2, 4, 0, 3, 1, 5}));
  EXPECT_EQ(Sorted(true), (std::vector<std::uint32_t>{0, 3, 2, 4, 1, 5}));
  Open({u"2", u"", u"1", u"2"});
  EXPECT_EQ(Sorted(true), (std::vector<std::uint32_t>{0, 3, 2, 1}));
  // The record numbers: record order, or its reverse.
  EXPECT_EQ(Sorted(true, 0), (std::vector<std::uint32_t>{3, 2, 1, 0}));
}

// "novák" from 1 finds "NOVAK" at 2, while from 3 it wraps to 0. Backward from 1 finds 0.
// "STRASSE" does not match "Straße", but "café" matches the combining-accent spelling at 3.
TEST_F(RecordOrderTest, FindingIgnoresCaseAndAccentsAndGoesRound) {
  Open({u"Nováková", u"Svoboda", u"NOVAK", u"Cafe\u0301", u"Straße"});
  const auto records = All();
  struct Case {
    std::u16string text;
    std::size_t start;
    bool backward;
    std::optional<std::size_t> found;
  };
  const Case cases[] = {
      {u"novák", 0, false, 0},    {u"novák", 1, false, 2},  {u"novák", 3, false, 0},
      {u"NOVAK", 1, true, 0},     {u"novak", 4, true, 2},   {u"café", 0, false, 3},
      {u"STRASSE", 0, false, {}}, {u"straße", 0, false, 4}, {u"hradec", 0, false, {}},
      {u"c", 0, false, 2},  // the second column ("a", "b", "c", ...) is searched too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    TTextFinder finder(c.text);
    EXPECT_EQ(FindInRecords(document_, records, c.start, c.backward, finder), c.found);
  }
  TTextFinder nothing(u"");
  EXPECT_EQ(FindInRecords(document_, records, 0, false, nothing), std::nullopt);
  // Only the records shown are searched.
  TTextFinder svoboda(u"svoboda");
  // Record 1 ("Svoboda") is not in the list, so nothing is found.
  EXPECT_EQ(FindInRecords(document_, {0, 2, 3}, 0, false, svoboda), std::nullopt);
}

}  // namespace
}  // namespace zd
