/*
 * Tests of TDupDocument driven through a FakeHost: the one-record view that SetOneDup narrows to
 * the focused record's group, the deletion of checked records with its progress texts, and an
 * interruption at a pause for messages. Each ViewTest opens a CSV written to a temporary directory
 * under Czech locale settings, usually adds key columns to run detection, and then checks each
 * record's test::Flags string and the document's texts. The fixture's members are declared
 * settings, directory, host and document, so the document, which is built with the host, is
 * destroyed first and the settings last.
 */
#include <gtest/gtest.h>

#include "FakeHost.h"
#include "core/DuplicateFinder.h"
#include "platform/settings.h"

namespace zd {
namespace {

using test::Flags;
using Rows = std::vector<std::vector<std::u16string>>;

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.document = &document_; }

  // A fatal ASSERT inside this helper returns only from the helper, so the test goes on even after
  // a failed check here; any message the host collected while opening fails it.
  void Open(const Rows& rows) {
    document_.OpenFile(test::WriteCsv(dir_, "v.csv", rows));
    ASSERT_TRUE(host_.messages.empty());
  }
  // a, b, A, c, a, b with the first column as key: groups {0, 2, 4} and {1, 5}.
  void OpenSample() {
    Open({{u"k", u"n"},
          {u"a", u"0"},
          {u"b", u"1"},
          {u"A", u"2"},
          {u"c", u"3"},
          {u"a", u"4"},
          {u"b", u"5"}});
    // Key columns here are numbered from 1, so {1} is column k.
    document_.AddKeyColumns({1});
    ASSERT_EQ(Flags(document_), "oox.xx");
  }
  // Reads column 0 of every table row, the header row included, which is why the expected lists
  // begin with "k".
  std::vector<std::u16string> FirstValues() const {
    std::vector<std::u16string> values;
    for (std::size_t r = 0; r < document_.Table().RowCount(); ++r) {
      values.emplace_back(document_.Table().Value(r, 0));
    }
    return values;
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  test::TempDir dir_;
  test::FakeHost host_;
  TDupDocument document_{host_};
};

// ---- The one-record view ----

TEST_F(ViewTest, OneRecordViewShowsTheFocusedGroupAndSwitchesBack) {
  OpenSample();
  document_.SetFocus(2, 1);
  document_.SetOneDup(true);
  EXPECT_TRUE(document_.OneDup());
  EXPECT_EQ(Flags(document_), "o-x.x=");
  // 5 is the three a's plus the two b's, counted by the last detection and not cut down by the
  // narrowed view.
  EXPECT_EQ(document_.DupsText(), u"Duplicitních: 5");  // the last detection's count

  document_.SetOneDup(false);  // Ctrl+Enter again
  EXPECT_EQ(Flags(document_), "oox.xx");
  // Switching the view off scrolls back to the focused record, 2.
  EXPECT_EQ(host_.scrolledTo, std::vector<std::size_t>{2});
  // The host ends balanced, the same check the interruption test makes on cursor and repainting.
  EXPECT_TRUE(host_.Balanced());
}

// With typos tolerated, the look-alikes are the point of the group: the view shows all
// of it, from an exact member as from a look-alike.
TEST_F(ViewTest, OneRecordViewWithTyposShowsTheWholeGroup) {
  // "Nowák" and "Nowak" are look-alikes of "Novák", so records 0, 1, 3 and 4 form one group with
  // typos on; the two "Dvořák" records form the other.
  Open({{u"k"}, {u"Novák"}, {u"Nowák"}, {u"Dvořák"}, {u"Novák"}, {u"Nowak"}, {u"Dvořák"}});
  document_.Detection.Typos = true;
  document_.AddKeyColumns({1});
  ASSERT_EQ(Flags(document_), "oooxox");
  // Whether the focus is on an exact "Novák" (0, 3) or on a look-alike (1, 4), the view is the
  // same.
  for (const std::size_t focused : {0, 1, 4}) {
    SCOPED_TRACE(focused);
    document_.SetFocus(focused, 1);
    document_.SetOneDup(true);
    EXPECT_EQ(Flags(document_), "oo-xo=");
    document_.SetOneDup(false);
  }
  document_.SetFocus(2, 1);
  document_.SetOneDup(true);
  EXPECT_EQ(Flags(document_), "--o=-x");
}

TEST_F(ViewTest, OneRecordViewWithTheDisplayOffMatchesEveryRecord) {
  OpenSample();
  document_.ToggleDupDisplay();
  document_.SetFocus(0, 1);
  document_.SetOneDup(true);
  // With the display off, focusing "a" shows records 0, 2 and 4, "A" included, and focusing "c"
  // shows only itself.
  EXPECT_EQ(Flags(document_), "+.+.+.");
  document_.SetOneDup(false);
  EXPECT_EQ(Flags(document_), "++++++");
  document_.SetFocus(3, 1);
  document_.SetOneDup(true);
  EXPECT_EQ(Flags(document_), "...+..");
}

TEST_F(ViewTest, OneRecordViewComparesTextsNotTheCollation) {
  // The precomposed é and the e with a combining accent are grouped by detection, since the
  // collation finds them equal, but the view compares key texts and leaves record 1 out.
  Open({{u"k"}, {u"\u00E9"}, {u"e\u0301"}, {u"\u00E9"}});
  document_.AddKeyColumns({1});
  ASSERT_EQ(Flags(document_), "ooo");
  document_.SetFocus(0, 1);
  document_.SetOneDup(true);
  EXPECT_EQ(Flags(document_), "o-o");
}

TEST_F(ViewTest, OneRecordViewIgnoresTheIgnoreEmptyOption) {
  Open({{u"k", u"v"}, {u"", u"1"}, {u"x", u"2"}, {u"", u"3"}});
  document_.Detection.IgnoreEmpty = true;
  document_.AddKeyColumns({1});
  // With IgnoreEmpty, the two empty keys form no group; the view still matches the other empty
  // record, 2.
  ASSERT_EQ(Flags(document_), "...");
  document_.ToggleDupDisplay();
  document_.SetFocus(0, 1);
  document_.SetOneDup(true);
  EXPECT_EQ(Flags(document_), "+.+");
}

// With every combination of the options, narrowing the view to the focused record's
// group shows exactly the grouped records whose key text is the focused one's.
TEST_F(ViewTest, OneRecordViewShowsTheRecordsOfTheSameKeyTextWhateverTheOptions) {
  // Rows built to collide only under some options: case, decomposed and missing accents, a soft
  // hyphen, an empty second column, swapped words and spacing.
  Open({{u"k", u"j"},
        {u"Novák", u"Jana"},
        {u"NOVÁK", u"Jana"},
        {u"Nova\u0301k", u"Jana"},
        {u"Novak", u"Jana"},
        {u"Nov\u00ADák", u"Jana"},
        {u"Novák", u""},
        {u"novák", u""},
        {u"Jana Novák", u"x"},
        {u"Novák  Jana", u"x"},
        {u"Praha 1", u"x"},
        {u"praha-1", u"x"},
        {u"Praha1", u"X"}});
  document_.AddKeyColumns({1, 2});
  // Five bits, one per option, give 32 combinations; OptionsChanged reruns the detection for each.
  for (int options = 0; options < 32; ++options) {
    SCOPED_TRACE(options);
    document_.Detection.IgnoreCase = (options & 1) != 0;
    document_.Detection.IgnoreEmpty = (options & 2) != 0;
    document_.Detection.IgnoreAccents = (options & 4) != 0;
    document_.Detection.IgnoreSpacing = (options & 8) != 0;
    document_.Detection.AnyWordOrder = (options & 16) != 0;
    document_.OptionsChanged();
    const std::vector<TRecordEntry> detected = document_.Records();
    std::vector<std::u16string> keys(detected.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // Keys are built with ignoreEmpty false, since the view ignores that option.
      BuildRecordKey(document_.Table(), document_.RowOfRecord(i), document_.KeyColumns(), false,
                     document_.Detection.IgnoreCase, keys[i], document_.Detection.Match());
    }
    for (std::size_t focused = 0; focused < detected.size(); ++focused) {
      if (!detected[focused].Grouped) continue;
      SCOPED_TRACE(focused);
      document_.SetFocus(focused, 1);
      document_.SetOneDup(true);
      for (std::size_t i = 0; i < detected.size(); ++i) {
        // A grouped record is shown exactly when its key text equals the focused one's; a record
        // out of every group keeps the visibility detection gave it.
        const bool shown = detected[i].Grouped ? keys[i] == keys[focused] : detected[i].Visible;
        EXPECT_EQ(document_.Records()[i].Visible, shown) << i;
      }
      document_.SetOneDup(false);
    }
  }
}

TEST_F(ViewTest, OneRecordViewWithoutAVisibleFocusedRecordShowsEverything) {
  OpenSample();
  // The view switches on, but the flags stay as detection set them and the list scrolls to record
  // 3.
  document_.SetFocus(3, 1);  // hidden: not in a group
  document_.SetOneDup(true);
  EXPECT_TRUE(document_.OneDup());
  EXPECT_EQ(Flags(document_), "oox.xx");
  EXPECT_EQ(host_.scrolledTo, std::vector<std::size_t>{3});
}

TEST_F(ViewTest, OneRecordSwitchWithoutKeyColumnsChangesNothingElse) {
  Open({{u"k"}, {u"a"}, {u"a"}});
  document_.SetFocus(0, 1);
  document_.SetOneDup(true);
  EXPECT_TRUE(document_.OneDup());
  EXPECT_EQ(Flags(document_), "++");
  // With no key columns, switching the view leaves no busy cursor behind.
  EXPECT_EQ(host_.cursorDepth, 0);
}

// ---- Deletion ----

struct ProgressCase {
  const char* name;
  std::size_t records;
  std::vector<std::size_t> checked;
  std::vector<std::u16string> texts;
};

// Printed by its name, in test lists and failure messages.
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class DeleteProgressTest : public ViewTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(DeleteProgressTest, ShowsEachNewPercentageOnce) {
  const ProgressCase& c = GetParam();
  Rows rows = {{u"n"}};
  for (std::size_t i = 0; i < c.records; ++i)
    rows.push_back({platform::FromUtf8(std::to_string(i))});
  Open(rows);
  for (std::size_t i : c.checked) document_.SetChecked(i, true);
  // Cleared after Open, so only the deletion's texts are counted.
  host_.progressSeen.clear();

  document_.DeleteCheckedRecords();

  EXPECT_EQ(host_.progressSeen, c.texts);
  EXPECT_EQ(document_.Records().size(), c.records - c.checked.size());
  EXPECT_EQ(document_.ProgressText(), u"");
  EXPECT_TRUE(host_.Balanced());
}

std::vector<std::size_t> Range(std::size_t n) {
  std::vector<std::size_t> all(n);
  for (std::size_t i = 0; i < n; ++i) all[i] = i;
  return all;
}

std::vector<std::u16string> EveryPercentage() {
  std::vector<std::u16string> texts;
  for (int p = 0; p <= 100; ++p) {
    texts.push_back(u"Mazání duplicit " + platform::FromUtf8(std::to_string(p)) + u"% ...");
  }
  return texts;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteProgressTest,
    ::testing::Values(ProgressCase{"eight_halves_to_even",
                                   8,
                                   Range(8),
                                   {u"Mazání duplicit 12% ...", u"Mazání duplicit 25% ...",
                                    u"Mazání duplicit 38% ...", u"Mazání duplicit 50% ...",
                                    u"Mazání duplicit 62% ...", u"Mazání duplicit 75% ...",
                                    u"Mazání duplicit 88% ...", u"Mazání duplicit 100% ..."}},
                      ProgressCase{"two_of_three",
                                   3,
                                   {0, 2},
                                   {u"Mazání duplicit 33% ...", u"Mazání duplicit 67% ..."}},
                      // 0.25 and 0.5 both give 0: one text per change of the figure.
                      ProgressCase{"four_hundred", 400, Range(400), EveryPercentage()},
                      ProgressCase{"nothing_checked", 3, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewTest, DeletingThreePairsLeavesNoDuplicates) {
  Open({{u"k"}, {u"a"}, {u"b"}, {u"c"}, {u"a"}, {u"b"}, {u"c"}, {u"d"}});
  document_.AddKeyColumns({1});
  host_.progressSeen.clear();
  document_.DeleteCheckedRecords();
  // Records 3, 4 and 5 go, the second of each pair, and the detection runs again after the
  // deletion, which gives the last text.
  EXPECT_EQ(host_.progressSeen,
            (std::vector<std::u16string>{u"Mazání duplicit 17% ...", u"Mazání duplicit 33% ...",
                                         u"Mazání duplicit 50% ...", u"Zjišťování duplicit ..."}));
  EXPECT_EQ(FirstValues(), (std::vector<std::u16string>{u"k", u"a", u"b", u"c", u"d"}));
  EXPECT_EQ(Flags(document_), "....");
  EXPECT_EQ(document_.CountText(), u"Záznamů: 4");
  EXPECT_EQ(document_.DupsText(), u"Duplicitních: 0");
  EXPECT_EQ(host_.selectionCleared, 1);
}

// A group whose every member is checked and on show would leave the list whole.
TEST_F(ViewTest, WholeGroupsToDeleteCountsGroupsLeftWithoutAMember) {
  OpenSample();
  EXPECT_EQ(document_.WholeGroupsToDelete().Count, 0u);
  // Record 5 was already checked, so group b, records 1 and 5, has no unchecked member left.
  document_.SetChecked(1, true);  // b, b: both checked
  TDupDocument::TWholeGroups whole = document_.WholeGroupsToDelete();
  EXPECT_EQ(whole.Count, 1u);
  EXPECT_EQ(whole.Example, 1u);
  EXPECT_EQ(document_.KeyValuesText(whole.Example), u"b");
  document_.SetChecked(0, true);  // a, A, a: all checked
  whole = document_.WholeGroupsToDelete();
  EXPECT_EQ(whole.Count, 2u);
  EXPECT_EQ(whole.Example, 0u);
  // A member out of view stays: the view of record 1's group leaves group a alone.
  document_.SetFocus(1, 1);
  document_.SetOneDup(true);
  EXPECT_EQ(document_.WholeGroupsToDelete().Count, 1u);
  // With the duplicate display off there are no groups to lose.
  document_.SetOneDup(false);
  document_.ToggleDupDisplay();
  document_.SetChecked(0, true);
  // With the display off, checked records lose no group even though record 0 is checked.
  EXPECT_EQ(document_.WholeGroupsToDelete().Count, 0u);
}

TEST_F(ViewTest, DeletingWithTheDisplayOffRemovesHandChecks) {
  Open({{u"k"}, {u"a"}, {u"b"}, {u"c"}});
  document_.SetChecked(0, true);
  document_.SetChecked(2, true);
  document_.DeleteCheckedRecords();
  EXPECT_EQ(FirstValues(), (std::vector<std::u16string>{u"k", u"b"}));
  EXPECT_EQ(Flags(document_), "+");
}

TEST_F(ViewTest, DeletingWithoutHeaderMayRemoveTheFirstRow) {
  // Set before Open, so the first CSV row becomes record 0 and can be deleted.
  document_.HasHeader = false;
  Open({{u"a"}, {u"b"}, {u"a"}});
  document_.SetChecked(0, true);
  document_.DeleteCheckedRecords();
  EXPECT_EQ(FirstValues(), (std::vector<std::u16string>{u"b", u"a"}));
}

TEST_F(ViewTest, DeletingInTheOneRecordViewKeepsHiddenChecksAndTheFocusedRecord) {
  OpenSample();
  document_.SetFocus(0, 1);
  document_.SetOneDup(true);
  ASSERT_EQ(Flags(document_), "o-x.x=");

  // Only the checked records on show go, A and the second a; the hidden checked b stays, and the
  // new detection counts 2 from the b pair.
  document_.DeleteCheckedRecords();

  EXPECT_EQ(FirstValues(), (std::vector<std::u16string>{u"k", u"a", u"b", u"c", u"b"}));
  EXPECT_TRUE(document_.OneDup());
  EXPECT_EQ(document_.FocusedRecord(), std::optional<std::size_t>(0));
  EXPECT_EQ(Flags(document_), "+-.=");
  EXPECT_EQ(document_.DupsText(), u"Duplicitních: 2");
  EXPECT_TRUE(host_.Balanced());
}

TEST_F(ViewTest, TheRememberedRecordMovesUpByTheRecordsRemovedBeforeIt) {
  OpenSample();
  // Record 0 becomes the checked one in place of 2, so deletion removes records 0 and 4, and
  // focused record 2 moves up to 1.
  document_.SetChecked(2, false);
  document_.SetChecked(0, true);
  document_.SetFocus(2, 1);
  document_.SetOneDup(true);
  ASSERT_EQ(Flags(document_), "x-o.x=");

  document_.DeleteCheckedRecords();

  EXPECT_EQ(FirstValues(), (std::vector<std::u16string>{u"k", u"b", u"A", u"c", u"b"}));
  EXPECT_EQ(document_.FocusedRecord(), std::optional<std::size_t>(1));
  EXPECT_TRUE(document_.OneDup());
  EXPECT_EQ(Flags(document_), "-+.=");
}

TEST_F(ViewTest, DeletingTheFocusedRecordSwitchesTheOneRecordViewOff) {
  OpenSample();
  document_.SetFocus(4, 1);  // checked, so it goes
  document_.SetOneDup(true);
  ASSERT_EQ(Flags(document_), "o-x.x=");

  document_.DeleteCheckedRecords();

  EXPECT_FALSE(document_.OneDup());
  EXPECT_EQ(FirstValues(), (std::vector<std::u16string>{u"k", u"a", u"b", u"c", u"b"}));
  // Deleting focused record 4 also deletes A and the second b; the view switches off and the focus
  // is cleared.
  EXPECT_EQ(Flags(document_), ".o.x");
  EXPECT_EQ(document_.FocusedRecord(), std::nullopt);
}

TEST_F(ViewTest, WithoutTheOneRecordViewTheFocusStaysWhereItWas) {
  OpenSample();
  document_.SetFocus(1, 1);
  document_.DeleteCheckedRecords();
  EXPECT_EQ(FirstValues(), (std::vector<std::u16string>{u"k", u"a", u"b", u"c"}));
  // The deleted records (A, the second a and the second b) all come after record 1, so the focus
  // stays at 1.
  EXPECT_EQ(document_.FocusedRecord(), std::optional<std::size_t>(1));
  EXPECT_EQ(Flags(document_), "...");

  document_.SetFocus(2, 1);
  document_.ToggleDupDisplay();
  document_.SetChecked(1, true);
  document_.SetChecked(2, true);
  document_.DeleteCheckedRecords();
  // Now the focused record itself is deleted, so the focus is cleared.
  EXPECT_EQ(document_.FocusedRecord(), std::nullopt);
}

TEST_F(ViewTest, AnInterruptedDeletionStillLeavesAConsistentView) {
  Open({{u"k"}, {u"a"}, {u"b"}, {u"c"}, {u"d"}});
  for (std::size_t i = 0; i < 4; ++i) document_.SetChecked(i, true);
  int calls = 0;
  // The third pause throws. What is left is a and b, so c and d, the last records, were removed
  // first.
  host_.onProcessMessages = [&calls] {
    if (++calls == 3) throw std::runtime_error("stop");
  };
  EXPECT_THROW(document_.DeleteCheckedRecords(), std::runtime_error);
  host_.onProcessMessages = nullptr;
  // The two records the walk had passed are gone; the view matches the table.
  EXPECT_EQ(FirstValues(), (std::vector<std::u16string>{u"k", u"a", u"b"}));
  EXPECT_EQ(Flags(document_), "++");
  EXPECT_EQ(document_.CountText(), u"Záznamů: 2");
  EXPECT_EQ(document_.ProgressText(), u"");
  EXPECT_TRUE(host_.Balanced());
}

}  // namespace
}  // namespace zd

namespace zd {
namespace {

// Whatever interrupts an operation at its pause for pending messages, the cursor and the
// repainting come back and the progress text is cleared.
TEST(Interruption, RestoresCursorRepaintAndProgress) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::vector<
      std::pair<const char*, std::function<void(TDupDocument&, const std::u16string&)>>>
      operations = {
          {"open", [](TDupDocument& d, const std::u16string& path) { d.OpenFile(path); }},
          {"detection", [](TDupDocument& d, const std::u16string&) { d.AddKeyColumns({1}); }},
          {"deletion",
           [](TDupDocument& d, const std::u16string&) {
             d.SetChecked(0, true);
             d.DeleteCheckedRecords();
           }},
      };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    test::FakeHost host;
    TDupDocument document(host);
    host.document = &document;
    // Two equal rows give detection a group and deletion a checked record, so every operation
    // reaches a pause.
    const std::u16string path = test::WriteCsv(dir, "i.csv", {{u"k"}, {u"a"}, {u"a"}});
    document.OpenFile(path);
    // Set after the first OpenFile, so only the operation under test is interrupted, at its first
    // pause.
    host.onProcessMessages = [] { throw std::runtime_error("interrupted"); };
    EXPECT_THROW(operation(document, path), std::runtime_error);
    EXPECT_TRUE(host.Balanced());
    EXPECT_EQ(document.ProgressText(), u"");
  }
}

}  // namespace
}  // namespace zd
