// Booleans, error values and formula results read from a workbook's own records.

#include "import/XlsCellResults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace zd {
namespace {

// The workbook is read from the directory named by ZDVOJKY_TEST_DATA, or from the relative
// default. A file that cannot be opened yields an empty string, and each test's ASSERT_FALSE stops
// on that.
std::string Fixture() {
  const char* dir = std::getenv("ZDVOJKY_TEST_DATA");
  std::ifstream in(std::filesystem::path(dir ? dir : "tests/import/data") / "excel_values.xls",
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "row,column kind value" per result, for readable comparisons.
std::vector<std::string> Describe(const std::vector<TXlsCellResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) {
    // std::to_string prints six decimals, so 84.5 reads "84.500000" in the expected lists.
    std::string s = std::to_string(r.row) + "," + std::to_string(r.column) + " ";
    switch (r.kind) {
      case TXlsCellResult::Kind::kNumber: s += "number " + std::to_string(r.number); break;
      case TXlsCellResult::Kind::kText: s += "text " + r.text; break;
      case TXlsCellResult::Kind::kBoolean: s += r.boolean ? "true" : "false"; break;
      case TXlsCellResult::Kind::kEmpty: s += "empty"; break;
    }
    out.push_back(s);
  }
  return out;
}

TEST(XlsCellResultsTest, ReadsTheNamedSheet) {
  const std::string file = Fixture();
  ASSERT_FALSE(file.empty());
  // Results come back in row order, then column order. Error values such as #N/A come back as
  // text, and cells without a result come back as empty.
  EXPECT_EQ(Describe(ReadXlsCellResults(file, "Vzorce")),
            (std::vector<std::string>{"0,1 number 84.500000", "0,2 true", "0,3 text #DIV/0!",
                                      "0,4 empty", "1,0 text #DIV/0!", "1,1 text #N/A",
                                      "1,2 true", "1,3 false", "1,4 text #REF!"}));
  EXPECT_EQ(Describe(ReadXlsCellResults(file, "Adresy")),
            (std::vector<std::string>{"5,0 true", "5,1 false"}));
  // A sheet with no results and a sheet name not in the workbook both give an empty vector.
  EXPECT_TRUE(ReadXlsCellResults(file, "Prázdný").empty());
  EXPECT_TRUE(ReadXlsCellResults(file, "Není").empty());
}

// Runs in this process (the import runs it in a child), so a read outside the bytes or a
// loop in a sector chain would show here.
TEST(XlsCellResultsTest, SurvivesDamagedWorkbooks) {
  const std::string file = Fixture();
  ASSERT_FALSE(file.empty());
  // Reads every seventh truncation of the file, from zero bytes upward. The only check is that the
  // read returns.
  for (std::size_t size = 0; size < file.size(); size += 7) {
    ReadXlsCellResults(std::string_view(file).substr(0, size), "Vzorce");
  }
  // The fixed seed makes the 2000 damaged copies the same on every run. Each copy has between one
  // and eight random bytes overwritten.
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    std::string bytes = file;
    for (int k = 1 + static_cast<int>(random() % 8); k > 0; --k) {
      bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
    }
    const auto results = ReadXlsCellResults(bytes, "Vzorce");
    // Whatever the damage, any results returned must still be sorted by row and then by column.
    for (std::size_t j = 1; j < results.size(); ++j) {
      ASSERT_TRUE(results[j - 1].row < results[j].row ||
                  (results[j - 1].row == results[j].row &&
                   results[j - 1].column <= results[j].column));
    }
  }
}

}  // namespace
}  // namespace zd
