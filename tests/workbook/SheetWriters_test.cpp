// The workbook writers: what each value becomes, what does not fit, and random tables
// read back through the program's own readers unchanged.

#include "workbook/SheetWriters.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/StringTable.h"
#include "platform/locale.h"
#include "platform/settings.h"
#include "platform/utf.h"
#include "support/TempDir.h"
#include "workbook/CellTyping.h"
#include "workbook/ExcelImport.h"

namespace zd {
namespace {

class SheetWritersTest : public ::testing::Test {
 protected:
  // Each test runs under Czech settings, so numbers take a decimal comma and dates the
  // day.month.year form.
  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  // A fresh directory for the files each test writes.
  test::TempDir dir_;
};

TEST_F(SheetWritersTest, ValueBecomesNumberOrDateOnlyWhenItReadsBackTheSame) {
  struct Case {
    const char* text;
    TCellKind kind;
    double value;
  };
  // A text stays text unless the number or date would be written back in exactly this form. So
  // leading zeros, a trailing decimal zero, a plus sign, a lower-case exponent, "-0" and sixteen
  // or more digits all stay text. So do a padded day or month and a time without seconds or at
  // midnight.
  const Case cases[] = {
      {"123,5", TCellKind::kNumber, 123.5},
      {"-7", TCellKind::kNumber, -7},
      {"0", TCellKind::kNumber, 0},
      {"0,25", TCellKind::kNumber, 0.25},
      {"1E-5", TCellKind::kNumber, 1e-5},
      {"999999999999999", TCellKind::kNumber, 999999999999999.0},
      {"110 00", TCellKind::kText, 0},
      {"0012", TCellKind::kText, 0},
      {"+420 777 123 456", TCellKind::kText, 0},
      {"+5", TCellKind::kText, 0},
      {"12345678901234567", TCellKind::kText, 0},
      {"1234567890123456", TCellKind::kText, 0},
      {"1,50", TCellKind::kText, 0},
      {"1.5", TCellKind::kText, 0},
      {"-0", TCellKind::kText, 0},
      {"1e-5", TCellKind::kText, 0},
      {",5", TCellKind::kText, 0},
      {"INF", TCellKind::kText, 0},
      {"12 ", TCellKind::kText, 0},
      {"29.2.2024", TCellKind::kDate, 45351},
      {"1.3.1900", TCellKind::kDate, 61},
      {"29.2.2024 12:30:00", TCellKind::kDateTime, 45351.5208333333},
      {"29.2.2023", TCellKind::kText, 0},
      {"29.02.2024", TCellKind::kText, 0},
      {"29.2.2024 0:00:00", TCellKind::kText, 0},
      {"28.2.1900", TCellKind::kText, 0},
      {"29.2.2024 12:30", TCellKind::kText, 0},
      {"1.2.3.4", TCellKind::kText, 0},
      {"Novák", TCellKind::kText, 0},
      {"", TCellKind::kText, 0},
  };
  // Worked example: 29.2.2024 is day 45351, and 12:30:00 adds 12.5 / 24 = 0.5208333 of a day.
  const TCellTyper typer;
  for (const Case& c : cases) {
    const TTypedCell cell = typer.Classify(c.text);
    EXPECT_EQ(cell.Kind, c.kind) << c.text;
    // Text cases carry no value to compare.
    if (c.kind != TCellKind::kText) {
      EXPECT_NEAR(cell.Value, c.value, 1e-9) << c.text;
    }
  }
}

TEST_F(SheetWritersTest, TypingFollowsTheUsersForms) {
  // Nested inside the fixture's Czech settings. Under English settings the point is the decimal
  // mark and the comma makes text, and dates follow DateToText's form.
  platform::ScopedSettings english("en_US.UTF-8");
  const TCellTyper typer;
  EXPECT_EQ(typer.Classify("123.5").Kind, TCellKind::kNumber);
  EXPECT_EQ(typer.Classify("123,5").Kind, TCellKind::kText);
  EXPECT_EQ(typer.Classify(platform::ToUtf8(platform::DateToText(2024, 2, 29))).Kind,
            TCellKind::kDate);
}

TEST_F(SheetWritersTest, WhatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    TStringTable table;
    TWorkbookFormat format;
    std::u16string named;  // a part of the reason
  };
  TStringTable wide;
  wide.AppendRow();
  wide.AppendRow();
  // Row index 0 stays empty and row index 1 gets kSheetMaxColumns + 1 values. The message calls
  // this row 2 with 16 385 values.
  for (std::size_t c = 0; c <= kSheetMaxColumns; ++c) wide.Append(1, u"x");
  TStringTable tall;
  // One row past the limit, with every row empty.
  tall.SetRowCount(kSheetMaxRows + 1);
  const std::u16string longValue(kCellMaxLength + 1, u'a');
  // Characters outside the basic plane count twice, as the spreadsheet programs count.
  std::u16string longPairs;
  // kCellMaxLength / 2 + 1 pairs count one past the limit, so the message expects 32 768.
  for (std::size_t i = 0; i < kCellMaxLength / 2 + 1; ++i) longPairs += u"😀";
  std::vector<Case> cases;
  cases.push_back({std::move(wide), TWorkbookFormat::kXlsx, u"řádek 2 má 16 385 hodnot"});
  cases.push_back({std::move(tall), TWorkbookFormat::kOds, u"má 1 048 577 řádků"});
  cases.push_back({TStringTable{{u"a", u"b"}, {u"c", longValue}}, TWorkbookFormat::kXlsx,
                   u"hodnota v řádku 2, sloupci 2 má 32 768 znaků"});
  cases.push_back({TStringTable{{u"a", longPairs}}, TWorkbookFormat::kOds,
                   u"hodnota v řádku 1, sloupci 2 má 32 768 znaků"});
  // Control characters, U+0000 included, are refused for OpenDocument, and the reason names the
  // code point.
  cases.push_back({TStringTable{{u"a"}, {u"x\u0001y"}}, TWorkbookFormat::kOds, u"U+0001"});
  cases.push_back(
      {TStringTable{{u"a"}, {std::u16string(u"x\0y", 3)}}, TWorkbookFormat::kOds, u"U+0000"});
  for (Case& c : cases) {
    const auto path = dir_.File(c.format == TWorkbookFormat::kXlsx ? "out.xlsx" : "out.ods");
    // A file already at the path must keep its content when the table is refused.
    dir_.Write(path.filename().string(), "old");
    const platform::TResult result =
        WriteWorkbook(TTableRows(c.table), test::TempDir::U16(path), c.format, {});
    ASSERT_FALSE(result.Ok()) << platform::ToUtf8(c.named);
    // Counts are grouped with non-breaking spaces.
    std::u16string reason = result.Failure().Reason;
    for (char16_t& ch : reason) {
      if (ch == u'\u00A0' || ch == u'\u202F') ch = u' ';
    }
    EXPECT_NE(reason.find(c.named), std::u16string::npos) << platform::ToUtf8(reason);
    // Every reason also mentions CSV.
    EXPECT_NE(reason.find(u"CSV"), std::u16string::npos);
    EXPECT_EQ(test::TempDir::Read(path), "old");
  }
  // Just at the limits, all is written.
  const TStringTable fits{{u"a", std::u16string(kCellMaxLength, u'b')}};
  // Exactly kCellMaxLength characters passes the limit check.
  EXPECT_TRUE(SheetLimitFailure(TTableRows(fits), TWorkbookFormat::kXlsx) == std::nullopt);
}

// A value of the kinds real lists hold, in one of the forms that must survive.
std::u16string RandomValue(std::mt19937& random) {
  static const std::vector<std::u16string> kFixed = {u"0012",
                                                     u"110 00",
                                                     u"+420 777 123 456",
                                                     u"12345678901234567",
                                                     u"1,50",
                                                     u"123,5",
                                                     u"-7",
                                                     u"29.2.2024",
                                                     u"29.2.2024 12:30:00",
                                                     u"31.12.1899",
                                                     u"Příliš žluťoučký kůň",
                                                     u"  dvě mezery  ",
                                                     u"řádek\nřádek",
                                                     u"tab\tulátor",
                                                     u"a\r\nb",
                                                     u"<&>\"'",
                                                     u"_x0041_",
                                                     u"x\u0001y",
                                                     u"😀",
                                                     u"=1+1",
                                                     u"TRUE",
                                                     u"1E-5",
                                                     u" ",
                                                     u"0,1"};
  // Six ways, two of which pick from kFixed. The others give an empty text, a whole number from
  // -100000 to 99999, a date and time, or a random text of letters.
  switch (random() % 6) {
    case 0:
      return {};
    case 1:
      return platform::FromUtf8(std::to_string(static_cast<int>(random() % 200000) - 100000));
    case 2: {
      // Days stop at 28, so every month and year gives a valid date.
      const int day = 1 + static_cast<int>(random() % 28),
                month = 1 + static_cast<int>(random() % 12);
      return platform::DateTimeToText(
          1950 + static_cast<int>(random() % 100), month, day, static_cast<int>(random() % 24),
          static_cast<int>(random() % 60), static_cast<int>(random() % 60));
    }
    case 3: {
      // Usually 1 to 12 characters, but about one value in twenty runs up to 3000.
      std::u16string text(1 + random() % (random() % 20 == 0 ? 3000 : 12), u'a');
      const std::u16string_view letters = u"aábčďeéěiíňoóřšťuúůyýž AZ,.-";
      for (char16_t& c : text) c = letters[random() % letters.size()];
      return text;
    }
    default:
      return kFixed[random() % kFixed.size()];
  }
}

TStringTable RandomTable(std::mt19937& random, std::size_t rows, std::size_t columns) {
  TStringTable table;
  // Rows are made first and then filled by appending, so every row gets exactly columns values.
  table.SetRowCount(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns; ++c) {
      std::u16string value = RandomValue(random);
      // The readers end a sheet at its last value, and a row at the widest one: the
      // table's last row and first column hold one, so that its size stays.
      if (value.empty() && (r + 1 == rows || c == 0)) value = u"x";
      table.Append(r, value);
    }
  }
  return table;
}

TEST_F(SheetWritersTest, RandomTablesReadBackUnchanged) {
  std::mt19937 random(24);
  // Six random tables per format, each of 1 to 60 rows and 1 to 9 columns.
  for (const auto format : {TWorkbookFormat::kXlsx, TWorkbookFormat::kOds}) {
    for (int round = 0; round < 6; ++round) {
      const TStringTable table = RandomTable(random, 1 + random() % 60, 1 + random() % 9);
      TStringTable usable = table;
      const bool ods = format == TWorkbookFormat::kOds;
      if (ods) {
        // OpenDocument cannot hold control characters: such values are refused (above).
        for (std::size_t r = 0; r < usable.RowCount(); ++r) {
          for (std::size_t c = 0; c < usable.RowLength(r); ++c) {
            // Only the value with U+0001 is replaced. Line ends and tabs stay, and the write must
            // still succeed with them.
            if (usable.Value(r, c) == u"x\u0001y") usable.Set(r, c, u"xy");
          }
        }
      }
      const auto path = dir_.File(ods ? "t.ods" : "t.xlsx");
      TSheetOptions options;
      // The header flag alternates between rounds and must not change the rows read back.
      options.Header = round % 2 == 0;
      // An empty name leaves the default "List1", as the check below expects.
      options.SheetName = round % 3 == 0 ? u"Adresy 2024" : u"";
      const platform::TResult written =
          WriteWorkbook(TTableRows(usable), test::TempDir::U16(path), format, options);
      ASSERT_TRUE(written.Ok()) << platform::ToUtf8(written.Failure().Text());
      TStringTable back;
      std::vector<std::u16string> names;
      // The table is read back through the program's own import, using the path overload and sheet
      // 1.
      const platform::TResult read = ImportExcelTable(test::TempDir::U16(path), back, 1, &names);
      ASSERT_TRUE(read.Ok()) << platform::ToUtf8(read.Failure().Text()) << path;
      ASSERT_EQ(names.size(), 1u);
      EXPECT_EQ(names[0], round % 3 == 0 ? u"Adresy 2024" : u"List1");
      // The row counts match because RandomTable always puts a value in the last row.
      ASSERT_EQ(back.RowCount(), usable.RowCount());
      for (std::size_t r = 0; r < usable.RowCount(); ++r) {
        EXPECT_EQ(back.RowValues(r), usable.RowValues(r))
            << "row " << r << (ods ? " ods" : " xlsx");
      }
    }
  }
}

// The sheet's part as it is stored in the archive, still deflated, and its size unpacked.
std::string StoredPart(const std::string& archive, const char* name, zip_uint64_t& size) {
  // On any failure this returns an empty string and leaves size as it was.
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, nullptr);
  if (!zip) return {};
  std::string bytes;
  zip_stat_t st;
  zip_file_t* file = nullptr;
  // ZIP_FL_COMPRESSED reads the raw deflated bytes, so comp_size bytes are expected, while st.size
  // is the unpacked size.
  if (zip_stat(zip, name, 0, &st) == 0 && (file = zip_fopen(zip, name, ZIP_FL_COMPRESSED))) {
    size = st.size;
    bytes.resize(st.comp_size);
    // A short read counts as a failure.
    if (zip_fread(file, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) {
      bytes.clear();
    }
    zip_fclose(file);
  }
  zip_close(zip);
  return bytes;
}

// A sheet of several megabytes of XML is made and deflated in many chunks, on two
// threads or, with one processor, on this one: both ways give the same rows in order, and
// the same deflated bytes.
TEST_F(SheetWritersTest, LargeSheetsReadBackUnchangedOnOneThreadOrTwo) {
  std::mt19937 random(2024);
  const TStringTable table = RandomTable(random, 20000, 6);
  // The variable is restored at the end, or removed if it was not set.
  const char* before = std::getenv("ZDVOJKY_THREADS");
  const std::string saved = before ? before : "";
  // Indexed by the ods flag, 0 for xlsx and 1 for ods. The one-thread run fills both and the
  // two-thread run compares against them.
  std::string stored[2];
  for (const char* threads : {"1", "2"}) {
    ::setenv("ZDVOJKY_THREADS", threads, 1);
    for (const auto format : {TWorkbookFormat::kXlsx, TWorkbookFormat::kOds}) {
      const bool ods = format == TWorkbookFormat::kOds;
      TStringTable usable = table;
      // The same replacement as in the random round trip, since OpenDocument refuses U+0001.
      for (std::size_t r = 0; r < usable.RowCount(); ++r) {
        for (std::size_t c = 0; c < usable.RowLength(r); ++c) {
          if (usable.Value(r, c) == u"x\u0001y") usable.Set(r, c, u"xy");
        }
      }
      const auto path = dir_.File(ods ? "big.ods" : "big.xlsx");
      const platform::TResult written =
          WriteWorkbook(TTableRows(usable), test::TempDir::U16(path), format, {});
      ASSERT_TRUE(written.Ok()) << platform::ToUtf8(written.Failure().Text());
      TStringTable back;
      ASSERT_TRUE(ImportExcelTable(test::TempDir::U16(path), back, 1, nullptr).Ok());
      ASSERT_EQ(back.RowCount(), usable.RowCount()) << threads << " " << path;
      for (std::size_t r = 0; r < usable.RowCount(); ++r) {
        ASSERT_EQ(back.RowValues(r), usable.RowValues(r)) << "row " << r << ", " << threads;
      }
      zip_uint64_t size = 0;
      const std::string part =
          StoredPart(path.string(), ods ? "content.xml" : "xl/worksheets/sheet1.xml", size);
      // 3u << 20 is 3 MiB of unpacked XML.
      ASSERT_GT(size, 3u << 20) << "too small to be made in several chunks";
      if (stored[ods].empty()) {
        stored[ods] = part;
      } else {
        // The deflated bytes must match exactly, so the output cannot depend on the thread count.
        EXPECT_TRUE(part == stored[ods])
            << "the deflated part differs on " << threads << " thread(s)";
      }
    }
  }
  if (before) {
    ::setenv("ZDVOJKY_THREADS", saved.c_str(), 1);
  } else {
    ::unsetenv("ZDVOJKY_THREADS");
  }
}

}  // namespace
}  // namespace zd
