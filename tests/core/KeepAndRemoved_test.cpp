#include <gtest/gtest.h>

#include "FakeHost.h"
#include "core/RemovedRecords.h"
#include "platform/settings.h"

namespace zd {
namespace {

using test::Flags;

class KeepAndRemovedTest : public ::testing::Test {
 protected:
  void Open(const std::vector<std::vector<std::u16string>>& rows) {
    host_.document = &document_;
    document_.OpenFile(test::WriteCsv(dir_, "t.csv", rows));
    ASSERT_TRUE(host_.messages.empty());
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  test::TempDir dir_;
  test::FakeHost host_;
  TDupDocument document_{host_};
};

// Three groups; in the last, a precomposed and a decomposed Ján collate equal but are
// written otherwise, so each run keeps a member of its own.
const std::vector<std::vector<std::u16string>> kPeople = {
    {u"jméno", u"telefon", u"pozn"},
    {u"Jan", u"", u""},
    {u"Eva", u"1", u""},
    {u"Jan", u"2", u"x"},
    {u"Jan", u"3", u""},
    {u"Eva", u"", u""},
    {u"J\u00E1n", u"", u""},
    {u"Ja\u0301n", u"4", u""},
    {u"Ja\u0301n", u"", u""},
};

TEST_F(KeepAndRemovedTest, KeepRuleChangesOnlyTheCheckMarks) {
  Open(kPeople);
  document_.AddKeyColumns({1});
  EXPECT_EQ(Flags(document_), "ooxxxoox");
  EXPECT_EQ(document_.GroupNumbers(), (std::vector<std::uint32_t>{1, 2, 1, 1, 2, 3, 3, 3}));
  EXPECT_EQ(document_.GroupSizes(), (std::vector<std::uint32_t>{3, 2, 3}));

  // The one-record view stays as it is while the marks change.
  document_.SetFocus(0, 1);
  document_.SetOneDup(true);
  const std::string view = Flags(document_);
  ASSERT_EQ(view, "o-xx=--=");
  const struct {
    TKeep keep;
    const char* flags;
  } cases[] = {
      {TKeep::Last, "x=xo--=-"},
      {TKeep::Complete, "x-ox=--="},
      {TKeep::First, "o-xx=--="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.keep));
    document_.Detection.Keep = c.keep;
    document_.KeepChanged();
    EXPECT_EQ(Flags(document_), c.flags);
    EXPECT_TRUE(host_.Balanced());
  }
  document_.SetOneDup(false);
  document_.Detection.Keep = TKeep::Complete;
  document_.KeepChanged();
  EXPECT_EQ(Flags(document_), "xooxxoox");
}

TEST_F(KeepAndRemovedTest, RemovedRecordsAreSavedInFileOrder) {
  Open(kPeople);
  document_.SetChecked(4, true);  // Eva, by hand with the display off
  document_.DeleteCheckedRecords();
  document_.AddKeyColumns({1});  // Jan ×3 and Ján ×2 are left
  document_.Detection.Keep = TKeep::Complete;
  document_.KeepChanged();
  ASSERT_EQ(Flags(document_), "x.oxoox");
  document_.DeleteCheckedRecords();
  ASSERT_EQ(document_.Removed().Count(), 4u);
  ASSERT_EQ(document_.Removed().Batches(), 2u);

  EXPECT_EQ(document_.RemovedSaveText(),
            u"\"jméno\";\"telefon\";\"pozn\"\r\n"
            u"\"Jan\";\"\";\"\"\r\n"
            u"\"Jan\";\"3\";\"\"\r\n"
            u"\"Eva\";\"\";\"\"\r\n"
            u"\"Ja\u0301n\";\"\";\"\"\r\n");

  // No header row without the header option; and, as saving, the quote and separator
  // of the window.
  document_.HasHeader = false;
  document_.HeaderChanged();
  document_.Quote = u"'";
  document_.Separator = u",";
  EXPECT_EQ(document_.RemovedSaveText(),
            u"'Jan','',''\r\n'Jan','3',''\r\n'Eva','',''\r\n'Ja\u0301n','',''\r\n");

  const std::u16string file = test::TempDir::U16(dir_.File("removed.csv"));
  document_.Utf8 = true;
  ASSERT_TRUE(document_.SaveRemovedToFile(file));
  EXPECT_EQ(test::ReadBytes(dir_.File("removed.csv")),
            "\xEF\xBB\xBF" + platform::ToUtf8(document_.RemovedSaveText()));

  document_.Quote = u"\"";
  document_.Separator = u";";
  document_.Reopen();  // a file opened again has nothing removed
  EXPECT_EQ(document_.Removed().Count(), 0u);
  EXPECT_EQ(document_.RemovedSaveText(), u"");
}

// Rows removed in several batches each find their place in the file, also when a later
// batch takes rows from between earlier ones; a dropped batch is forgotten.
TEST(RemovedRecords, FindsEachRowsPlaceInTheFile) {
  TStringTable table;
  for (int r = 0; r < 10; ++r) {
    table.AppendRow();
    table.Append(std::size_t(r), platform::FromUtf8(std::to_string(r)));
  }
  TRemovedRecords removed;
  auto take = [&](std::vector<std::size_t> rows) {
    std::vector<bool> remove(table.RowCount(), false);
    for (std::size_t r : rows) remove[r] = true;
    removed.Take(table, remove);
    table.EraseRows(remove);
  };
  auto fileOrder = [&] {
    std::string text;
    for (std::size_t i : removed.FileOrder()) {
      text += std::string(removed.Utf8(i, 0)) + "@" + std::to_string(removed.FileRow(i)) + " ";
    }
    return text;
  };
  take({2, 5});        // file rows 2 and 5
  take({0, 2, 4, 7});  // now 0 1 3 4 6 7 8 9: file rows 0 3 6 9
  EXPECT_EQ(fileOrder(), "0@0 2@2 3@3 5@5 6@6 9@9 ");
  take({0, 2});  // now 1 4 7 8: file rows 1 7
  EXPECT_EQ(fileOrder(), "0@0 1@1 2@2 3@3 5@5 6@6 7@7 9@9 ");
  removed.DropBatch();
  EXPECT_EQ(fileOrder(), "0@0 2@2 3@3 5@5 6@6 9@9 ");
  EXPECT_EQ(removed.Batches(), 2u);
}

}  // namespace
}  // namespace zd
