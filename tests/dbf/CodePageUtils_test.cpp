/*
 * Checks the hand-typed code page table and its three lookups against fixed rows. Name lookup has
 * to match exactly, and number lookup has to return the first of two rows that share a number. The
 * table itself has to keep a shape that would show a dropped or doubled row. The row numbers here
 * are positions in CodePageTable, so adding or moving a row means changing these expectations
 * along with it.
 */
#include "dbf/CodePageUtils.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace zd {
namespace {

// Turns each UTF-16 unit into one char, so only ASCII text keeps its value; it is used for trace
// labels and for the display-name ordering check.
std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

// The cases show that the lookup is case-sensitive ("UTF-8" and "windows-1252" give -1), does no
// trimming ("utf-8 " gives -1) and no prefix matching ("windows" gives -1); the empty string finds
// row 0, and -1 means not found.
TEST(CodePageUtilsTest, IndexByName) {
  const struct {
    std::u16string_view name;
    int row;
  } cases[] = {
      {u"utf-8", 114},         {u"UTF-8", -1},
      {u"Windows-1252", 121},  {u"windows-1252", -1},
      {u"windows-1250", 14},   {u"OEM", 1},
      {u"ascii ANSI", 0},      {u"MAC", 2},
      {u"Arabic (DOS)", -1},   {u"", 0},
      {u"ibm852", 11},         {u"x-ebcdic-finlandsweden-euro", 47},
      {u"iso-2022-jp", 91},    {u"csISO2022JP", 93},
      {u"X-EBCDIC-Spain", 68}, {u"x-ebcdic-spain", -1},
      {u"Johab", 99},          {u"CP870", 66},
      {u"IBM437", 104},        {u"utf-8 ", -1},
      {u"windows", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(CodePageIndexByName(c.name), c.row);
  }
  // The found row's number is compared as text, not as an integer.
  EXPECT_EQ(CodePageTable[CodePageIndexByName(u"utf-8")].number, u"65001");
  EXPECT_EQ(CodePageTable[CodePageIndexByName(u"windows-1250")].number, u"1250");
}

// 50220 and 50222 sit in rows 91 and 92 under the same name, and name lookup of "iso-2022-jp"
// gives 91. 1143 gives row 47 even though rows 47 and 48 share that number, so the first matching
// row wins. Unknown numbers give -1 and an empty name.
TEST(CodePageUtilsTest, IndexAndNameByNumber) {
  const struct {
    std::uint16_t number;
    int row;
    std::u16string_view name;
  } cases[] = {
      {1143, 47, u"x-ebcdic-finlandsweden-euro"},
      {50220, 91, u"iso-2022-jp"},
      {50222, 92, u"iso-2022-jp"},
      {0, 0, u"ascii ANSI"},
      {1, 1, u"OEM"},
      {2, 2, u"MAC"},
      {37, 76, u"ebcdic-cp-us"},
      {1252, 121, u"Windows-1252"},
      {65001, 114, u"utf-8"},
      {65535, -1, u""},
      {3, -1, u""},
      {1250, 14, u"windows-1250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(CodePageIndexByNumber(c.number), c.row);
    EXPECT_EQ(CodePageNameByNumber(c.number), c.name);
  }
}

// The table is typed by hand: its shape catches a dropped or doubled row.
TEST(CodePageUtilsTest, TableShape) {
  // The count is asserted first because the loop below indexes up to kCodePageTableSize.
  ASSERT_EQ(CodePageTable.size(), 122u);
  std::set<std::u16string_view> numbers;
  for (int row = 0; row < kCodePageTableSize; ++row) {
    SCOPED_TRACE(row);
    const TCodePageEntry& e = CodePageTable[row];
    // Exactly rows 0 to 2 have no name; every other row must have one.
    EXPECT_EQ(e.name.empty(), row < 3);
    ASSERT_FALSE(e.number.empty());
    // No leading zeros unless the number is "0" itself, so "0850" would fail even though it
    // parses.
    EXPECT_TRUE(e.number == u"0" || e.number[0] != u'0');
    unsigned long value = 0;
    // Parses by hand so that any non-digit unit fails, and the value has to fit a 16-bit code page
    // number.
    for (char16_t c : e.number) {
      ASSERT_TRUE(c >= u'0' && c <= u'9');
      value = value * 10 + (c - u'0');
    }
    EXPECT_LE(value, 65535u);
    numbers.insert(e.number);
    // Ordering is checked from row 4 against row 3, so rows 0 to 2 stay outside the alphabetical
    // order. The comparison is case-insensitive, done by lowering both names.
    if (row > 3) {
      std::string before = Narrow(CodePageTable[row - 1].displayName);
      std::string here = Narrow(e.displayName);
      for (char& c : before) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (char& c : here) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_LE(before, here) << "display names are in ascending order";
    }
  }
  // 122 rows with 121 distinct number texts means exactly one duplicate pair, and the next two
  // lines pin it to rows 47 and 48.
  EXPECT_EQ(numbers.size(), 121u) << "only rows 47 and 48 share a number";
  EXPECT_EQ(CodePageTable[47].name, CodePageTable[48].name);
  EXPECT_EQ(CodePageTable[47].displayName, CodePageTable[48].displayName);
}

}  // namespace
}  // namespace zd
