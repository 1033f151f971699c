#include <gtest/gtest.h>

#include <algorithm>

#include "FakeHost.h"
#include "core/RemovedRecords.h"
#include "dbf/DbfImport.h"
#include "dbf/dbf_builder.h"
#include "platform/settings.h"
#include "platform/utf.h"
#include "text/TextImport.h"
#include "workbook/ExcelImport.h"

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

// Deletions, an undo and a redo, and a deletion after an undo that takes a row from
// between earlier ones: the removed records are those of the deletions in force, in file
// order, in every format they are saved in (a DBF source's copied as they are).
TEST_F(KeepAndRemovedTest, RemovedRecordsFollowUndoAndRedo) {
  const std::vector<std::string> names = {"A", "B", "C", "D", "E", "F", "G", "H"};
  std::vector<std::vector<std::u16string>> rows = {{u"JMENO"}};
  dbf::testing::TableBuilder dbf({{"JMENO", 'C', 4}});
  for (const std::string& name : names) {
    rows.push_back({platform::FromUtf8(name)});
    dbf.Record({name});
  }
  const std::u16string sources[] = {test::WriteCsv(dir_, "t.csv", rows),
                                    test::TempDir::U16(dir_.Write("t.dbf", dbf.Bytes()))};
  for (const std::u16string& source : sources) {
    SCOPED_TRACE(platform::ToUtf8(source));
    test::FakeHost host;
    TDupDocument document{host};
    host.document = &document;
    auto remove = [&](std::initializer_list<std::u16string_view> gone) {
      for (std::size_t r = 0; r < document.Records().size(); ++r) {
        const std::u16string name = document.Table().Value(r + 1, 0);
        document.SetChecked(r, std::find(gone.begin(), gone.end(), name) != gone.end());
      }
      document.DeleteCheckedRecords();
    };
    ASSERT_TRUE(document.OpenFile(source));
    remove({u"B", u"E"});
    document.Undo();
    document.Redo();
    remove({u"A", u"G"});
    document.Undo();
    remove({u"D", u"H"});
    ASSERT_EQ(document.RemovedCount(), 4u);
    EXPECT_EQ(document.RemovedSaveText(), u"\"JMENO\"\r\n\"B\"\r\n\"D\"\r\n\"E\"\r\n\"H\"\r\n");
    const std::vector<std::vector<std::u16string>> expected = {
        {u"JMENO"}, {u"B"}, {u"D"}, {u"E"}, {u"H"}};
    const std::u16string text = test::TempDir::U16(dir_.File("odstraněné.csv"));
    ASSERT_TRUE(document.SaveRemovedAs(text, TSaveFormat::kCsv).Ok());
    TStringTable back;
    ASSERT_TRUE(ImportTextTable(text, back, false, u"\"", u";").Ok());
    EXPECT_EQ(back.ToVectors(), expected);
    for (const auto& [name, format] : {std::pair{"odstraněné.xlsx", TSaveFormat::kXlsx},
                                       std::pair{"odstraněné.ods", TSaveFormat::kOds}}) {
      const std::u16string book = test::TempDir::U16(dir_.File(name));
      ASSERT_TRUE(document.SaveRemovedAs(book, format).Ok()) << name;
      ASSERT_TRUE(ImportExcelTable(book, back, 1).Ok()) << name;
      EXPECT_EQ(back.ToVectors(), expected) << name;
    }
    if (document.FromDbf()) {
      const std::u16string copy = test::TempDir::U16(dir_.File("odstraněné.dbf"));
      ASSERT_TRUE(document.SaveRemovedAs(copy, TSaveFormat::kDbf).Ok());
      ASSERT_TRUE(ImportDbfTable(copy, back, platform::TReadEncoding::kAsFound).Ok());
      EXPECT_EQ(back.ToVectors(), expected);
    }
  }
}

// Rows removed in several batches each find their place in the file, also when a later
// batch takes rows from between earlier ones; a batch put back is forgotten.
TEST(RemovedRecords, FindsEachRowsPlaceInTheFile) {
  TStringTable table;
  for (int r = 0; r < 10; ++r) {
    table.AppendRow();
    table.Append(std::size_t(r), platform::FromUtf8(std::to_string(r)));
  }
  std::vector<TStringTable::TRemovedRows> taken;
  taken.reserve(3);
  auto fileOrder = [&](bool header = false) {
    std::vector<const TStringTable::TRemovedRows*> batches;
    for (const TStringTable::TRemovedRows& batch : taken) batches.push_back(&batch);
    const TRemovedRecords removed(table, batches, header);
    std::string text;
    for (std::size_t row = 0; row < removed.RowCount(); ++row) {
      text += std::string(removed.Utf8(row, 0));
      if (row >= (header ? 1u : 0u)) text += "@" + std::to_string(removed.FileRow(row - header));
      text += " ";
    }
    return text;
  };
  taken.push_back(table.TakeRows({2, 5}));        // file rows 2 and 5
  taken.push_back(table.TakeRows({0, 2, 4, 7}));  // now 0 1 3 4 6 7 8 9: file rows 0 3 6 9
  EXPECT_EQ(fileOrder(), "0@0 2@2 3@3 5@5 6@6 9@9 ");
  taken.push_back(table.TakeRows({0, 2}));  // now 1 4 7 8: file rows 1 7
  EXPECT_EQ(fileOrder(), "0@0 1@1 2@2 3@3 5@5 6@6 7@7 9@9 ");
  ASSERT_TRUE(table.PutBackRows(taken.back()));
  taken.pop_back();
  EXPECT_EQ(fileOrder(), "0@0 2@2 3@3 5@5 6@6 9@9 ");
  // The table's first row comes first as the header.
  EXPECT_EQ(fileOrder(true), "1 0@0 2@2 3@3 5@5 6@6 9@9 ");
}

}  // namespace
}  // namespace zd
