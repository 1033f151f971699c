// The DBF copy: a table of each family, byte for byte against its source, read back by
// the program's own reader and, where it is installed, by python3-dbfread.

#include "dbf/DbfCopy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/DbfImport.h"
#include "dbf_builder.h"
#include "platform/StringTable.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using dbf::testing::Field;
using dbf::testing::TableBuilder;

// Fixture tables written by other programs. SetUp copies them into the temporary folder, so no
// test ever writes to this folder.
const fs::path kData = fs::path(ZDVOJKY_TESTS_DIR) / "dbf" / "data";

// One table per family. An empty memo or index string marks a family without that file, and the
// tests check this with *family.memo and *family.index.
struct Family {
  const char* name;   // of the table in the temporary folder
  const char* memo;   // its memo file's extension, or ""
  const char* index;  // an index file beside it, or ""
};

// Little-endian 16-bit read; bytes 0x21 0x01 at at and at+1 give 0x0121 = 289. The tests use it
// for the header length at offset 8 and the record length at offset 10.
std::uint16_t Le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}
// Builds from byte at+3 down to byte at, so b[at] ends up lowest: bytes 04 00 00 00 give 4. The
// tests use it for the record count at offset 4.
std::uint32_t Le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + k]);
  return v;
}

class DbfCopyTest : public ::testing::Test {
 protected:
  // Every test gets all four families fresh in its own temporary folder. The copies are made under
  // short names that kFamilies refers to.
  void SetUp() override {
    // dBase III with a .dbt memo and a deleted record; FoxPro 2 with an .fpt memo.
    fs::copy_file(kData / "db3_people.dbf", dir_.File("db3.dbf"));
    fs::copy_file(kData / "db3_people.dbt", dir_.File("db3.dbt"));
    fs::copy_file(kData / "fox_orders.dbf", dir_.File("fox.dbf"));
    fs::copy_file(kData / "fox_orders.fpt", dir_.File("fox.fpt"));
    // Visual FoxPro with its structural index flagged and the index beside it.
    std::string vfp = dir_.Read(kData / "vfp_types.dbf");
    // Sets only bit 0 of byte 28, keeping any other flag bits the fixture has.
    vfp[28] = static_cast<char>(vfp[28] | 0x01);
    dir_.Write("vfp.dbf", vfp);
    // The index contents are filler: the tests only compare them byte for byte or check that they
    // are absent.
    dir_.Write("vfp.cdx", std::string(1024, '\x42'));
    // dBase IV with a production .mdx, records in code page 1250, one of them deleted.
    TableBuilder dbase4({{"JMENO", 'C', 12}, {"CASTKA", 'N', 8, 2}, {"DATUM", 'D', 8}});
    dbase4.Version(0x03).LangId(0xC8);
    // The second record is written with the '*' deletion mark, and the third has a blank date.
    // This gives the import a deleted record to skip and an empty date to read.
    dbase4.Record({"\x8Erout", "   12.50", "20240229"})
        .Record({"Smazany", "    1.00", "19991231"}, '*')
        .Record({"Anna", "   -3.00", "        "})
        .Record({"Petr", "    0.25", "20010101"});
    std::string bytes = dbase4.Bytes();
    // Overwrites all of byte 28 with the index flag.
    bytes[28] = 0x01;
    dir_.Write("db4.dbf", bytes);
    dir_.Write("db4.mdx", std::string(2048, '\x07'));
  }

  // Reads the table with the program's own reader.
  TStringTable Import(const fs::path& path, std::vector<std::int32_t>* numbers = nullptr) {
    // Import: reads path into a fresh table. When numbers is given, it also receives the 1-based
    // record number of each data row, so deleted records leave gaps, for example {1, 3, 4} for
    // db4.
    TStringTable table;
    const platform::TResult read =
        ImportDbfTable(platform::FromPath(path), table, platform::TReadEncoding::kAsFound, numbers);
    // A non-fatal check, so a failed read still returns whatever table was read and the caller's
    // own checks fail after it.
    EXPECT_TRUE(read.Ok()) << platform::ToUtf8(read.Failure().Text());
    return table;
  }

  // Keeps the same Czech settings for the whole test, so the source and its copy are read back
  // with the same formatting.
  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  test::TempDir dir_;
};

// Two families carry a memo file and two carry an index, so every test covers both copying a memo
// and handling an index.
const Family kFamilies[] = {
    {"db3.dbf", ".dbt", ""},
    {"db4.dbf", "", ".mdx"},
    {"fox.dbf", ".fpt", ""},
    {"vfp.dbf", "", ".cdx"},
};

TEST_F(DbfCopyTest, KeptRecordsAreCopiedByteForByte) {
  for (const Family& family : kFamilies) {
    SCOPED_TRACE(family.name);
    const fs::path source = dir_.File(family.name);
    std::vector<std::int32_t> numbers;
    const TStringTable table = Import(source, &numbers);
    // One row per live record plus row 0, which holds the field names.
    ASSERT_EQ(numbers.size() + 1, table.RowCount());
    // Every other live record stays; the first always.
    std::vector<std::int32_t> kept;
    std::vector<std::size_t> keptRows;
    // i = 0, 2, 4… keeps the first, third and so on. keptRows is shifted by one for the names row:
    // numbers {1, 3, 4} give kept {1, 4} and keptRows {1, 3}.
    for (std::size_t i = 0; i < numbers.size(); i += 2) {
      kept.push_back(numbers[i]);
      keptRows.push_back(i + 1);
    }
    const fs::path target = dir_.File(std::string("out ") + family.name);
    TDbfCopyInfo info;
    const platform::TResult copied = CopyDbfTable(
        platform::FromPath(source), platform::FromPath(target), kept, TDbfRemoved::kDrop, &info);
    ASSERT_TRUE(copied.Ok()) << platform::ToUtf8(copied.Failure().Text());

    const std::string from = dir_.Read(source);
    const std::string to = dir_.Read(target);
    // Both lengths come from the source; the copy must reuse its header unchanged in size.
    const std::size_t headerLength = Le16(from, 8), recordLength = Le16(from, 10);
    // Header, the kept records in full, and one byte for the 0x1A end mark appended below.
    ASSERT_EQ(to.size(), headerLength + kept.size() * recordLength + 1);
    // The header as it was, but for the date, the count and the index flag.
    std::string expected = from.substr(0, headerLength);
    // The copy stamps today's local date into bytes 1 to 3. The year is stored as tm_year, years
    // since 1900, modulo 256, so 2024 gives 124.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    expected[1] = static_cast<char>(today.tm_year % 256);
    expected[2] = static_cast<char>(today.tm_mon + 1);
    expected[3] = static_cast<char>(today.tm_mday);
    // The kept count goes into the little-endian count at offset 4.
    for (int k = 0; k < 4; ++k)
      expected[4 + k] = static_cast<char>((kept.size() >> (8 * k)) & 0xFF);
    // Clears only the index flag bit: with records dropped the index would no longer match the
    // table, so the copy leaves it out and the flag must say so.
    expected[28] = static_cast<char>(expected[28] & ~0x01);
    for (const std::int32_t number : kept) {
      // Record numbers are 1-based, so record n starts at headerLength + (n - 1) * recordLength.
      expected += from.substr(headerLength + static_cast<std::size_t>(number - 1) * recordLength,
                              recordLength);
    }
    expected += '\x1A';
    EXPECT_TRUE(to == expected);
    EXPECT_EQ(Le32(to, 4), kept.size());

    // The memo file is copied whole and unchanged, so the memo pointers in the kept records still
    // resolve.
    if (*family.memo) {
      EXPECT_TRUE(info.MemoCopied);
      EXPECT_EQ(dir_.Read(fs::path(target).replace_extension(family.memo)),
                dir_.Read(fs::path(source).replace_extension(family.memo)));
    }
    if (*family.index) {
      EXPECT_TRUE(info.IndexesLeftOut);
      EXPECT_FALSE(fs::exists(fs::path(target).replace_extension(family.index)));
    }
    // Read back: the kept rows, memo texts included.
    const TStringTable back = Import(target);
    // Reading the copy back must give the same names row and the kept rows in their original
    // order, memo texts included.
    ASSERT_EQ(back.RowCount(), kept.size() + 1);
    EXPECT_EQ(back.RowValues(0), table.RowValues(0));
    for (std::size_t i = 0; i < keptRows.size(); ++i) {
      EXPECT_EQ(back.RowValues(i + 1), table.RowValues(keptRows[i]));
    }
  }
}

// With kFlag nothing moves: every record stays at its position, the one left out only gets the '*'
// mark, and the count and index flag stay as they were.
TEST_F(DbfCopyTest, FlaggedCopyKeepsEveryRecordInItsPlace) {
  for (const Family& family : kFamilies) {
    SCOPED_TRACE(family.name);
    const fs::path source = dir_.File(family.name);
    std::vector<std::int32_t> numbers;
    const TStringTable table = Import(source, &numbers);
    // Leaves out only the first live record.
    const std::vector<std::int32_t> kept(numbers.begin() + 1, numbers.end());  // the first goes
    const fs::path target = dir_.File(std::string("flag ") + family.name);
    TDbfCopyInfo info;
    ASSERT_TRUE(CopyDbfTable(platform::FromPath(source), platform::FromPath(target), kept,
                             TDbfRemoved::kFlag, &info)
                    .Ok());
    const std::string from = dir_.Read(source);
    const std::string to = dir_.Read(target);
    const std::size_t headerLength = Le16(from, 8), recordLength = Le16(from, 10);
    // The count is taken from the source, because a flagged copy must keep every record, deleted
    // ones included.
    const std::size_t count = Le32(from, 4);
    ASSERT_EQ(to.size(), headerLength + count * recordLength + 1);
    EXPECT_EQ(to.substr(4, 4), from.substr(4, 4));
    EXPECT_EQ(to[28], from[28]);  // the indexes stay valid
    for (std::size_t n = 1; n <= count; ++n) {
      std::string record = from.substr(headerLength + (n - 1) * recordLength, recordLength);
      // Only the left-out record changes. Records that were already deleted in the source keep
      // their own '*' byte.
      if (static_cast<std::int32_t>(n) == numbers[0]) record[0] = '*';
      EXPECT_EQ(to.substr(headerLength + (n - 1) * recordLength, recordLength), record) << n;
    }
    if (*family.index) {
      // With no record moved the index still fits, so it is copied unchanged and reported as kept.
      EXPECT_FALSE(info.IndexesLeftOut);
      EXPECT_EQ(dir_.Read(fs::path(target).replace_extension(family.index)),
                dir_.Read(fs::path(source).replace_extension(family.index)));
    }
    const TStringTable back = Import(target);
    // Only the flagged row disappears on reading back, so back row r matches source row r + 1.
    ASSERT_EQ(back.RowCount(), table.RowCount() - 1);
    for (std::size_t r = 1; r < back.RowCount(); ++r)
      EXPECT_EQ(back.RowValues(r), table.RowValues(r + 1));
  }
}

// An independent reader sees in the copy the same values as in the source.
TEST_F(DbfCopyTest, IndependentReaderReadsTheSameValues) {
  const std::string script = (kData / "dbfread_records.py").string();
  // Runs the dbfread script on a table and splits its output into lines, one per live record. It
  // fails if popen fails or the script exits non-zero, and stderr is discarded.
  auto records = [&](const fs::path& table, std::vector<std::string>& lines) {
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + table.string() + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    if (::pclose(pipe) != 0) return false;
    lines.clear();
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = out.find('\n', at);
      lines.push_back(out.substr(at, end - at));
      // When no newline follows, at jumps to the end, so a trailing newline does not add an empty
      // line.
      at = end == std::string::npos ? out.size() : end + 1;
    }
    return true;
  };
  std::vector<std::string> probe;
  // Any failure to run the script on a fixture is taken to mean the reader is not installed, and
  // the whole test is skipped.
  if (!records(dir_.File("fox.dbf"), probe)) GTEST_SKIP() << "python3-dbfread is missing";
  for (const Family& family : kFamilies) {
    SCOPED_TRACE(family.name);
    const fs::path source = dir_.File(family.name);
    std::vector<std::int32_t> numbers;
    Import(source, &numbers);
    std::vector<std::int32_t> kept;
    // Keeps the second, fourth and so on. This is the opposite parity from the first test, so here
    // the first live record is always dropped.
    for (std::size_t i = 1; i < numbers.size(); i += 2) kept.push_back(numbers[i]);
    const fs::path target = dir_.File(std::string("py ") + family.name);
    ASSERT_TRUE(CopyDbfTable(platform::FromPath(source), platform::FromPath(target), kept,
                             TDbfRemoved::kDrop)
                    .Ok());
    std::vector<std::string> all, copy;
    ASSERT_TRUE(records(source, all));
    ASSERT_TRUE(records(target, copy));
    // The script has to see as many live records as the program's own reader, or the index mapping
    // below would be wrong.
    ASSERT_EQ(all.size(), numbers.size());
    std::vector<std::string> expected;
    for (std::size_t i = 1; i < numbers.size(); i += 2) expected.push_back(all[i]);
    EXPECT_EQ(copy, expected);
  }
}

// A copy onto its own source must fail and leave the file byte for byte as it was.
TEST_F(DbfCopyTest, SourceIsNeverTheTarget) {
  const fs::path source = dir_.File("db3.dbf");
  const std::string before = dir_.Read(source);
  const platform::TResult copied =
      CopyDbfTable(platform::FromPath(source), platform::FromPath(source), {1}, TDbfRemoved::kDrop);
  EXPECT_FALSE(copied.Ok());
  EXPECT_EQ(dir_.Read(source), before);
}

}  // namespace
}  // namespace zd
