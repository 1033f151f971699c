// Workbook files read through FreeXL: the cell texts, the sheets, the failures and damaged
// files. The workbooks in data/ come from tests/import/data/make_xls_fixtures.py.

#include "import/FreeXLSpreadsheet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "import/ExcelImport.h"
#include "import/ScriptUtils_IO.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::u16string>>;
using ::testing::HasSubstr;

fs::path DataFile(const char* name) {
  const char* dir = std::getenv("ZDVOJKY_TEST_DATA");
  return fs::path(dir ? dir : "tests/import/data") / name;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("zdvojky-xls-" + std::to_string(std::random_device{}()) + "-" +
             std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }
  fs::path Write(const std::string& name, const std::string& bytes) const {
    const fs::path file = path_ / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
  }

 private:
  fs::path path_;
};

// Open descriptors of this process: a workbook left open shows here.
std::size_t OpenFileCount() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"),
                                                fs::directory_iterator{}));
}

struct ImportResult {
  bool ok;
  Rows rows;
  std::string error;  // UTF-8, for readable failures
};

ImportResult Import(const fs::path& file, int sheet) {
  TArrayOfArrayOfString table{{u"stará data"}};
  std::u16string error;
  const std::size_t filesBefore = OpenFileCount();
  const bool ok = ImportExcelTable(platform::FromPath(file), table, error,
                                   static_cast<std::int16_t>(sheet), u"");
  EXPECT_EQ(OpenFileCount(), filesBefore) << "the workbook file is closed";
  return {ok, table.ToVectors(), platform::ToUtf8(error)};
}

TEST(FreeXLSpreadsheetTest, CellTextsFollowTheUserLocale) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  auto application = StartSpreadsheetApplication();
  application->AddWorkbook(platform::FromPath(DataFile("excel_values.xls")));
  ASSERT_EQ(application->WorkbookCount(), 1);
  auto workbook = application->Workbook(1);
  EXPECT_EQ(workbook->SheetCount(), 5);
  EXPECT_EQ(workbook->SheetName(1), u"Adresy");
  EXPECT_EQ(workbook->SheetName(2), u"Druhý list");
  EXPECT_EQ(workbook->SheetName(5), u"Daleká data");
  EXPECT_THROW(workbook->SheetName(6), ESpreadsheetError);
  auto sheet = workbook->Sheet(1);
  EXPECT_EQ(sheet->LastRow(), 6);
  EXPECT_EQ(sheet->LastColumn(), 5);

  const struct {
    int row, column;
    std::u16string text;
  } cases[] = {
      {1, 1, u"Jméno"},
      {2, 2, u"Žluťoučký"},
      {2, 3, u"Ústí nad Labem"},
      {3, 3, u"  mezery  "},
      {6, 4, u"Line\nbreak"},
      {6, 5, u"日本語 ☺"},
      {2, 4, u"42"},
      {3, 4, u"-7"},
      {2, 5, u"3,25"},
      {3, 5, u"-0,5"},
      {4, 1, u"1234567,891"},
      {4, 2, u"1E20"},
      {4, 3, u"0,0001234"},
      {4, 4, u"123456789012"},
      {4, 5, u"0,3"},
      {5, 1, u"29.2.2024"},
      {5, 2, u"29.2.2024 12:30:05"},
      {5, 3, u"29.2.2024"},  // midnight: the date alone
      {5, 4, u"7:05:09"},
      {5, 5, u"31.12.1999"},
      {6, 1, u"True"},
      {6, 2, u"False"},
      {6, 3, u""},       // an empty text
      {7, 1, u""},       // below the stored area
      {1, 6, u""},       // right of it
      {60000, 200, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << ", column " << c.column);
    EXPECT_EQ(sheet->CellText(c.row, c.column), c.text);
  }
}

TEST(FreeXLSpreadsheetTest, ImportsEachSheet) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const fs::path file = DataFile("excel_values.xls");
  {
    const ImportResult result = Import(file, 1);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.rows.size(), 6u);
    EXPECT_EQ(result.rows[1], (std::vector<std::u16string>{u"Jiří", u"Žluťoučký",
                                                           u"Ústí nad Labem", u"42", u"3,25"}));
  }
  {
    const ImportResult result = Import(file, 2);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.rows, (Rows{{u"druhý", u"", u"", u"", u""}, {u"", u"", u"", u"", u"E2"}}));
  }
  {
    // Booleans, error values and stored formula results, which FreeXL does not give.
    const ImportResult result = Import(file, 4);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.rows, (Rows{{u"2", u"84,5", u"True", u"#DIV/0!", u""},
                                 {u"#DIV/0!", u"#N/A", u"True", u"False", u"#REF!"}}));
  }
  {
    // Dates past 2100 and a time that rounds up to midnight, which FreeXL gets wrong.
    const ImportResult result = Import(file, 5);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.rows, (Rows{{u"28.2.2100", u"1.3.2100", u"31.12.2400", u"31.12.9999"},
                                 {u"15.6.2199 8:00:00", u"1.3.2024", u"23:59:59", u"1.1.1900"}}));
  }
  for (const int sheet : {3, 6, 32767}) {
    const ImportResult result = Import(file, sheet);
    EXPECT_TRUE(result.ok) << sheet << ": " << result.error;
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.rows, Rows{}) << sheet;
  }
  for (const int sheet : {0, -1}) {
    const ImportResult result = Import(file, sheet);
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error, HasSubstr("číslo listu " + std::to_string(sheet)));
    EXPECT_EQ(result.rows, Rows{});
  }
}

TEST(FreeXLSpreadsheetTest, FilesThatAreNotReadableWorkbooks) {
  TempDir dir;
  const std::string values = ReadBytes(DataFile("excel_values.xls"));
  ASSERT_GT(values.size(), 512u);
  const struct {
    const char* name;
    fs::path file;
    const char* message;
  } cases[] = {
      {"missing file", dir.Path() / "chybí.xls", "nelze otevřít"},
      {"a folder", DataFile(""), "nelze otevřít"},
      {"empty file", dir.Write("prázdný.xls", ""), "není sešit"},
      {"text", dir.Write("text.xls", "Jméno;Příjmení\r\nJan;Novák\r\n"), "není sešit"},
      {"Excel 4.0 worksheet",
       dir.Write("biff4.xls", std::string("\x09\x04\x06\x00\x00\x00\x10\x00", 8)),
       "Excel 2.1 až 4.0"},
      {"a newer workbook renamed",
       dir.Write("nový.xls", std::string("PK\x03\x04\x14\x00\x06\x00", 8) + "[Content_Types].xml"),
       "(.xlsx)"},
      {"password", DataFile("excel_password.xls"), "chráněn heslem"},
      {"header only", dir.Write("hlava.xls", values.substr(0, 512)), "poškozený"},
      {"signature and noise",
       dir.Write("šum.xls", values.substr(0, 8) + std::string(4096, '\x5A')), "poškozený"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportResult result = Import(c.file, 1);
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error, HasSubstr(c.message));
    EXPECT_EQ(result.rows, Rows{{u"stará data"}}) << "a failed open leaves the table alone";
  }
}

// The workbook is read by a child process; one that dies (a crash, the system ending it)
// must give a failure, not end the program.
TEST(FreeXLSpreadsheetTest, ReaderThatDiesGivesAFailure) {
  auto application = StartSpreadsheetApplication();
  application->AddWorkbook(platform::FromPath(DataFile("excel_values.xls")));
  std::ifstream children("/proc/self/task/" + std::to_string(::getpid()) + "/children");
  std::vector<pid_t> pids{std::istream_iterator<pid_t>(children), {}};
  if (pids.empty()) GTEST_SKIP() << "this kernel does not list child processes";
  for (const pid_t pid : pids) ::kill(pid, SIGKILL);
  auto workbook = application->Workbook(1);
  EXPECT_THROW(workbook->Sheet(1), ESpreadsheetError);
}

// Truncated and randomly altered workbooks: every import ends, with a message when it
// fails and with a rectangular table when it does not. Some of these (with this seed) make
// FreeXL itself crash.
TEST(FreeXLSpreadsheetTest, SurvivesDamagedWorkbooks) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  TempDir dir;
  const std::string values = ReadBytes(DataFile("excel_values.xls"));
  ASSERT_FALSE(values.empty());

  std::vector<std::string> damaged;
  for (std::size_t size = 0; size < values.size(); size += 61) {
    damaged.push_back(values.substr(0, size));
  }
  std::mt19937 random(20240229);
  for (int i = 0; i < 250; ++i) {
    std::string bytes = values;
    const int changes = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < changes; ++k) {
      // Half of the changes hit the workbook stream past the container's header, where
      // they reach the records rather than only the container.
      const std::size_t at = (k % 2 == 0 ? random() % bytes.size()
                                          : 512 + random() % (bytes.size() - 512));
      bytes[at] = static_cast<char>(random() % 256);
    }
    damaged.push_back(std::move(bytes));
  }

  int failures = 0;
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "damaged workbook " << i);
    const fs::path file = dir.Write("poškozený.xls", damaged[i]);
    const ImportResult result = Import(file, 1 + static_cast<int>(i % 2));
    if (!result.ok) {
      ++failures;
      EXPECT_FALSE(result.error.empty());
      continue;
    }
    for (const auto& row : result.rows) ASSERT_EQ(row.size(), result.rows.front().size());
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace zd
