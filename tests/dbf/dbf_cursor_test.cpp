/*
 * Tests record navigation in TDbf and TDbfCursor over tables that TableBuilder writes into a
 * per-test temporary folder under cs_CZ.UTF-8 settings. The cases cover counting and visiting that
 * skip deleted records, a record count derived from the file size, and where the cursor stands at
 * Eof. They also check how duplicate field names are numbered, how table paths are resolved and
 * split, what Open and Close do when repeated, and raw cursor moves on a TDbfFile.
 */
#include "dbf/dbf_cursor.h"

#include <gtest/gtest.h>

#include "dbf/dbf_builder.h"
#include "platform/files.h"
#include "platform/settings.h"

namespace zd::dbf {
namespace {

using testing::Rows;
using testing::TableBuilder;
using testing::TempDir;

class DbfCursorTest : public ::testing::Test {
 protected:
  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  TempDir dir_;
};

TEST_F(DbfCursorTest, DeletedRecordsAreNeitherCountedNorVisited) {
  // Only the '*' records count as deleted here. The records flagged '\0' and '\x1A' are still read
  // as live rows "b" and "c".
  const auto p = dir_.Write("t.dbf", TableBuilder({{"A", 'C', 2}})
                                         .Record({"d1"}, '*')
                                         .Record({"a"})
                                         .Record({"d2"}, '*')
                                         .Record({"b"}, '\0')
                                         .Record({"c"}, '\x1A')
                                         .Record({"d3"}, '*')
                                         .Bytes());
  TDbf table;
  testing::OpenPath(table, p);
  // All six records are in the file, but only the three not flagged '*' are counted as live.
  EXPECT_EQ(table.FileRecordCount(), 6);
  EXPECT_EQ(table.LiveRecordCount(), 3);
  EXPECT_EQ(testing::ReadRows(table), (Rows{{u"a"}, {u"b"}, {u"c"}}));
  table.Close();
  // The setting is changed while the table is closed, and after reopening all six records count.
  table.SetShowDeleted(true);
  table.Open();
  EXPECT_EQ(table.LiveRecordCount(), 6);
}

TEST_F(DbfCursorTest, EmptyAndAllDeletedTablesAreAtEofAtOnce) {
  // The two cases are a table with no records and a table whose every record is deleted. Both must
  // give zero live records and Eof right after First.
  for (const auto& bytes :
       {TableBuilder({{"A", 'C', 2}}).Bytes(),
        TableBuilder({{"A", 'C', 2}}).Record({"x"}, '*').Record({"y"}, '*').Bytes()}) {
    TDbf table;
    testing::OpenPath(table, dir_.Write("t.dbf", bytes));
    EXPECT_EQ(table.LiveRecordCount(), 0);
    table.First();
    EXPECT_TRUE(table.Eof());
    // With no current record, the field text is empty rather than a failure.
    EXPECT_EQ(table.FieldText(0), u"");
  }
}

TEST_F(DbfCursorTest, RecordsAreFoundByFileSize) {
  std::string bytes = TableBuilder({{"A", 'C', 3}}).Record({"one"}).Record({"two"}).Bytes();
  bytes.pop_back();  // the 0x1A
  const std::string whole = bytes;
  // The header is 32 + 32 + 1 = 65 bytes and a record is 4 bytes. After the two records (73
  // bytes), 11 more bytes give 84 bytes, and (84 - 65) / 4 = 4 whole records, although the header
  // still says 2.
  bytes +=
      "*xyz"
      " abc"
      " pa";  // garbage: a deleted one, a live one, half a record
  TDbf table;
  testing::OpenPath(table, dir_.Write("t.dbf", bytes));
  EXPECT_EQ(table.FileRecordCount(), 4);
  // The appended deleted record is skipped, " abc" is read, and the 3-byte remainder is no record
  // at all.
  EXPECT_EQ(testing::ReadRows(table), (Rows{{u"one"}, {u"two"}, {u"abc"}}));
  table.Close();
  // A file shorter than its header has no records.
  testing::OpenPath(table, dir_.Write("short.dbf", whole.substr(0, 64)));
  EXPECT_EQ(table.FileRecordCount(), 0);
  EXPECT_TRUE(table.Eof());
}

TEST_F(DbfCursorTest, CountingBetweenMovesKeepsThePlace) {
  TDbf table;
  testing::OpenPath(
      table,
      dir_.Write(
          "t.dbf",
          TableBuilder({{"A", 'C', 1}}).Record({"a"}).Record({"b"}, '*').Record({"c"}).Bytes()));
  // Asking for LiveRecordCount mid-scan must not move the cursor, so the following Next still
  // lands on "c".
  table.First();
  EXPECT_EQ(table.FieldText(0), u"a");
  EXPECT_EQ(table.LiveRecordCount(), 2);
  table.Next();
  EXPECT_EQ(table.FieldText(0), u"c");
  table.Next();
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(table.FieldText(0), u"c");  // the last record stays current
  table.Next();
  EXPECT_TRUE(table.Eof());
}

// Names are upper-cased and compared without case. So "datum" becomes DATUM2, the later "DATUM"
// becomes DATUM3, and "a" skips A2, which a real field holds, to become A3.
TEST_F(DbfCursorTest, DuplicateNamesAreNumbered) {
  TDbf table;
  testing::OpenPath(table, dir_.Write("t.dbf", TableBuilder({{"DATUM", 'D', 8},
                                                             {"datum", 'D', 8},
                                                             {"A", 'C', 1},
                                                             {"A2", 'C', 1},
                                                             {"DATUM", 'C', 1},
                                                             {"a", 'C', 1}})
                                                   .Bytes()));
  std::vector<std::u16string> names;
  for (int i = 0; i < table.FieldCount(); ++i)
    names.push_back(table.FieldDefs()->Items(i).FieldName());
  EXPECT_EQ(names,
            (std::vector<std::u16string>{u"DATUM", u"DATUM2", u"A", u"A2", u"DATUM3", u"A3"}));
}

// A name that comes again goes on numbering from where it stopped last time, so each
// row checks that the numbers it skips are all still taken.
TEST_F(DbfCursorTest, RepeatedNamesGoOnNumbering) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::u16string> expected;
  };
  // In the first row, the fifth name "A3" is already taken by a numbered A, so it becomes "A3"
  // plus "2" = A32. In the last row, B2 clashes with a numbered B and becomes B22, and the next B
  // goes on at B3.
  const std::vector<Case> cases = {
      {{"A", "A2", "A", "A", "A3"}, {u"A", u"A2", u"A3", u"A4", u"A32"}},
      {{"A", "A", "A3", "A", "A"}, {u"A", u"A2", u"A3", u"A4", u"A5"}},
      {{"A2", "A", "A", "A", "a"}, {u"A2", u"A", u"A3", u"A4", u"A5"}},
      {{"B", "A", "B", "A", "B2", "B"}, {u"B", u"A", u"B2", u"A2", u"B22", u"B3"}},
  };
  for (const Case& c : cases) {
    std::vector<testing::Field> fields;
    for (const auto& n : c.names) fields.push_back({n, 'C', 1});
    TDbf table;
    testing::OpenPath(table, dir_.Write("t.dbf", TableBuilder(fields).Bytes()));
    std::vector<std::u16string> names;
    for (int i = 0; i < table.FieldCount(); ++i)
      names.push_back(table.FieldDefs()->Items(i).FieldName());
    // The streamed name count tells which case failed.
    EXPECT_EQ(names, c.expected) << c.names.size();
  }
}

// As many equal names as a header can hold.
TEST_F(DbfCursorTest, AHeaderFullOfOneName) {
  // In the old layout 2000 descriptors give 32 + 2000*32 + 1 = 64033 header bytes, which still
  // fits the 16-bit header length.
  const int count = 2000;
  TDbf table;
  testing::OpenPath(
      table,
      dir_.Write("t.dbf",
                 TableBuilder(std::vector<testing::Field>(count, {"JMENO", 'C', 1})).Bytes()));
  ASSERT_EQ(table.FieldCount(), count);
  EXPECT_EQ(table.FieldDefs()->Items(0).FieldName(), u"JMENO");
  // Each copy after the first is named by its 1-based position, from JMENO2 to JMENO2000.
  for (int i = 1; i < count; ++i)
    ASSERT_EQ(table.FieldDefs()->Items(i).FieldName(),
              u"JMENO" + platform::FromUtf8(std::to_string(i + 1)));
}

TEST_F(DbfCursorTest, PathsAndOpenState) {
  TDbf table;
  table.SetTableName(u"nic.dbf");
  // A relative table name is resolved against the executable's directory, and a relative file path
  // is inserted between them.
  EXPECT_EQ(table.AbsoluteTablePath(), platform::ExecutableDirectory() + u"nic.dbf");
  table.SetFilePath(u"data");
  EXPECT_EQ(table.AbsoluteTablePath(), platform::ExecutableDirectory() + u"data/nic.dbf");
  // A full path is split into a FilePath that keeps the trailing slash and a bare TableName.
  table.SetTableName(u"/tmp/x/y.dbf");
  EXPECT_EQ(table.FilePath(), u"/tmp/x/");
  EXPECT_EQ(table.TableName(), u"y.dbf");

  testing::OpenPath(table, dir_.Write("t.dbf", TableBuilder({{"A", 'C', 1}}).Bytes()));
  EXPECT_TRUE(table.Active());
  // The file path may not change while the table is open.
  EXPECT_THROW(table.SetFilePath(u"/jinam/"), EDatabaseError);
  table.Open();  // harmless when open
  table.Close();
  table.Close();  // harmless when closed
  EXPECT_FALSE(table.Active());
  // After Close the table reports no live records and has no field definitions.
  EXPECT_EQ(table.LiveRecordCount(), 0);
  EXPECT_EQ(table.FieldDefs(), nullptr);
}

TEST_F(DbfCursorTest, CursorMovesFollowTheFile) {
  const auto p =
      dir_.Write("t.dbf", TableBuilder({{"A", 'C', 1}}).Record({"a"}).Record({"b"}).Bytes());
  // A TDbfFile is opened directly and walked by a TDbfCursor, with no TDbf involved.
  TDbfFile file(p, u"t.dbf");
  file.OpenTable();
  TDbfCursor cursor(file);
  // The first two Next calls succeed and end on record 2. The third fails and leaves the number
  // one past the last record, and further Next calls keep it there.
  EXPECT_TRUE(cursor.Next());
  EXPECT_TRUE(cursor.Next());
  EXPECT_EQ(cursor.RecordNumber(), 2);
  EXPECT_FALSE(cursor.Next());
  EXPECT_EQ(cursor.RecordNumber(), 3);
  EXPECT_FALSE(cursor.Next());
  EXPECT_EQ(cursor.RecordNumber(), 3);
  EXPECT_TRUE(cursor.Prev());
  // Last also places the cursor at 3, one past the last record, while SequenceCount gives the 2
  // records.
  cursor.Last();
  EXPECT_EQ(cursor.RecordNumber(), 3);
  EXPECT_EQ(cursor.SequenceCount(), 2);
}

}  // namespace
}  // namespace zd::dbf
