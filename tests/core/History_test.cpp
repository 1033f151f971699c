// Undo and redo of deletions, the unsaved state and the texts about them.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>
#include <stdexcept>

#include "FakeHost.h"
#include "core/Command.h"
#include "core/DocumentText.h"
#include "core/ErrorTexts.h"
#include "platform/settings.h"

namespace zd {
namespace {

using test::Flags;
using Rows = std::vector<std::vector<std::u16string>>;

const Rows& kSample = test::kTwoGroupsSample;

// Everything undo promises to bring back.
struct TState {
  Rows table;
  std::string flags;
  std::optional<std::size_t> focused;
  bool oneDup;
  std::u16string countText, dupsText;
  std::size_t groups;

  static TState Of(const TDupDocument& d) {
    return {d.Table().ToVectors(), Flags(d),     d.FocusedRecord(), d.OneDup(),
            d.CountText(),         d.DupsText(), d.GroupCount()};
  }
  bool operator==(const TState&) const = default;
};

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.document = &document_;
    document_.OpenFile(test::WriteCsv(dir_, "h.csv", kSample));
    ASSERT_TRUE(host_.messages.empty());
    document_.AddKeyColumns({1});
    ASSERT_EQ(Flags(document_), "oox.xxx");
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  test::TempDir dir_;
  test::FakeHost host_;
  TDupDocument document_{host_};
};

TEST_F(HistoryTest, UndoAndRedoRestoreRowsMarksAndViewExactlyOverSeveralLevels) {
  // The user unchecks the second "b" by hand and looks at record 1: undo must bring back
  // these marks, not the ones a new detection would set.
  document_.SetChecked(5, false);
  document_.SetFocus(1, 2);
  const TState original = TState::Of(document_);
  ASSERT_EQ(original.flags, "oox.xox");

  document_.DeleteCheckedRecords();  // "A", the second "a" and the last "b"
  EXPECT_EQ(document_.ResultText(), u"Odstraněny 3 záznamy.");
  EXPECT_EQ(document_.UndoText(), u"Zpět: odstranění 3 záznamů");
  const TState afterFirst = TState::Of(document_);
  ASSERT_EQ(afterFirst.table.size(), 5u);
  ASSERT_EQ(afterFirst.flags, ".o.x");

  // A second deletion, with the one-record view on the "b" group and the first "b"
  // checked by hand as well.
  document_.SetOneDup(true);
  document_.SetChecked(1, true);
  const TState beforeSecond = TState::Of(document_);
  document_.DeleteCheckedRecords();  // both "b" left
  EXPECT_EQ(document_.UndoText(), u"Zpět: odstranění 2 záznamů");
  const TState afterSecond = TState::Of(document_);
  ASSERT_EQ(afterSecond.table.size(), 3u);

  document_.Undo();
  EXPECT_EQ(TState::Of(document_), beforeSecond);  // the one-record view included
  EXPECT_EQ(document_.ResultText(), u"Obnoveny 2 záznamy.");
  EXPECT_EQ(document_.RedoText(), u"Znovu: odstranění 2 záznamů");

  document_.Undo();
  EXPECT_EQ(TState::Of(document_), original);
  // Below the deletions: the key column that made the marks.
  EXPECT_EQ(document_.UndoText(), u"Zpět: změna voleb porovnání");

  document_.Redo();
  EXPECT_EQ(TState::Of(document_), afterFirst);
  document_.Redo();
  EXPECT_EQ(TState::Of(document_), afterSecond);
  EXPECT_FALSE(document_.CanRedo());
  EXPECT_TRUE(host_.Balanced());
}

TEST_F(HistoryTest, AfterUndoTheRerunOnKeptGroupsMatchesAFreshDetection) {
  document_.DeleteCheckedRecords();
  document_.Undo();
  // Another deletion now reruns detection on the groups kept through undo; a document
  // that never deleted anything must come to the same marks.
  document_.SetChecked(0, true);
  document_.SetChecked(2, false);
  document_.DeleteCheckedRecords();

  test::FakeHost freshHost;
  TDupDocument fresh(freshHost);
  fresh.OpenFile(test::WriteCsv(dir_, "h.csv", kSample));
  fresh.AddKeyColumns({1});
  fresh.SetChecked(0, true);
  fresh.SetChecked(2, false);
  fresh.DeleteCheckedRecords();
  EXPECT_EQ(document_.Table().ToVectors(), fresh.Table().ToVectors());
  EXPECT_EQ(Flags(document_), Flags(fresh));
  EXPECT_EQ(document_.GroupCount(), fresh.GroupCount());
}

// A change of the marks between deletions is a step of its own: undo goes back through
// it to the marks the deletion was made on.
TEST_F(HistoryTest, UndoStepsBackThroughKeyColumnAndHeaderChanges) {
  document_.SetChecked(5, false);  // by hand
  const TState original = TState::Of(document_);
  document_.DeleteCheckedRecords();
  const TState deleted = TState::Of(document_);
  document_.RemoveKeyColumn(0);  // the display goes off
  EXPECT_EQ(Flags(document_), "++++");
  EXPECT_EQ(document_.UndoText(), u"Zpět: změna voleb porovnání");
  EXPECT_TRUE(document_.Modified());
  document_.Undo();
  EXPECT_EQ(TState::Of(document_), deleted);
  EXPECT_EQ(document_.KeyColumns().size(), 1u);
  document_.Undo();
  EXPECT_EQ(TState::Of(document_), original);

  // The header option too: the first row goes back to naming the columns.
  document_.HasHeader = false;
  document_.HeaderChanged();
  EXPECT_EQ(document_.Records().size(), 8u);
  document_.SetChecked(0, true);
  document_.DeleteCheckedRecords();
  document_.HasHeader = true;
  document_.HeaderChanged();
  document_.Undo();
  EXPECT_FALSE(document_.HasHeader);
  EXPECT_EQ(document_.Records().size(), 7u);
  document_.Undo();
  EXPECT_EQ(document_.Table().ToVectors(), kSample);
  EXPECT_EQ(document_.Records().size(), 8u);
  document_.Undo();
  EXPECT_TRUE(document_.HasHeader);
  EXPECT_EQ(TState::Of(document_), original);
}

// Marks set by hand are work: replacing them says so, and one undo brings them back.
TEST_F(HistoryTest, HandSetMarksReplacedAreToldAndComeBack) {
  document_.SetChecked(5, false);
  document_.SetChecked(3, true);
  document_.SetFocus(2, 1);
  const TState handSet = TState::Of(document_);
  const TDetectionOptions options = document_.Detection;

  document_.ToggleDupDisplay();
  EXPECT_EQ(document_.ResultText(), u"Ruční označení 2 záznamů bylo nahrazeno; Ctrl+Z je vrátí.");
  document_.ClearResultText();  // as the window does before each command
  document_.ToggleDupDisplay();
  EXPECT_EQ(Flags(document_), "oox.xxx");  // detection's own marks
  EXPECT_EQ(document_.ResultText(), u"");  // none by hand any more
  document_.Undo();
  document_.Undo();
  EXPECT_EQ(TState::Of(document_), handSet);
  EXPECT_FALSE(document_.Modified());

  // An option changed and changed back is two steps; the hand-set marks survive both.
  document_.Detection.IgnoreCase = !options.IgnoreCase;
  document_.OptionsChanged();
  EXPECT_EQ(document_.ResultText(), u"Ruční označení 2 záznamů bylo nahrazeno; Ctrl+Z je vrátí.");
  document_.Undo();
  EXPECT_EQ(document_.Detection, options);
  EXPECT_EQ(TState::Of(document_), handSet);
  document_.Redo();
  EXPECT_EQ(document_.Detection.IgnoreCase, !options.IgnoreCase);
  EXPECT_EQ(document_.RedoText(), u"Znovu");

  // One hand-set mark, in its own Czech form; "Ponechat:" replaces marks too.
  document_.Undo();
  document_.SetChecked(5, true);
  document_.SetChecked(3, false);
  document_.SetChecked(4, false);
  document_.Detection.Keep = TKeep::Last;
  document_.KeepChanged();
  EXPECT_EQ(document_.ResultText(), u"Ruční označení 1 záznamu bylo nahrazeno; Ctrl+Z je vrátí.");
  // Nothing that replaces no mark is a step.
  const std::u16string undoText = document_.UndoText();
  document_.OptionsChanged();
  EXPECT_EQ(document_.UndoText(), undoText);
  EXPECT_FALSE(document_.Modified());
}

TEST_F(HistoryTest, ReadingTheFileAgainIsAStepWhileNothingWasDeleted) {
  document_.SetChecked(5, false);  // by hand
  document_.SetFocus(2, 1);
  const TState handSet = TState::Of(document_);
  const TDetectionOptions options = document_.Detection;

  // Another separator reads the file as one column: the key column and the marks go.
  document_.Separator = u",";
  document_.Reopen();
  EXPECT_EQ(document_.Table().RowLength(0), 1u);
  EXPECT_TRUE(document_.Detection.KeyColumns.empty());
  EXPECT_EQ(document_.ResultText(), u"Ruční označení 1 záznamu bylo nahrazeno; Ctrl+Z je vrátí.");
  EXPECT_EQ(document_.UndoText(), u"Zpět: změna voleb porovnání");
  EXPECT_FALSE(document_.Modified());

  document_.Undo();
  EXPECT_EQ(document_.Separator, u";");
  EXPECT_EQ(document_.Detection, options);
  EXPECT_EQ(TState::Of(document_), handSet);
  document_.Redo();
  EXPECT_EQ(document_.Separator, u",");
  EXPECT_EQ(document_.Table().RowLength(0), 1u);
  document_.Undo();
  EXPECT_EQ(TState::Of(document_), handSet);

  // Steps before the reread still undo in order.
  document_.ToggleDupDisplay();
  document_.Separator = u",";
  document_.Reopen();
  document_.Undo();
  document_.Undo();
  EXPECT_EQ(TState::Of(document_), handSet);

  // Deletions belong to the table read before: rereading forgets them with it.
  document_.DeleteCheckedRecords();
  document_.Separator = u",";
  document_.Reopen();
  EXPECT_FALSE(document_.CanUndo());
}

TEST_F(HistoryTest, ReviewActionsAreStepsOfTheirOwnName) {
  std::size_t checked = 0;
  while (!document_.Records()[checked].Checked) ++checked;
  const TState detected = TState::Of(document_);

  document_.KeepOnlyRecord(checked);
  EXPECT_FALSE(document_.Records()[checked].Checked);
  const TState kept = TState::Of(document_);
  EXPECT_EQ(document_.UndoText(), u"Zpět: ponechání záznamu");
  document_.UncheckGroup(checked);
  EXPECT_EQ(document_.UndoText(), u"Zpět: toto nejsou zdvojky");
  const std::u16string undone = document_.UndoText();
  document_.UncheckGroup(checked);  // nothing left to uncheck: no step
  EXPECT_EQ(document_.UndoText(), undone);

  document_.Undo();
  EXPECT_EQ(TState::Of(document_), kept);
  EXPECT_EQ(document_.RedoText(), u"Znovu: toto nejsou zdvojky");
  document_.Undo();
  EXPECT_EQ(TState::Of(document_), detected);
  document_.Redo();
  EXPECT_EQ(TState::Of(document_), kept);
  EXPECT_FALSE(document_.Modified());
}

TEST_F(HistoryTest, ModifiedFollowsTheSavedStateAndOpeningForgetsTheHistory) {
  EXPECT_FALSE(document_.Modified());
  document_.DeleteCheckedRecords();
  EXPECT_TRUE(document_.Modified());
  document_.Undo();
  EXPECT_FALSE(document_.Modified());  // the table equals the file again
  document_.Redo();
  EXPECT_TRUE(document_.Modified());
  document_.MarkSaved();
  EXPECT_FALSE(document_.Modified());
  document_.Undo();
  EXPECT_TRUE(document_.Modified());
  // A new deletion from here can never lead back to the saved table.
  document_.DeleteCheckedRecords();
  document_.Undo();
  EXPECT_TRUE(document_.Modified());
  document_.Redo();
  EXPECT_TRUE(document_.Modified());

  // Deleting nothing changes nothing.
  document_.OpenFile(test::WriteCsv(dir_, "h.csv", kSample));
  EXPECT_FALSE(document_.CanUndo());
  EXPECT_FALSE(document_.CanRedo());
  EXPECT_FALSE(document_.Modified());
  document_.DeleteCheckedRecords();
  EXPECT_FALSE(document_.CanUndo());
  EXPECT_FALSE(document_.Modified());
}

TEST_F(HistoryTest, DeletedRowsListsWhatIsRemovedAndNotUndone) {
  document_.DeleteCheckedRecords();  // "A", the second "a", the second and third "b"
  document_.ToggleDupDisplay();      // every record shown, none checked
  document_.SetChecked(0, true);
  document_.DeleteCheckedRecords();  // the first "a"
  auto valuesOf = [&](const TStringTable::TRemovedRows& rows) {
    std::vector<std::u16string> values;
    for (std::size_t i = 0; i < rows.Count(); ++i)
      values.push_back(std::u16string(document_.Table().RemovedValue(rows, i, 1)));
    return values;
  };
  auto deleted = document_.DeletedRows();
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_EQ(valuesOf(*deleted[0]), (std::vector<std::u16string>{u"2", u"4", u"5", u"6"}));
  EXPECT_EQ(deleted[0]->Places(), (std::vector<std::size_t>{3, 5, 6, 7}));
  EXPECT_EQ(valuesOf(*deleted[1]), (std::vector<std::u16string>{u"0"}));

  document_.Undo();
  deleted = document_.DeletedRows();
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(valuesOf(*deleted[0]), (std::vector<std::u16string>{u"2", u"4", u"5", u"6"}));
  document_.Undo();  // the display switched off
  document_.Undo();
  EXPECT_TRUE(document_.DeletedRows().empty());
}

TEST(HistoryTextTest, CzechFormsOfCountedRecords) {
  platform::ScopedSettings czech("cs_CZ.UTF-8");
  const struct {
    std::size_t count;
    const char16_t* removed;
    const char16_t* name;
  } cases[] = {
      {1, u"Odstraněn 1 záznam.", u"odstranění 1 záznamu"},
      {3, u"Odstraněny 3 záznamy.", u"odstranění 3 záznamů"},
      {5, u"Odstraněno 5 záznamů.", u"odstranění 5 záznamů"},
      {1234567, u"Odstraněno 1\u00A0234\u00A0567 záznamů.",
       u"odstranění 1\u00A0234\u00A0567 záznamů"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(RemovedRecordsText(c.count), c.removed);
    EXPECT_EQ(DeletionName(c.count), c.name);
  }
  EXPECT_EQ(RestoredRecordsText(2), u"Obnoveny 2 záznamy.");
}

// Whatever stops a command reaches the user as one message, whichever front end runs it.
TEST(ErrorTextTest, CommandFailuresAreWordedOnce) {
  const struct {
    const char* name;
    std::function<void()> command;
    const char16_t* message;  // empty: the command succeeds
  } cases[] = {
      {"done", [] {}, u""},
      {"memory", [] { throw std::bad_alloc(); }, u"Nedostatek paměti."},
      {"table_too_large", [] { throw ETableTooLarge(); },
       u"Operaci se nepodařilo dokončit.\r\n\r\nTabulka je příliš velká: text jejích hodnot "
       u"nesmí přesáhnout 4 GB a hodnot nesmí být víc než 4 miliardy."},
      {"failure_with_detail",
       [] {
         throw platform::EFailure({u"Nedostatek paměti.", u"4096 bajtů"});
       },
       u"Operaci se nepodařilo dokončit.\r\n\r\nNedostatek paměti.\r\n4096 bajtů"},
      {"library", [] { throw std::runtime_error("Disk odpojen"); },
       u"Operaci se nepodařilo dokončit.\r\n\r\nDisk odpojen"},
      {"foreign", [] { throw 42; }, u"Operaci se nepodařilo dokončit."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::TResult done = RunCommand(c.command);
    EXPECT_EQ(done.Ok(), std::u16string_view(c.message).empty());
    if (!done) {
      EXPECT_EQ(CommandFailedMessage(done.Failure()), c.message);
    }
  }
  EXPECT_EQ(SaveFailedMessage(u"/x/y.csv", platform::WriteFailure(EACCES)),
            u"Soubor se nepodařilo uložit!\r\n\r\n/x/y.csv\r\n\r\n"
            u"Do souboru nebo složky nemáte právo zapisovat.");
  EXPECT_EQ(SaveFailedMessage(u"/x/y.csv", platform::WriteFailure(0)),
            u"Soubor se nepodařilo uložit!\r\n\r\n/x/y.csv");
}

}  // namespace
}  // namespace zd
