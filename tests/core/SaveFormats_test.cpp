// Saving in the source's own format: the document's side (which records a DBF copy takes
// after deletions and their undo, the sheet name, what is refused, the suggested name).

#include <gtest/gtest.h>

#include <filesystem>

#include "FakeHost.h"
#include "dbf/DbfImport.h"
#include "platform/settings.h"
#include "platform/utf.h"
#include "workbook/ExcelImport.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

class SaveFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.document = &document_; }

  // The table a saved file reads back as.
  TStringTable Read(const fs::path& path) {
    TStringTable table;
    const std::u16string name = platform::FromPath(path);
    const platform::TResult read =
        path.extension() == ".dbf" ? ImportDbfTable(name, table, platform::TReadEncoding::kAsFound)
                                   : ImportExcelTable(name, table, 1);
    EXPECT_TRUE(read.Ok()) << platform::ToUtf8(read.Failure().Text());
    return table;
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  test::TempDir dir_;
  test::FakeHost host_;
  TDupDocument document_{host_};
};

// A DBF table with a record the source itself marks deleted, read, cut down by two
// deletions of which the first is undone: the copy holds the table's records.
TEST_F(SaveFormatsTest, DbfCopyFollowsDeletionsAndUndo) {
  const fs::path data = fs::path(ZDVOJKY_TESTS_DIR) / "dbf" / "data";
  fs::copy_file(data / "db3_people.dbf", dir_.File("lidé.dbf"));
  fs::copy_file(data / "db3_people.dbt", dir_.File("lidé.dbt"));
  // Four more live records, copies of the first.
  std::string bytes = dir_.Read(dir_.File("lidé.dbf"));
  const std::size_t header =
      static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  const std::size_t length =
      static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
  const std::string first = bytes.substr(header, length);
  bytes.resize(header + 3 * length);
  for (int i = 0; i < 4; ++i) bytes += first;
  bytes += '\x1A';
  bytes[4] = 7;
  dir_.Write("lidé.dbf", bytes);

  ASSERT_TRUE(document_.OpenFile(platform::FromPath(dir_.File("lidé.dbf"))));
  ASSERT_TRUE(document_.FromDbf());
  EXPECT_EQ(document_.SourceSaveFormat(), TSaveFormat::kDbf);
  ASSERT_EQ(document_.Records().size(), 6u);
  document_.AddKeyColumns({1});  // the copies of the first are duplicates
  document_.DeleteCheckedRecords();
  ASSERT_EQ(document_.Records().size(), 2u);
  document_.Undo();
  document_.ToggleDupDisplay();   // all records on show
  document_.SetChecked(1, true);  // "Anna", the last of the original records
  for (std::size_t r = 2; r < document_.Records().size(); ++r) document_.SetChecked(r, false);
  document_.DeleteCheckedRecords();

  const fs::path out = dir_.File("lidé (bez zdvojek).dbf");
  std::u16string note;
  ASSERT_TRUE(document_.SaveAs(platform::FromPath(out), TSaveFormat::kDbf, &note).Ok());
  EXPECT_EQ(Read(out), document_.Table());
  EXPECT_TRUE(note.empty());
  // The removed one alone; and every record, the removed one marked.
  const fs::path removed = dir_.File("odstraněné.dbf");
  ASSERT_TRUE(document_.SaveRemovedAs(platform::FromPath(removed), TSaveFormat::kDbf).Ok());
  const TStringTable gone = Read(removed);
  ASSERT_EQ(gone.RowCount(), 2u);
  EXPECT_EQ(gone.Value(1, 0), u"Anna");
  const fs::path flagged = dir_.File("označené.dbf");
  ASSERT_TRUE(document_.SaveAs(platform::FromPath(flagged), TSaveFormat::kDbfFlagged).Ok());
  EXPECT_EQ(Read(flagged), document_.Table());
  EXPECT_EQ(dir_.Read(flagged).size(), bytes.size());

  // The source changed since it was read: its record numbers may no longer hold.
  dir_.Write("lidé.dbf", bytes + "x");
  EXPECT_FALSE(document_.SaveAs(platform::FromPath(out), TSaveFormat::kDbf).Ok());
}

TEST_F(SaveFormatsTest, WorkbookSaveKeepsTheSheetNameAndRefusesDbf) {
  const std::u16string csv = test::WriteCsv(
      dir_, "seznam.csv",
      {{u"jméno", u"PSČ", u"částka"}, {u"Jan", u"110 00", u"123,5"}, {u"Eva", u"0012", u"-7"}});
  ASSERT_TRUE(document_.OpenFile(csv));
  EXPECT_EQ(document_.SourceSaveFormat(), TSaveFormat::kCsv);
  EXPECT_EQ(document_.SuggestedSaveAsName(),
            platform::FromPath(dir_.File("seznam")) + u" (bez zdvojek)");
  const platform::TResult refused =
      document_.SaveAs(platform::FromPath(dir_.File("x.dbf")), TSaveFormat::kDbf);
  ASSERT_FALSE(refused.Ok());
  EXPECT_NE(refused.Failure().Reason.find(u"jen tabulku otevřenou ze souboru DBF"),
            std::u16string::npos);
  EXPECT_FALSE(fs::exists(dir_.File("x.dbf")));

  const fs::path xlsx = dir_.File("seznam (bez zdvojek).xlsx");
  ASSERT_TRUE(document_.SaveAs(platform::FromPath(xlsx), TSaveFormat::kXlsx).Ok());
  EXPECT_EQ(Read(xlsx), document_.Table());

  // A workbook's sheet keeps its name in the saved file.
  ASSERT_TRUE(document_.OpenFile(platform::FromPath(xlsx)));
  EXPECT_EQ(document_.SourceSaveFormat(), TSaveFormat::kXlsx);
  const fs::path ods = dir_.File("kopie.ods");
  ASSERT_TRUE(document_.SaveAs(platform::FromPath(ods), TSaveFormat::kOds).Ok());
  std::vector<std::u16string> names;
  TStringTable back;
  ASSERT_TRUE(ImportExcelTable(platform::FromPath(ods), back, 1, &names).Ok());
  EXPECT_EQ(names, std::vector<std::u16string>{u"List1"});
  EXPECT_EQ(back, document_.Table());
}

TEST_F(SaveFormatsTest, FormatByExtension) {
  const struct {
    const char16_t* name;
    std::optional<TSaveFormat> format;
  } cases[] = {
      {u"a.csv", TSaveFormat::kCsv},
      {u"a.TXT", TSaveFormat::kCsv},
      {u"a.xlsx", TSaveFormat::kXlsx},
      {u"b/a.Ods", TSaveFormat::kOds},
      {u"a.dbf", TSaveFormat::kDbf},
      {u"a.xls", std::nullopt},
      {u"a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SaveFormatOfFileName(c.name), c.format);
  EXPECT_EQ(SaveFormatOfFileName(u"a.DBF", TSaveFormat::kDbfFlagged), TSaveFormat::kDbfFlagged);
}

}  // namespace
}  // namespace zd
