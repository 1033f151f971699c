#include <gtest/gtest.h>

#include <random>

#include "dbf/dbf_builder.h"
#include "platform/settings.h"

namespace zd::dbf {
namespace {

using testing::TableBuilder;
using testing::TempDir;

// Reads every value of a table; a failure with a message is a fine outcome, a crash,
// a hang or a runaway allocation is not.
void ReadEverything(const std::filesystem::path& p) {
  TDbf table;
  try {
    testing::OpenPath(table, p);
    const std::int32_t count = table.LiveRecordCount();
    std::int32_t seen = 0;
    for (table.First(); !table.Eof() && seen <= count; table.Next(), ++seen)
      for (int j = 0; j < table.FieldCount(); ++j) {
        try {
          (void)table.FieldText(j);
        } catch (const EConvertError&) {
        }
      }
    EXPECT_LE(seen, count);
  } catch (const std::runtime_error& e) {
    EXPECT_STRNE(e.what(), "");
  }
}

TEST(DbfRobustnessTest, DamagedTablesAndMemosNeverCrash) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  TempDir dir;
  const std::vector<std::pair<std::uint8_t, std::string>> sources = {
      {0x8B, TableBuilder({{"JMENO", 'C', 12},
                           {"CISLO", 'N', 8, 2},
                           {"DATUM", 'D', 8},
                           {"ANO", 'L', 1},
                           {"POZN", 'M', 10},
                           {"BIN", 'B', 10}})
                 .Version(0x8B)
                 .LangId(0x64)
                 .Record({"Řehoř", "  123.45", "20240229", "T", "         1", "         2"})
                 .Record({"x", "1", "1", "F", "         3", ""}, '*')
                 .Bytes()},
      {0x30, TableBuilder({{"A", 'C', 300},
                           {"I", 'I', 4},
                           {"Y", 'Y', 8},
                           {"T", 'T', 8},
                           {"B", 'B', 8},
                           {"M", 'M', 4},
                           {"_NULLFLAGS", '0', 1}})
                 .Version(0x30)
                 .Trailer(263)
                 .Record({"abc", testing::Le32(5), std::string(8, '\1'),
                          testing::Le32(2460370) + testing::Le32(5), std::string(8, '\2'),
                          testing::Le32(1)})
                 .Bytes()},
      {0x32, TableBuilder({{"V", 'V', 12, 0, 0x02},
                           {"Q", 'Q', 6},
                           {"W", 'W', 4},
                           {"M", 'M', 4},
                           {"_NullFlags", '0', 1, 0, 0x05}})
                 .Version(0x32)
                 .Trailer(263)
                 .Record({"abc\x03", "\x01\x02", testing::Le32(1), testing::Le32(1), "\x07"})
                 .Record({"plný řádek", "xyzxyz", testing::Le32(2), testing::Le32(2),
                          std::string(1, '\0')})
                 .Bytes()},
      {0x04, TableBuilder({{"N", '@', 8}, {"O", 'O', 8}, {"P", '+', 4}})
                 .Version(0x04)
                 .DriverName("DB852CZ0")
                 .Record({std::string(8, 'A'), std::string(8, 'B'), "CCCC"})
                 .Bytes()},
  };
  std::string dbt(2048, '\0');
  dbt[20] = 0;  // block size 0
  dbt.replace(512, 13, std::string("\xFF\xFF\x08\x00", 4) + testing::Le32(13) + "Hello");
  dbt.replace(1024, 6,
              "abc\x1A\x1A"
              "d");
  std::string fpt(1024, '\0');
  fpt[7] = 64;
  fpt.replace(64, 12, testing::Be32(1) + testing::Be32(4) + "memo");

  std::mt19937 random(20240229);
  for (const auto& [version, table] : sources) {
    const bool fox = version == 0x30 || version == 0x32;
    const std::string& memo = fox ? fpt : dbt;
    const std::string memoName = fox ? "r.fpt" : "r.dbt";
    // Every truncation of the table, then random damage to table and memo alike.
    for (std::size_t cut = 0; cut <= table.size(); cut += 7) {
      dir.Write("r.dbf", table.substr(0, cut));
      dir.Write(memoName, memo.substr(0, (cut * 13) % memo.size()));
      ReadEverything(dir.Path() / "r.dbf");
    }
    for (int round = 0; round < 150; ++round) {
      std::string t = table, m = memo;
      const int hits = 1 + int(random() % 8);
      for (int k = 0; k < hits; ++k) {
        t[random() % t.size()] = static_cast<char>(random());
        m[random() % m.size()] = static_cast<char>(random());
      }
      // Lengths and block sizes are where damage hurts most.
      if (round % 3 == 0) t[8 + random() % 4] = static_cast<char>(random());
      if (round % 5 == 0)
        m[fox ? 6 + random() % 2 : 20 + random() % 2] = static_cast<char>(random());
      SCOPED_TRACE(round);
      dir.Write("r.dbf", t);
      dir.Write(memoName, m);
      ReadEverything(dir.Path() / "r.dbf");
    }
  }
}

}  // namespace
}  // namespace zd::dbf
