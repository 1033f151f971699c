/*
 * Tests how a document opens a file, judged by the document's state and what its fake host
 * recorded. A parameterized suite writes each OpenCase to a temporary file, sets HasHeader and
 * Separator, calls OpenFile, and checks the table, the column headers, the record count, messages,
 * title, progress text and column widths. Fixture tests then check header toggling without
 * rereading, refusals that each name a reason, reopening, and that a missing or unreadable file
 * leaves the loaded document untouched. Every test points the host back at its document before
 * opening. The locale is fixed to cs_CZ.UTF-8, so the expected texts are Czech.
 */
#include <gtest/gtest.h>

#include "FakeHost.h"
#include "dbf/dbf_builder.h"
#include "platform/settings.h"
#include "support/ZipBytes.h"
#include "workbook/xls_builder.h"

namespace zd {
namespace {

using Rows = std::vector<std::vector<std::u16string>>;

// Collects every column's header text in order, including the leading record-number column "#", so
// the whole header row can be compared at once.
std::vector<std::u16string> ColumnTexts(const TDupDocument& document) {
  std::vector<std::u16string> texts;
  for (const TColumn& c : document.Columns()) texts.push_back(c.Text);
  return texts;
}

// One parameter row: a file name and raw bytes to write, the HasHeader and Separator set before
// opening, and the expected outcome (opened or not, raw table, column texts, record count and, on
// failure, the reason).
struct OpenCase {
  const char* name;
  std::string fileName;
  std::string bytes;
  bool hasHeader;
  std::u16string separator;
  bool ok;
  // The raw rows as read, with any header row included; records counts only data rows, so one row
  // read with a header gives 0 records.
  Rows table;
  std::vector<std::u16string> columns;
  std::size_t records;
  std::u16string detail = {};  // what the failure message says after the path
};

// Shared start of the reason for content of no readable kind; cases append a line naming what the
// content looks like.
const std::u16string kNotATable = u"Soubor není textová tabulka, tabulka DBF ani sešit.";

// Printed by its name, in test lists and failure messages.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenTest, DispatchesByExtension) {
  // Fixes the locale so messages, counts and number texts match the Czech expectations.
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const OpenCase& c = GetParam();
  test::TempDir dir;
  test::FakeHost host;
  TDupDocument document(host);
  // Set before OpenFile, so the host can reach the document during the open.
  host.document = &document;
  document.HasHeader = c.hasHeader;
  document.Separator = c.separator;
  const std::u16string path = test::WriteFile(dir, c.fileName, c.bytes);

  // The return value is ignored here; the outcome is judged by the host's messages and the
  // document's state.
  document.OpenFile(path);

  if (c.ok) {
    EXPECT_TRUE(host.messages.empty());
  } else {
    // A failure message is the headline, a blank line and the path; if there is a detail, another
    // blank line and the detail follow. For example, empty_csv ends with "\r\n\r\nSoubor je
    // prázdný.".
    std::u16string message = u"Soubor se nepodařilo načíst!\r\n\r\n" + path;
    if (!c.detail.empty()) message += u"\r\n\r\n" + c.detail;
    EXPECT_EQ(host.messages, std::vector<std::u16string>{message});
  }
  EXPECT_EQ(document.Table().ToVectors(), c.table);
  EXPECT_EQ(ColumnTexts(document), c.columns);
  EXPECT_EQ(document.Records().size(), c.records);
  // A file that did not open changes nothing of the document.
  EXPECT_EQ(document.PathText(), c.ok ? path : u"Soubor ...");
  // The title is the file name plus " - Zdvojky" only on success; a failed open of a fresh
  // document leaves it empty.
  EXPECT_EQ(host.title, c.ok ? platform::FromUtf8(c.fileName) + u" - Zdvojky" : u"");
  // The progress text is shown exactly once, whether or not the open succeeds, and it is cleared
  // by the end.
  EXPECT_EQ(host.progressSeen, std::vector<std::u16string>{u"Otevírání souboru ..."});
  EXPECT_EQ(document.ProgressText(), u"");
  EXPECT_FALSE(document.DupDisplay());
  EXPECT_TRUE(host.Balanced());
  if (c.ok) {
    EXPECT_EQ(document.CountText(), u"Záznamů: " + platform::FromUtf8(std::to_string(c.records)));
    // Once a file opens, the number column is 68 wide and every data column 112. An empty table's
    // number column is only 30 wide, as a later test shows.
    EXPECT_EQ(document.Columns()[0].Width, 68);
    for (std::size_t j = 1; j < document.Columns().size(); ++j) {
      EXPECT_EQ(document.Columns()[j].Width, 112);
    }
    // Focus goes to the first data column, index 1, which is checked only when a column besides
    // "#" exists.
    if (c.columns.size() > 1) {
      EXPECT_EQ(document.FocusedColumn(), 1u);
    }
  }
}

// Each case runs under its own name. A .txt file is split by Separator only when its first line
// contains it, so "a,b" with ";" stays one column, and "ab" followed by "c;d" stays one column
// too. A separator of several characters splits as a whole, and an empty one keeps lines whole.
// Mixed-case extensions dispatch like lower case.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenTest,
    ::testing::Values(
        OpenCase{"csv_in_capitals",
                 "T.CSV",
                 "a;b\r\n1;2\r\n",
                 true,
                 u";",
                 true,
                 {{u"a", u"b"}, {u"1", u"2"}},
                 {u"#", u"a", u"b"},
                 1},
        OpenCase{"txt_read_again_as_delimited",
                 "t.Txt",
                 "a;b\r\n1;2\r\n",
                 true,
                 u";",
                 true,
                 {{u"a", u"b"}, {u"1", u"2"}},
                 {u"#", u"a", u"b"},
                 1},
        OpenCase{"txt_without_separator_stays_lines",
                 "t.txt",
                 "a,b\r\nc\r\n",
                 true,
                 u";",
                 true,
                 {{u"a,b"}, {u"c"}},
                 {u"#", u"a,b"},
                 1},
        OpenCase{"txt_separator_only_on_a_later_line",
                 "t.txt",
                 "ab\r\nc;d\r\n",
                 true,
                 u";",
                 true,
                 {{u"ab"}, {u"c;d"}},
                 {u"#", u"ab"},
                 1},
        OpenCase{"txt_longer_separator_text",
                 "t.txt",
                 "a, b\r\n",
                 false,
                 u", ",
                 true,
                 {{u"a", u" b"}},
                 {u"#", u"1.", u"2."},
                 1},
        OpenCase{"txt_empty_separator_never_reread",
                 "t.txt",
                 "a;b\r\n",
                 true,
                 u"",
                 true,
                 {{u"a;b"}},
                 {u"#", u"a;b"},
                 0},
        OpenCase{"one_row_with_header",
                 "one.csv",
                 "x;y\r\n",
                 true,
                 u";",
                 true,
                 {{u"x", u"y"}},
                 {u"#", u"x", u"y"},
                 0},
        OpenCase{"one_row_without_header",
                 "one.csv",
                 "x;y\r\n",
                 false,
                 u";",
                 true,
                 {{u"x", u"y"}},
                 {u"#", u"1.", u"2."},
                 1},
        // Any other name: the content decides, and text is delimited text.
        OpenCase{"unknown_extension",
                 "t.dat",
                 "a;b\r\n",
                 false,
                 u";",
                 true,
                 {{u"a", u"b"}},
                 {u"#", u"1.", u"2."},
                 1},
        OpenCase{"no_extension",
                 "data",
                 "a;b\r\n",
                 false,
                 u";",
                 true,
                 {{u"a", u"b"}},
                 {u"#", u"1.", u"2."},
                 1},
        OpenCase{"picture",
                 "photo.png",
                 "\x89PNG\r\n\x1A\n\0\0\0\rIHDR",
                 true,
                 u";",
                 false,
                 {},
                 {},
                 0,
                 kNotATable + u"\r\nPodle obsahu je to obrázek PNG."},
        OpenCase{"pdf_named_csv",
                 "report.csv",
                 "%PDF-1.7\n%\xE2\xE3\n",
                 true,
                 u";",
                 false,
                 {},
                 {},
                 0,
                 kNotATable + u"\r\nPodle obsahu je to dokument PDF."},
        OpenCase{"empty_csv", "e.csv", "", true, u";", false, {}, {}, 0, u"Soubor je prázdný."}),
    [](const auto& info) { return std::string(info.param.name); });

// Shared setup: a document wired to a fake host. Sample writes a header row plus three records,
// two of them identical "Jan", "Brno", so keying on column 1 gives one duplicate pair.
class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.document = &document_; }
  std::u16string Sample() {
    return test::WriteCsv(
        dir_, "s.csv",
        {{u"jméno", u"obec"}, {u"Jan", u"Brno"}, {u"Jan", u"Brno"}, {u"Eva", u"Ústí"}});
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  test::TempDir dir_;
  test::FakeHost host_;
  // Declared after host_ because members are built in declaration order, and the document is
  // constructed with a reference to the host.
  TDupDocument document_{host_};
};

// With nothing opened, FillRecords on an empty table yields only the "#" column, 30 wide, and a
// count of 0.
TEST_F(DocumentTest, StartsEmptyAndATableWithoutRowsHasOnlyANarrowNumberColumn) {
  EXPECT_EQ(document_.PathText(), u"Soubor ...");
  EXPECT_FALSE(document_.SaveEnabled());  // nothing read, nothing to save
  document_.FillRecords();
  ASSERT_EQ(document_.Columns().size(), 1u);
  EXPECT_EQ(document_.Columns()[0].Text, u"#");
  EXPECT_EQ(document_.Columns()[0].Width, 30);
  EXPECT_TRUE(document_.Records().empty());
  EXPECT_EQ(document_.CountText(), u"Záznamů: 0");
}

// Column 0 of CellText shows the one-based record number with a dot, so record 2 is "3.".
// RowOfRecord(2) is 3 because the header takes table row 0.
TEST_F(DocumentTest, CellTextsNumberRecordsFromOne) {
  document_.OpenFile(Sample());
  EXPECT_EQ(document_.CellText(0, 0), u"1.");
  EXPECT_EQ(document_.CellText(2, 0), u"3.");
  EXPECT_EQ(document_.CellText(2, 2), u"Ústí");
  EXPECT_EQ(document_.RowOfRecord(2), 3u);
}

// HeaderChanged rebuilds records from the table already in memory. Without a header, all four rows
// become records under numbered columns, and key columns and the duplicate display are reset;
// turning the header back on gives 3 records again.
TEST_F(DocumentTest, HeaderChangeRebuildsWithoutReading) {
  const std::u16string path = Sample();
  document_.OpenFile(path);
  document_.AddKeyColumns({1});
  ASSERT_TRUE(document_.DupDisplay());
  std::filesystem::remove(dir_.File("s.csv"));  // proves the file is not read again

  document_.HasHeader = false;
  document_.HeaderChanged();
  EXPECT_EQ(ColumnTexts(document_), (std::vector<std::u16string>{u"#", u"1.", u"2."}));
  EXPECT_EQ(document_.Records().size(), 4u);
  EXPECT_EQ(document_.CellText(0, 1), u"jméno");
  EXPECT_TRUE(document_.KeyColumns().empty());
  EXPECT_FALSE(document_.DupDisplay());
  // One character per record; after the reset, all four records show the same mark.
  EXPECT_EQ(test::Flags(document_), "++++");
  EXPECT_EQ(document_.CountText(), u"Záznamů: 4");
  EXPECT_EQ(document_.DupsText(), u"");

  document_.HasHeader = true;
  document_.HeaderChanged();
  EXPECT_EQ(ColumnTexts(document_), (std::vector<std::u16string>{u"#", u"jméno", u"obec"}));
  EXPECT_EQ(document_.CountText(), u"Záznamů: 3");
}

// Every way opening can fail says why: below the headline and the path, a reason.
TEST_F(DocumentTest, EveryRefusalNamesItsReason) {
  // A DBF with one character field of width 1 and one record; the type byte of its field
  // descriptor is then overwritten with '7'.
  std::string unknownTypes = dbf::testing::TableBuilder({{"A", 'C', 1}}).Record({"x"}).Bytes();
  unknownTypes[dbf::header::kFixedSize + dbf::descriptor::kType] = '7';
  // A compound file holding a Workbook stream of two bytes, used whole as records.xls and cut to
  // 1000 bytes as cut.xls.
  const std::string compound = test::xls::Compound(u"Workbook", "\x09\x08");
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty.csv", ""},
      {"empty.xls", std::string(1, '\0')},
      {"noise.xlsx", std::string("\x01\x00\xFF\x00garbage", 11)},
      {"cut.xls", compound.substr(0, 1000)},
      {"records.xls", compound},
      {"word.doc", test::xls::Compound(u"WordDocument", "text")},
      {"locked.xlsx", test::xls::Compound(u"EncryptedPackage", "")},
      {"archive.zip", test::ZipBytes({{"readme.txt", "ahoj"}})},
      {"broken.xlsx", std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml"},
      {"types.dbf", unknownTypes},
      {"text.dbf", std::string("\x03\x00\x00", 3) + std::string(40, 'x')},
      {"short.dbf", std::string("\x03\x7C\x01\x01\x00\x00", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.messages.clear();
    const std::u16string path = platform::FromPath(dir_.Write(c.name, c.bytes));
    // Every case must be refused and produce exactly one message.
    EXPECT_FALSE(document_.OpenFile(path));
    ASSERT_EQ(host_.messages.size(), 1u);
    const std::u16string head = u"Soubor se nepodařilo načíst!\r\n\r\n" + path + u"\r\n\r\n";
    ASSERT_EQ(host_.messages[0].substr(0, head.size()), head);
    // The reason is whatever follows the headline, the path and the blank line. It must be
    // non-empty and must not begin with another line break; the whole message is printed if the
    // check fails.
    const std::u16string reason = host_.messages[0].substr(head.size());
    EXPECT_FALSE(reason.empty() || reason[0] == u'\r') << platform::ToUtf8(host_.messages[0]);
  }
  // A folder, and a file that is not there.
  host_.messages.clear();
  // A folder and a missing file are both refused; only the second message is checked for "Soubor
  // neexistuje!".
  EXPECT_FALSE(document_.OpenFile(platform::FromPath(dir_.Path())));
  EXPECT_FALSE(document_.OpenFile(platform::FromPath(dir_.File("chybí.csv"))));
  ASSERT_EQ(host_.messages.size(), 2u);
  EXPECT_NE(host_.messages[1].find(u"Soubor neexistuje!"), std::u16string::npos);
}

// Reopen reads the current path again, so checks and key columns are dropped and every record
// returns to its plain mark.
TEST_F(DocumentTest, ReopenClearsKeyColumnsAndChecks) {
  document_.OpenFile(Sample());
  document_.AddKeyColumns({1});
  document_.SetChecked(0, true);
  ASSERT_EQ(test::Flags(document_), "xx.");

  document_.Reopen();
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_TRUE(document_.KeyColumns().empty());
  EXPECT_FALSE(document_.DupDisplay());
  EXPECT_EQ(test::Flags(document_), "+++");

  // With "," as the separator, the header "jméno;obec" stays one column, which shows that Reopen
  // reads with the current Separator.
  document_.Separator = u",";  // the same file read with another separator
  document_.Reopen();
  EXPECT_EQ(ColumnTexts(document_), (std::vector<std::u16string>{u"#", u"jméno;obec"}));
}

// A path that does not exist, or the folder path with an empty file name, gives only "Soubor
// neexistuje!" and the path. Path, title, marks, key column, duplicate display, table, focus and
// duplicate count all stay as they were.
TEST_F(DocumentTest, MissingFileLeavesTheDocumentAsItWas) {
  const std::u16string path = Sample();
  document_.OpenFile(path);
  document_.AddKeyColumns({1});
  document_.SetFocus(1, 2);
  const std::string flags = test::Flags(document_);
  const std::u16string title = host_.title;
  // Cleared so the check below shows that a missing file never starts progress.
  host_.progressSeen.clear();

  for (const std::u16string& missing :
       {test::TempDir::U16(dir_.File("missing.csv")), test::TempDir::U16(dir_.File(""))}) {
    document_.OpenFile(missing);
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0], u"Soubor neexistuje!\r\n\r\n" + missing);
    host_.messages.clear();
    EXPECT_EQ(document_.PathText(), path);
    EXPECT_EQ(host_.title, title);
    EXPECT_EQ(test::Flags(document_), flags);
    EXPECT_EQ(document_.KeyColumns().size(), 1u);
    EXPECT_TRUE(document_.DupDisplay());
    EXPECT_EQ(document_.Table().RowCount(), 4u);
    EXPECT_EQ(document_.FocusedRecord(), std::optional<std::size_t>(1));
    // The two identical "Jan" records make the 2.
    EXPECT_EQ(document_.DupsText(), u"Duplicitních: 2");
    EXPECT_TRUE(host_.progressSeen.empty());
    EXPECT_TRUE(host_.Balanced());
  }
}

// A file that does not open replaces nothing: the table, its marks, view and undo history
// stay, and the message says why.
TEST_F(DocumentTest, FailedOpenKeepsTheDocument) {
  // A document with unsaved changes: deleting the checked duplicates leaves 2 of the 3 records and
  // an undo step.
  const std::u16string path = Sample();
  document_.OpenFile(path);
  document_.AddKeyColumns({1});
  document_.DeleteCheckedRecords();
  document_.SetFocus(0, 2);
  ASSERT_TRUE(document_.Modified());
  const std::string flags = test::Flags(document_);
  const Rows table = document_.Table().ToVectors();
  const std::u16string title = host_.title;
  const std::u16string undoText = document_.UndoText();

  const struct {
    const char* label;
    std::u16string path;
    std::u16string reasonStart;
  } cases[] = {
      {"damaged DBF", test::WriteFile(dir_, "bad.dbf", std::string(40, '\x03')), u"Tabulka DBF"},
      {"picture", test::WriteFile(dir_, "p.png", "\x89PNG\r\n\x1A\n...."), kNotATable},
      {"Word document",
       test::WriteFile(dir_, "d.docx", std::string("PK\x03\x04", 4) + "....word/document.xml"),
       kNotATable + u"\r\nPodle obsahu je to dokument Word."},
      {"empty text", test::WriteFile(dir_, "e.csv", ""), u"Soubor je prázdný."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    host_.messages.clear();
    // Each unreadable file must be refused with its reason, while table, marks, focus, Modified,
    // undo text and Separator stay unchanged.
    EXPECT_FALSE(document_.OpenFile(c.path, true));
    ASSERT_EQ(host_.messages.size(), 1u);
    const std::u16string head =
        u"Soubor se nepodařilo načíst!\r\n\r\n" + c.path + u"\r\n\r\n" + c.reasonStart;
    EXPECT_EQ(host_.messages[0].substr(0, head.size()), head);
    EXPECT_EQ(document_.PathText(), path);
    EXPECT_EQ(host_.title, title);
    EXPECT_EQ(document_.Table().ToVectors(), table);
    EXPECT_EQ(test::Flags(document_), flags);
    EXPECT_EQ(document_.KeyColumns().size(), 1u);
    EXPECT_TRUE(document_.DupDisplay());
    EXPECT_EQ(document_.FocusedRecord(), std::optional<std::size_t>(0));
    EXPECT_TRUE(document_.Modified());
    EXPECT_TRUE(document_.SaveEnabled());
    EXPECT_EQ(document_.UndoText(), undoText);
    EXPECT_EQ(document_.CountText(), u"Záznamů: 2");
    EXPECT_EQ(document_.Separator, u";");
    EXPECT_EQ(document_.ProgressText(), u"");
    EXPECT_TRUE(host_.Balanced());
  }
  // The history is whole: the deletion comes back.
  document_.Undo();
  EXPECT_EQ(document_.Records().size(), 3u);
  EXPECT_FALSE(document_.Modified());
}

}  // namespace
}  // namespace zd

namespace zd {
namespace {

// A workbook's path line names the sheet read, or says how many sheets there are; other
// files show their path alone.
TEST(WorkbookPathLineTest, NamesTheSheet) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string book =
      platform::FromUtf8(std::string(ZDVOJKY_TESTS_DIR) + "/workbook/data/excel_values.xls");
  const struct {
    int sheet;
    std::u16string suffix;
  } cases[] = {
      {1, u" — list 1: Adresy"},
      {2, u" — list 2: Druhý list"},
      {6, u" — list 6: Sešit má jen 5 listů."},
      {0, u""},  // the import fails: nothing replaces the empty document
  };
  // Sheet chooses the sheet by its one-based number before opening. With 6, beyond the five
  // sheets, the path line carries a note that the book has only 5 sheets. With 0 the import fails,
  // the path stays "Soubor ..." and there are no sheet names.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    test::FakeHost host;
    TDupDocument document(host);
    host.document = &document;
    document.Sheet = c.sheet;
    document.OpenFile(book);
    EXPECT_EQ(document.PathLine(), c.sheet >= 1 ? book + c.suffix : u"Soubor ...");
    EXPECT_EQ(document.SheetNames().size(), c.sheet >= 1 ? 5u : 0u);
  }
  test::TempDir dir;
  test::FakeHost host;
  TDupDocument document(host);
  host.document = &document;
  // Opening a CSV after the workbook returns the path line to the bare path and clears the sheet
  // names.
  document.OpenFile(book);
  const std::u16string csv = test::WriteCsv(dir, "a.csv", {{u"a"}});
  document.OpenFile(csv);
  EXPECT_EQ(document.PathLine(), csv);
  EXPECT_TRUE(document.SheetNames().empty());
}

}  // namespace
}  // namespace zd
