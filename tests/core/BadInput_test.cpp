/*
 * Feeds the document files that are cut short, filled with random bytes, or valid but with a few
 * bytes changed, under CSV, text, dBase and spreadsheet names. Each open must end in a whole table
 * or in the single failure message, and the document must then still detect, delete, read its
 * cells and save. The last test pads every record to a very wide first line and runs open,
 * detection, deletion and undo within an address-space limit, so that any cost per record shows up
 * as running out of memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "FakeHost.h"
#include "platform/settings.h"
#include "support/MemoryLimit.h"
#include "support/NullHost.h"

namespace zd {
namespace {

// A small dBase III table: two character fields, three records, one marked deleted.
std::string SmallDbf() {
  std::string header(32, '\0');
  header[0] = 0x03;
  header[1] = 124;
  header[2] = 1;
  header[3] = 15;
  header[4] = 3;  // records
  // 32 bytes of header, one 32-byte descriptor per field and the 0x0D byte that ends the
  // descriptors: 32 + 64 + 1 = 97, stored low byte first at offsets 8 and 9.
  const int headerLength = 32 + 2 * 32 + 1;
  // One byte for the deletion mark, then the widths of the two fields: 1 + 10 + 5 = 16.
  const int recordLength = 1 + 10 + 5;
  header[8] = static_cast<char>(headerLength & 0xFF);
  header[9] = static_cast<char>(headerLength >> 8);
  header[10] = static_cast<char>(recordLength);
  // Builds one 32-byte field descriptor: the name from offset 0, the type at offset 11 and the
  // width at offset 16.
  auto field = [](const char* name, char type, int length) {
    std::string f(32, '\0');
    std::memcpy(f.data(), name, std::strlen(name));
    f[11] = type;
    f[16] = static_cast<char>(length);
    return f;
  };
  // The records follow the 0x0D terminator; the one that starts with '*' is the record marked
  // deleted.
  std::string file = header + field("JMENO", 'C', 10) + field("PSC", 'C', 5) + "\x0D";
  file += " Nov\xA0k    11000";
  file += "*Smazany  12000";
  file += " Nov\xA0k    11000";
  file += "\x1A";
  return file;
}

std::string SmallCsv() {
  // Has a UTF-8 byte-order mark, quoted fields with doubled quotes, a separator inside quotes, a
  // quote that is not closed before the line ends, and a last record with empty values.
  return "\xEF\xBB\xBFid;\"jm\xC3\xA9no\";obec\r\n1;\"Jan \"\"Honza\"\"\";Brno\r\n"
         "2;Jan;\"Brno;st\xC5\x99\x65\x64\r\n3;;\r\n";
}

// Opening must end with a table or with the failure message, never a crash or a hang;
// the document must stay usable afterwards.
void OpenAndUse(const test::TempDir& dir, const std::string& name, const std::string& bytes) {
  test::FakeHost host;
  TDupDocument document(host);
  host.document = &document;
  document.OpenFile(test::WriteFile(dir, name, bytes));
  ASSERT_TRUE(host.Balanced());
  // Any message means the open failed: there must be exactly one, it must start with the failure
  // sentence, and no records may be left.
  if (!host.messages.empty()) {
    ASSERT_EQ(host.messages.size(), 1u);
    // rfind from position 0 can match only at the start, so this is a prefix test.
    ASSERT_EQ(host.messages[0].rfind(u"Soubor se nepodařilo načíst!", 0), 0u);
    EXPECT_TRUE(document.Records().empty());
    return;
  }
  // Column 0 holds the record numbers, so more than one column means there is at least one value
  // column. The keys are the first and last view columns, which are the same column when there is
  // only one value column.
  if (document.Columns().size() > 1 && !document.Records().empty()) {
    document.AddKeyColumns({1, document.Columns().size() - 1});
    document.SetFocus(0, 1);
    document.SetOneDup(true);
    document.DeleteCheckedRecords();
    for (std::size_t i = 0; i < document.Records().size(); ++i) {
      for (std::size_t c = 0; c < document.Columns().size(); ++c) document.CellText(i, c);
    }
  }
  document.SaveText();
  ASSERT_TRUE(host.Balanced());
}

TEST(BadInput, TruncatedFilesOpenOrFailCleanly) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  test::TempDir dir;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"t.csv", SmallCsv()}, {"t.txt", SmallCsv()}, {"t.dbf", SmallDbf()}};
  for (const auto& [name, bytes] : files) {
    // length runs from 0 (an empty file) up to the whole file, so every cut point is tried.
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
      SCOPED_TRACE(name + " cut at " + std::to_string(length));
      OpenAndUse(dir, name, bytes.substr(0, length));
    }
  }
}

TEST(BadInput, RandomAndDamagedFilesOpenOrFailCleanly) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  test::TempDir dir;
  // A fixed seed gives the same files on every run, so a failing round can be repeated.
  std::mt19937 random(2024);
  const std::vector<std::string> starts = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF",
                                           "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"};
  // The 60 rounds cycle through the five starts, twelve times each. Each start is followed by 0 to
  // 599 random bytes and tried under all four names.
  for (int round = 0; round < 60; ++round) {
    std::string bytes = starts[round % starts.size()];
    const std::size_t length = random() % 600;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(random()));
    for (const char* name : {"r.csv", "r.txt", "r.dbf", "r.xls"}) {
      SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
      OpenAndUse(dir, name, bytes);
    }
  }
  // Valid files with a few bytes changed.
  for (const auto& [name, original] : std::vector<std::pair<std::string, std::string>>{
           {"d.dbf", SmallDbf()}, {"d.csv", SmallCsv()}}) {
    for (int round = 0; round < 200; ++round) {
      std::string bytes = original;
      // Three positions are overwritten, possibly the same one more than once.
      for (int k = 0; k < 3; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
      SCOPED_TRACE(name + " round " + std::to_string(round));
      OpenAndUse(dir, name, bytes);
    }
  }
}

// A first line of 65,535 separators over 100,000 short lines pads every record to 65,536
// values. Opening, detection (the most complete record kept, which counts values),
// deletion and its undo cost what the file stores, not records times the widest row:
// that would be billions of values, far past the limit.
TEST(BadInput, PaddingToAWideFirstLineCostsNothingPerRecord) {
  if (!test::AddressSpaceLimitWorks()) GTEST_SKIP() << "no memory limit under a sanitizer";
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  test::TempDir dir;
  std::string bytes(65535, ';');
  bytes += '\n';
  for (int i = 0; i < 100000; ++i) bytes += "a" + std::to_string(i % 100) + ";b\n";
  const std::u16string path = test::WriteFile(dir, "wide.csv", bytes);
  // 192 << 20 bytes is 192 MiB.
  const auto run = test::RunWithinMemory(std::size_t{192} << 20, [&] {
    test::NullHost host;
    TDupDocument document(host);
    document.Detection.IgnoreEmpty = true;
    document.Detection.Keep = TKeep::Complete;
    // 65,535 separators give 65,536 values, and the number column makes it 65,537.
    if (!document.OpenFile(path) || document.Columns().size() != 65537) return false;
    document.AddKeyColumns({1});
    // The keys a0 to a99 each occur 1,000 times, which gives 100 groups in which all 100,000
    // records are duplicates.
    if (document.GroupCount() != 100 || document.DuplicateCount() != 100000) return false;
    document.DeleteCheckedRecords();
    // Keeping one record per group leaves 100 records and holds 99,900 as removed.
    if (document.Records().size() != 100 || document.Removed().Count() != 99900) return false;
    if (document.Removed().RowLength(document.Removed().RowCount() - 1) != 65536) return false;
    document.Undo();
    // Row 0 of the table is the header, so row 100000 is the last record. In CellText, record
    // 99999 is that same record and view column 2 is its second value.
    return document.Records().size() == 100000 && document.Table().RowLength(100000) == 65536 &&
           document.CellText(99999, 2) == u"b" && host.messages == 0;
  });
  EXPECT_EQ(run, test::TLimitedRun::kDone);
}

}  // namespace
}  // namespace zd
