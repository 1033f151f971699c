/*
 * Checks duplicate detection through a document opened from a written CSV. Table-driven cases
 * compare the flag string and duplicate count. A random comparison matches the fast grouping and
 * marking against the merge-sort reference. Fixture tests cover adding, removing and toggling key
 * columns. Further tests compare reruns after a deletion, after a change of locale and after each
 * detection option changes with a document opened fresh from the same data, and check the progress
 * percentages of a large run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "FakeHost.h"
#include "MergeSortReference.h"
#include "core/DuplicateFinder.h"
#include "platform/settings.h"

namespace zd {
namespace {

using test::Flags;

// One scenario: rows written as a CSV, keys given as view columns (1 is the first value column),
// the case and empty-key options, and the expected flags and duplicate count.
struct DetectionCase {
  const char* name;
  std::vector<std::vector<std::u16string>> rows;  // the header row first
  std::vector<std::size_t> keys;                  // view columns
  bool ignoreCase;
  bool ignoreEmpty;
  // One character per record, in file order, as test::Flags gives them for the document.
  std::string flags;
  std::u16string dupsText;
};

// Printed by its name, in test lists and failure messages.
void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

class DetectionTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(DetectionTest, MarksGroupsAndChecksLaterMembers) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const DetectionCase& c = GetParam();
  test::TempDir dir;
  test::FakeHost host;
  TDupDocument document(host);
  host.document = &document;
  document.Detection.IgnoreCase = c.ignoreCase;
  document.Detection.IgnoreEmpty = c.ignoreEmpty;
  document.OpenFile(test::WriteCsv(dir, "t.csv", c.rows));
  ASSERT_TRUE(host.messages.empty());
  // Progress from the open is cleared, so only what detection reports is compared.
  host.progressSeen.clear();

  document.AddKeyColumns(c.keys);

  EXPECT_TRUE(document.DupDisplay());
  EXPECT_EQ(Flags(document), c.flags);
  EXPECT_EQ(document.DupsText(), c.dupsText);
  // The header row is not a record, so the count is rows.size() - 1.
  EXPECT_EQ(document.CountText(),
            u"Záznamů: " + platform::FromUtf8(std::to_string(c.rows.size() - 1)));
  // These small tables report a single progress text with no percentage, and the text is empty
  // again once the run ends.
  EXPECT_EQ(host.progressSeen, std::vector<std::u16string>{u"Zjišťování duplicit ..."});
  EXPECT_EQ(document.ProgressText(), u"");
  EXPECT_TRUE(host.Balanced());
}

// The precomposed é, one code point.
const std::u16string kEAcute = u"\u00E9";
// e followed by a combining acute accent, two code points that the collator takes as equal to
// kEAcute.
const std::u16string kEDecomposed = u"e\u0301";

// Worked examples: in key_space, "a" + " " + "b c" + " " and "a b" + " " + "c" + " " both give "a
// b c ", while "a bc " stays apart, hence "ox.". In empty_in_any_key_column_ignored, the two x
// rows have an empty second value and drop out, while x,y and X,Y meet because case is ignored:
// "..ox". The duplicate count includes every group member, the first one too.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectionTest,
    ::testing::Values(
        DetectionCase{"case_ignored",
                      {{u"k"}, {u"ABC"}, {u"abc"}, {u"x"}},
                      {1},
                      true,
                      false,
                      "ox.",
                      u"Duplicitních: 2"},
        DetectionCase{"case_kept",
                      {{u"k"}, {u"ABC"}, {u"abc"}, {u"x"}},
                      {1},
                      false,
                      false,
                      "...",
                      u"Duplicitních: 0"},
        // Equal to the collator, written differently: one group, and each change of
        // text leaves a member unchecked.
        DetectionCase{"precomposed_and_decomposed",
                      {{u"k"}, {kEAcute}, {kEAcute}, {kEDecomposed}, {kEDecomposed}, {u"e"}},
                      {1},
                      false,
                      false,
                      "oxox.",
                      u"Duplicitních: 4"},
        DetectionCase{"alternating_texts",
                      {{u"k"}, {kEAcute}, {kEDecomposed}, {kEAcute}},
                      {1},
                      true,
                      false,
                      "ooo",
                      u"Duplicitních: 3"},
        DetectionCase{"ignorable_soft_hyphen",
                      {{u"k"}, {u"ab"}, {u"a\u00ADb"}},
                      {1},
                      true,
                      false,
                      "oo",
                      u"Duplicitních: 2"},
        DetectionCase{"empty_keys_grouped",
                      {{u"k", u"v"}, {u"", u"1"}, {u"", u"2"}, {u"a", u"3"}},
                      {1},
                      true,
                      false,
                      "ox.",
                      u"Duplicitních: 2"},
        DetectionCase{"empty_keys_ignored",
                      {{u"k", u"v"}, {u"", u"1"}, {u"", u"2"}, {u"a", u"3"}},
                      {1},
                      true,
                      true,
                      "...",
                      u"Duplicitních: 0"},
        DetectionCase{"empty_in_any_key_column_ignored",
                      {{u"a", u"b"}, {u"x", u""}, {u"x", u""}, {u"x", u"y"}, {u"X", u"Y"}},
                      {1, 2},
                      true,
                      true,
                      "..ox",
                      u"Duplicitních: 2"},
        DetectionCase{"three_members",
                      {{u"k"},
                       {u"0"},
                       {u"1"},
                       {u"d"},
                       {u"3"},
                       {u"4"},
                       {u"D"},
                       {u"6"},
                       {u"7"},
                       {u"8"},
                       {u"d"}},
                      {1},
                      true,
                      false,
                      "..o..x...x",
                      u"Duplicitních: 3"},
        DetectionCase{"all_unique",
                      {{u"k"}, {u"a"}, {u"b"}, {u"c"}},
                      {1},
                      true,
                      false,
                      "...",
                      u"Duplicitních: 0"},
        // Each value is followed by a space, so values split differently can meet.
        DetectionCase{"key_space",
                      {{u"p", u"q"}, {u"a", u"b c"}, {u"a b", u"c"}, {u"a", u"bc"}},
                      {1, 2},
                      true,
                      false,
                      "ox.",
                      u"Duplicitních: 2"},
        DetectionCase{"key_order_second_column_first",
                      {{u"p", u"q"}, {u"1", u"a"}, {u"2", u"a"}, {u"1", u"b"}},
                      {2, 1},
                      true,
                      false,
                      "...",
                      u"Duplicitních: 0"},
        DetectionCase{"czech_letters_case",
                      {{u"p", u"m"}, {u"Říha", u"Brno"}, {u"ŘÍHA", u"brno"}, {u"Riha", u"Brno"}},
                      {1, 2},
                      true,
                      false,
                      "ox.",
                      u"Duplicitních: 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fast grouping must give what the merge sort and walk give, on keys that look alike.
TEST(MarkDuplicates, MatchesMergeSortOnLookAlikeKeys) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  // Pieces that collate equal though written differently, plus a space and a soft hyphen, so that
  // random keys often meet.
  const std::vector<std::u16string> pieces = {
      u"a",  u"A", u"\u00E9", u"\u00C9", u"e\u0301", u"E\u0301", u"\u00AD",  u"b",      u" ",
      u"ch", u"c", u"h",      u"\u00E1", u"a\u0301", u"\u0159",  u"r\u030C", u"\u00DF", u"ss"};
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    // Odd rounds ignore empty keys, and only in those rounds are empty keys made, one in five on
    // average.
    const bool ignoreEmpty = round % 2 == 1;
    const std::size_t count = 1 + random() % 60;
    std::vector<std::u16string> keys;
    for (std::size_t i = 0; i < count; ++i) {
      std::u16string key;
      if (ignoreEmpty && random() % 5 == 0) {
        // The empty key gets no trailing space, so it is the only key that ignoring empty keys can
        // drop.
        keys.push_back(key);
        continue;
      }
      // Zero pieces give the key " ", which is a real key with an empty value and not an empty
      // key.
      const std::size_t n = random() % 3;
      for (std::size_t p = 0; p < n; ++p) key += pieces[random() % pieces.size()];
      keys.push_back(key + u" ");  // every real key ends with a space
    }
    TDuplicateKeys duplicateKeys;
    duplicateKeys.Assign(keys);
    // Keep takes its first three values in turn, changing every two rounds, so each value is
    // paired with both settings of ignoreEmpty.
    const TKeep keep = static_cast<TKeep>(round / 2 % 3);
    std::vector<std::uint32_t> completeness(count);
    // A random completeness of 0 to 2 per record, for the keep rules that look at it.
    for (std::uint32_t& filled : completeness) filled = random() % 3;
    // Both paths start from the same all-false entries, so any difference comes from the marking
    // alone.
    std::vector<TRecordEntry> fast(count, TRecordEntry{false, false, false});
    std::vector<TRecordEntry> reference = fast;
    MarkGroups(GroupRecords(duplicateKeys, ignoreEmpty), keep, completeness, fast);
    MarkDuplicatesByMergeSort(duplicateKeys, ignoreEmpty, reference, keep, completeness);
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + " record " + std::to_string(i));
      EXPECT_EQ(fast[i].Visible, reference[i].Visible);
      EXPECT_EQ(fast[i].Grouped, reference[i].Grouped);
      EXPECT_EQ(fast[i].Checked, reference[i].Checked);
    }
  }
}

// Four records: Jan, jan and JAN differ only in case, and three of the four are in Brno.
class KeyColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.document = &document_;
    document_.OpenFile(test::WriteCsv(dir_, "k.csv",
                                      {{u"jméno", u"město"},
                                       {u"Jan", u"Brno"},
                                       {u"jan", u"Praha"},
                                       {u"Eva", u"Brno"},
                                       {u"JAN", u"Brno"}}));
    ASSERT_TRUE(host_.messages.empty());
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  test::TempDir dir_;
  test::FakeHost host_;
  TDupDocument document_{host_};
};

TEST_F(KeyColumnsTest, AddingNeedsAFocusedRecordAndAValueColumn) {
  EXPECT_FALSE(document_.DupEnabled());
  document_.AddKeyColumn();  // nothing focused
  EXPECT_TRUE(document_.KeyColumns().empty());

  document_.SetFocus(0, 0);  // the number column
  document_.AddKeyColumn();
  EXPECT_TRUE(document_.KeyColumns().empty());

  document_.SetFocus(0, 1);
  document_.AddKeyColumn();
  ASSERT_EQ(document_.KeyColumns().size(), 1u);
  EXPECT_EQ(document_.KeyColumns()[0].Caption, u"jméno");
  // ValueIndex counts value columns from 0, one less than the view column.
  EXPECT_EQ(document_.KeyColumns()[0].ValueIndex, 0u);
  EXPECT_TRUE(document_.DupDisplay());
  EXPECT_TRUE(document_.DupEnabled());
  // Jan, jan and JAN meet because case is ignored by default; Eva is alone.
  EXPECT_EQ(Flags(document_), "ox.x");
  EXPECT_EQ(document_.DupsText(), u"Duplicitních: 3");

  document_.AddKeyColumn();  // already a key column
  EXPECT_EQ(document_.KeyColumns().size(), 1u);

  document_.SetFocus(0, 2);
  // With město added, only Jan/Brno and JAN/Brno still meet, because jan is in Praha: "o..x".
  document_.AddKeyColumn();
  ASSERT_EQ(document_.KeyColumns().size(), 2u);
  EXPECT_EQ(Flags(document_), "o..x");
}

TEST_F(KeyColumnsTest, NothingIsAddedWhenNoRecordIsVisible) {
  // With case kept, no two names meet, so the flags are "...." and the second key column is
  // refused.
  document_.Detection.IgnoreCase = false;
  document_.AddKeyColumns({1});
  ASSERT_EQ(Flags(document_), "....");
  document_.SetFocus(0, 2);
  document_.AddKeyColumn();
  EXPECT_EQ(document_.KeyColumns().size(), 1u);
}

TEST_F(KeyColumnsTest, RemovingTheLastKeySwitchesTheDisplayOff) {
  document_.AddKeyColumns({1});
  document_.RemoveKeyColumn(0);
  EXPECT_FALSE(document_.DupDisplay());
  EXPECT_FALSE(document_.DupEnabled());
  // With the display off, every record shows '+' and the duplicate text is empty.
  EXPECT_EQ(Flags(document_), "++++");
  EXPECT_EQ(document_.DupsText(), u"");
}

TEST_F(KeyColumnsTest, TogglingAndOptionsRerunFromScratch) {
  document_.AddKeyColumns({1});
  // These manual marks do not survive: switching the display off and on reruns detection, which
  // brings back "ox.x".
  document_.SetChecked(0, true);  // the user's own mark
  document_.SetChecked(1, false);
  document_.ToggleDupDisplay();
  EXPECT_EQ(Flags(document_), "++++");
  document_.ToggleDupDisplay();
  EXPECT_EQ(Flags(document_), "ox.x");

  document_.Detection.IgnoreCase = false;
  document_.OptionsChanged();
  // With case now kept, no group forms and the count drops to 0.
  EXPECT_EQ(Flags(document_), "....");
  EXPECT_EQ(document_.DupsText(), u"Duplicitních: 0");

  document_.ToggleDupDisplay();
  document_.Detection.IgnoreCase = true;
  document_.OptionsChanged();  // display off: nothing runs
  EXPECT_EQ(Flags(document_), "++++");
  EXPECT_EQ(document_.DupsText(), u"");
}

}  // namespace
}  // namespace zd

namespace zd {
namespace {

// Detection after a deletion reuses the groups it found before; the result must be what a
// fresh run on the remaining table gives.
TEST(MarkDuplicates, RerunAfterDeletionMatchesAFreshRun) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  // The empty piece gives empty values for IgnoreEmpty to act on; "a b" and "b-a" give spacing and
  // word order something to change.
  const std::vector<std::u16string> pieces = {u"a", u"A",  u"\u00E9", u"e\u0301", u"\u00AD", u"b",
                                              u"",  u"ch", u"\u0159", u"a b",     u"b-a",    u"r"};
  std::mt19937 random(99);
  test::TempDir dir;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::vector<std::u16string>> rows = {{u"p", u"q", u"n"}};
    for (int i = 0; i < 120; ++i) {
      rows.push_back({pieces[random() % pieces.size()], pieces[random() % pieces.size()],
                      platform::FromUtf8(std::to_string(i))});
    }
    test::FakeHost host;
    TDupDocument document(host);
    // The periods 2, 3, 4, 5, 7 and 3 differ, so the 20 rounds try many combinations of options.
    document.Detection.IgnoreCase = round % 2 == 0;
    document.Detection.IgnoreEmpty = round % 3 == 0;
    document.Detection.IgnoreAccents = round % 4 < 2;
    document.Detection.IgnoreSpacing = round % 5 < 2;
    document.Detection.AnyWordOrder = round % 7 < 3;
    document.Detection.Keep = static_cast<TKeep>(round % 3);
    document.OpenFile(test::WriteCsv(dir, std::to_string(round) + "r.csv", rows));
    document.AddKeyColumns({1, 2});
    // About one record in four has its check flipped, so the deletion removes records that
    // detection did not pick and keeps some that it did.
    for (std::size_t i = 0; i < document.Records().size(); ++i) {
      if (random() % 4 == 0) document.SetChecked(i, !document.Records()[i].Checked);
    }
    // The second deletion runs on the rerun that follows the first one.
    for (int pass = 0; pass < 2; ++pass) document.DeleteCheckedRecords();

    // The remaining table is saved as UTF-8 and reopened as the fresh reference, so the comparison
    // is with a run that never saw the deleted records.
    const std::u16string saved = test::TempDir::U16(dir.File(std::to_string(round) + "s.csv"));
    document.Utf8 = true;
    ASSERT_TRUE(document.SaveToFile(saved));
    TDupDocument fresh(host);
    fresh.Detection = document.Detection;  // its key columns go with the open
    fresh.Utf8 = true;
    fresh.OpenFile(saved);
    fresh.AddKeyColumns({1, 2});
    ASSERT_TRUE(host.messages.empty());
    EXPECT_EQ(Flags(document), Flags(fresh));
    EXPECT_EQ(document.DupsText(), fresh.DupsText());
  }
}

// The groups kept for a rerun were found by one locale's collation; under another the
// same keys can group differently, so a rerun after a change of locale must not reuse them.
TEST(MarkDuplicates, RerunAfterLocaleChangeMatchesAFreshRun) {
  // Romanian takes s with a cedilla for s with a comma below; Czech keeps them apart.
  const std::vector<std::vector<std::u16string>> rows = {
      {u"k"}, {u"\u015Eerban"}, {u"x"}, {u"\u0218erban"}};
  test::TempDir dir;
  const std::u16string file = test::WriteCsv(dir, "t.csv", rows);
  test::FakeHost host;
  TDupDocument document(host);
  std::string czech;
  {
    platform::ScopedSettings settings("cs_CZ.UTF-8");
    document.OpenFile(file);
    document.AddKeyColumns({1});
    czech = Flags(document);
  }
  platform::ScopedSettings settings("ro_RO.UTF-8");
  TDupDocument fresh(host);
  fresh.OpenFile(file);
  fresh.AddKeyColumns({1});
  // Without this guard, a rerun that reused the Czech groups could pass unnoticed.
  ASSERT_NE(Flags(fresh), czech) << "the two locales must group these keys differently";

  // The rerun happens under the Romanian settings and must group as the fresh Romanian document
  // does.
  document.OptionsChanged();
  EXPECT_EQ(Flags(document), Flags(fresh));
  EXPECT_EQ(document.DupsText(), fresh.DupsText());
  EXPECT_TRUE(host.messages.empty());
}

// A large detection shows how far it has come: the percentage only grows, and in small
// steps, so that the status bar does not stand still for most of the run.
TEST(MarkDuplicates, LargeDetectionReportsItsProgressInSmallSteps) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  std::vector<std::vector<std::u16string>> rows = {{u"k"}};
  // 70,000 distinct values over 120,000 rows, so 50,000 values occur twice.
  for (int i = 0; i < 120000; ++i)
    rows.push_back({u"hodnota " + platform::FromUtf8(std::to_string(i % 70000))});
  test::TempDir dir;
  const std::u16string file = test::WriteCsv(dir, "velka.csv", rows);
  const std::u16string prefix = u"Zjišťování duplicit ";
  for (int threads = 1; threads <= 2; ++threads) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    ::setenv("ZDVOJKY_THREADS", std::to_string(threads).c_str(), 1);
    test::FakeHost host;
    TDupDocument document(host);
    host.document = &document;
    document.OpenFile(file);
    host.progressSeen.clear();
    document.AddKeyColumns({1});
    std::vector<int> percents;
    // Only readings made of the prefix, a number and '%' count; stoi reads the number and stops at
    // the '%'.
    for (const std::u16string& text : host.progressSeen) {
      if (text.size() > prefix.size() + 2 && text.compare(0, prefix.size(), prefix) == 0 &&
          text.back() == u'%')
        percents.push_back(std::stoi(platform::ToUtf8(text.substr(prefix.size()))));
    }
    ASSERT_GE(percents.size(), 10u);
    // The first reading is 10 and none is above 100. Each later reading must be strictly larger
    // than the one before, by at most 15 points.
    EXPECT_EQ(percents.front(), 10);
    EXPECT_LE(percents.back(), 100);
    for (std::size_t i = 1; i < percents.size(); ++i) {
      EXPECT_GT(percents[i], percents[i - 1]);
      EXPECT_LE(percents[i] - percents[i - 1], 15) << "from " << percents[i - 1];
    }
    EXPECT_EQ(Flags(document).size(), 120000u);
  }
  ::unsetenv("ZDVOJKY_THREADS");
}

// Each option that decides detection, changed between two runs and between a deletion
// and its undo: the marks are those of a fresh run with the new options, never those
// kept from the old ones (the groups kept for a rerun, the marks kept for undo).
struct OptionChange {
  const char* name;
  std::vector<std::vector<std::u16string>> rows;  // the header "a;b" first
  // Applied to a copy of the options before the change, to give the options after it.
  void (*change)(TDetectionOptions&);
};

void PrintTo(const OptionChange& c, std::ostream* os) { *os << c.name; }

class OptionChangeTest : public ::testing::TestWithParam<OptionChange> {};

TEST_P(OptionChangeTest, MarksAsAFreshRunAfterAChangeAndAfterUndo) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const OptionChange& c = GetParam();
  test::TempDir dir;
  const std::u16string path = test::WriteCsv(dir, "t.csv", c.rows);
  TDetectionOptions before;
  // The default options with key column a (value index 0), which is what AddKeyColumns({1}) gives
  // the document, as the assertion below checks.
  before.KeyColumns = {TKeyColumn{u"a", 0}};
  TDetectionOptions after = before;
  c.change(after);
  const auto fresh = [&](const TDetectionOptions& options) {
    test::FakeHost host;
    TDupDocument document(host);
    host.document = &document;
    document.Detection = options;
    document.OpenFile(path);
    std::vector<std::size_t> columns;
    // A key's view column is its ValueIndex + 1, because column 0 holds the numbers.
    for (const TKeyColumn& key : options.KeyColumns) columns.push_back(key.ValueIndex + 1);
    document.AddKeyColumns(columns);
    return Flags(document);
  };
  const std::string expected = fresh(after);
  // Guards against a case whose change would not show, since that case would prove nothing.
  ASSERT_NE(fresh(before), expected) << "the change must show in the marks";

  for (const bool deletion : {false, true}) {
    SCOPED_TRACE(deletion ? "between a deletion and its undo" : "between two detections");
    test::FakeHost host;
    TDupDocument document(host);
    host.document = &document;
    document.OpenFile(path);
    document.AddKeyColumns({1});
    ASSERT_EQ(document.Detection, before);
    if (deletion) document.DeleteCheckedRecords();
    const std::string marked = Flags(document);
    // When the groups would stay the same, as when only the keep rule changes, only KeepChanged is
    // called; otherwise the whole detection reruns.
    const bool keepOnly = after.SameGroups(document.Detection);
    document.Detection = after;
    if (keepOnly) {
      document.KeepChanged();
    } else {
      document.OptionsChanged();
    }
    const std::string changed = Flags(document);
    // After a deletion the remaining records differ from the fresh file, so in that pass only undo
    // and redo are checked against the marks seen on this document.
    if (!deletion) {
      EXPECT_EQ(changed, expected);
    }
    // The change is one step: undo brings back the options and their marks, redo the new.
    document.Undo();
    EXPECT_EQ(document.Detection, before);
    EXPECT_EQ(Flags(document), marked);
    document.Redo();
    EXPECT_EQ(document.Detection, after);
    EXPECT_EQ(Flags(document), changed);
    EXPECT_TRUE(host.messages.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachOption, OptionChangeTest,
    ::testing::Values(
        OptionChange{"key_column",
                     {{u"a", u"b"}, {u"x", u"p"}, {u"x", u"q"}, {u"y", u"q"}},
                     [](TDetectionOptions& o) {
                       // Column b holds p, q, q, so the group moves from records 1 and 2 to
                       // records 2 and 3.
                       o.KeyColumns = {TKeyColumn{u"b", 1}};
                     }},
        OptionChange{"case",
                     {{u"a", u"b"}, {u"Praha", u"-"}, {u"praha", u"-"}, {u"Brno", u"-"}},
                     [](TDetectionOptions& o) { o.IgnoreCase = false; }},
        OptionChange{"empty_keys",
                     {{u"a", u"b"}, {u"", u"-"}, {u"", u"-"}, {u"x", u"-"}},
                     [](TDetectionOptions& o) { o.IgnoreEmpty = true; }},
        OptionChange{"accents",
                     {{u"a", u"b"}, {u"Novák", u"-"}, {u"Novak", u"-"}, {u"x", u"-"}},
                     [](TDetectionOptions& o) { o.IgnoreAccents = true; }},
        OptionChange{"spacing",
                     {{u"a", u"b"}, {u"Praha 1", u"-"}, {u"Praha1", u"-"}, {u"x", u"-"}},
                     [](TDetectionOptions& o) { o.IgnoreSpacing = true; }},
        OptionChange{"word_order",
                     {{u"a", u"b"}, {u"Jana Nová", u"-"}, {u"Nová Jana", u"-"}, {u"x", u"-"}},
                     [](TDetectionOptions& o) { o.AnyWordOrder = true; }},
        OptionChange{"keep",
                     {{u"a", u"b"}, {u"x", u"-"}, {u"x", u"-"}, {u"y", u"-"}},
                     [](TDetectionOptions& o) { o.Keep = TKeep::Last; }}),
    [](const ::testing::TestParamInfo<OptionChange>& info) {
      // The case's name becomes the test's name.
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace zd
