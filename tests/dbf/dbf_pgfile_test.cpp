#include "dbf/dbf_pgfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "dbf/dbf_builder.h"
#include "platform/settings.h"

namespace zd::dbf {
namespace {

using testing::Rows;
using testing::TableBuilder;
using testing::TempDir;

// What reading record n gave before there was any read-ahead: the bytes the file holds
// at its place, as many as there are.
std::string RecordOnDisk(const std::string& file, const TPagedFile& paged, std::int32_t n) {
  const auto at = static_cast<std::size_t>(paged.PageAddress(n));
  if (at >= file.size()) return {};
  return file.substr(at, static_cast<std::size_t>(paged.RecordLength()));
}

std::string ReadWithFile(TPagedFile& paged, std::int32_t n) {
  std::string buffer(static_cast<std::size_t>(paged.RecordLength()), '\xEE');
  const std::int32_t got = paged.ReadRecord(n, reinterpret_cast<std::uint8_t*>(buffer.data()));
  return buffer.substr(0, static_cast<std::size_t>(std::max(got, 0)));
}

TEST(DbfPagedFileTest, ReadAheadGivesTheBytesOfEachRecordRead) {
  struct Case {
    int width;            // record length is width + 1
    std::int32_t window;  // read-ahead bytes
    std::string tail;     // bytes after the records: half a record, the end mark
    std::vector<std::int32_t> reads;
  };
  const std::vector<std::int32_t> walk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::vector<Case> cases = {
      {6, 0, "\x1A", walk},
      {6, 7, "\x1A", walk},   // one record: no read-ahead at all
      {6, 30, "\x1A", walk},  // 4 records and 2 bytes left over
      {6, 30, " hal", walk},  // the file ends inside the last record
      {4, 64 * 1024, " ha", walk},
      {9, 25, "", walk},  // a record straddles every window end
      {6, 30, "\x1A", {1, 2, 1, 2, 3, 7, 6, 5, 4, 10, 11, 10, 12, 0, -1, 3}},
      {6, 40, " hal", {10, 11, 11, 9, 10, 11, 1, 3, 5, 7, 9, 11}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "width " << c.width << ", window " << c.window);
    TableBuilder builder({{"A", 'C', c.width}});
    for (int r = 1; r <= 10; ++r) {
      std::string value = std::to_string(r);
      value.append(9, 'x');
      builder.Record({value});
    }
    std::string bytes = builder.Bytes();
    bytes.pop_back();
    bytes += c.tail;
    const auto p = dir.Write("t.dbf", bytes);
    TPagedFile paged;
    paged.OpenFile(p, u"t.dbf");
    paged.SetPagesAfterHeader(true);
    paged.SetHeaderLength(builder.HeaderLength());
    paged.SetRecordLength(builder.RecordLength());
    paged.SetReadAhead(c.window);
    for (const std::int32_t n : c.reads)
      EXPECT_EQ(ReadWithFile(paged, n), RecordOnDisk(bytes, paged, n)) << "record " << n;
  }
}

class DbfReadAheadTest : public ::testing::Test {
 protected:
  static std::string Table(const std::vector<std::string>& values) {
    TableBuilder builder({{"A", 'C', 4}});
    for (const auto& v : values) builder.Record({v});
    std::string bytes = builder.Bytes();
    bytes.pop_back();  // records appended later go right after the last one
    return bytes;
  }
  static void Overwrite(const std::filesystem::path& p, std::size_t at, const std::string& bytes) {
    std::fstream file(p, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(at));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  TempDir dir_;
};

// The window is filled while the reader still knows the old size; a record appended
// then and rewritten before the walk gets there must be read as it is when read.
TEST_F(DbfReadAheadTest, RecordsAppendedDuringAWalkAreReadAsTheyAreNow) {
  const std::string start = Table({"a", "b", "c"});
  const auto p = dir_.Write("t.dbf", start);
  TDbf table;
  testing::OpenPath(table, p);
  table.DbfFile()->SetReadAhead(2 * 5);
  table.First();
  EXPECT_EQ(table.FieldText(0), u"a");
  Overwrite(p, start.size(), " old ");
  table.Next();  // from the window
  EXPECT_EQ(table.FieldText(0), u"b");
  table.Next();  // fills the window: c and the appended record
  EXPECT_EQ(table.FieldText(0), u"c");
  Overwrite(p, start.size(), " new *gone");
  Rows rest;
  for (table.Next(); !table.Eof(); table.Next()) rest.push_back({table.FieldText(0)});
  EXPECT_EQ(rest, (Rows{{u"new"}}));
  EXPECT_EQ(table.LiveRecordCount(), 4);
}

// A file cut short while the window holds records past the cut: the walk still ends,
// no record is served torn, and once the size is asked again the walk sees the cut.
TEST_F(DbfReadAheadTest, FileCutDuringAWalk) {
  const std::string start = Table({"a", "b", "c", "d", "e", "f"});
  const auto p = dir_.Write("t.dbf", start);
  for (const std::int32_t window : {0, 2 * 5, 64 * 1024}) {
    SCOPED_TRACE(window);
    dir_.Write("t.dbf", start);
    TDbf table;
    testing::OpenPath(table, p);
    table.DbfFile()->SetReadAhead(window);
    table.First();
    table.Next();
    EXPECT_EQ(table.FieldText(0), u"b");
    std::filesystem::resize_file(p, start.size() - 5 * 3 + 2);  // c whole, then " d"
    std::vector<std::u16string> seen;
    for (table.Next(); !table.Eof(); table.Next()) seen.push_back(table.FieldText(0));
    // Each record is what one read gave: the one before the cut, or what is left now.
    const std::vector<std::u16string> before = {u"c", u"d", u"e", u"f"};
    const std::vector<std::u16string> after = {u"c", u"d", u"", u""};
    ASSERT_EQ(seen.size(), before.size());
    for (std::size_t k = 0; k < seen.size(); ++k)
      EXPECT_TRUE(seen[k] == before[k] || seen[k] == after[k]) << k;
    EXPECT_EQ(table.LiveRecordCount(), 3);
    EXPECT_EQ(testing::ReadRows(table), (Rows{{u"a"}, {u"b"}, {u"c"}}));
  }
}

}  // namespace
}  // namespace zd::dbf
