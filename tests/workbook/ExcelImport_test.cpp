// The sheet scan of the Excel import, driven through a fake spreadsheet: a grid of texts.

#include "workbook/ExcelImport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zd {
namespace {

using Grid = std::vector<std::vector<std::u16string>>;  // rows of cells, from A1
using Rows = std::vector<std::vector<std::u16string>>;

// What the fake application holds, and what the tests look at afterwards.
struct FakeState {
  // Each Grid is one sheet, and the first is sheet number 1 for FakeWorkbook::Sheet.
  std::vector<Grid> sheets;                        // the workbook added from the file
  // A (row, column) pair counted from 1, matching CellText's arguments.
  std::optional<std::pair<int, int>> failingCell;  // reading it throws
  bool failAdd = false;
  // Raised by each fake's constructor and lowered by its destructor, so Import can check that it
  // is back to 0.
  int live = 0;  // fake objects not yet released
  // The file names the opener was called with, recorded only when opening did not fail.
  std::vector<std::u16string> added;
};

class FakeSheet final : public TSpreadsheetSheet {
 public:
  // Keeps references to the state and the grid, so both must outlive the sheet; the grids in
  // FakeState::sheets do.
  FakeSheet(FakeState& state, const Grid& grid) : state_(state), grid_(grid) { ++state_.live; }
  ~FakeSheet() override { --state_.live; }
  // Rows and columns count from 1. A cell past its row or past the grid reads as an empty text,
  // and the failing cell throws before anything is looked up.
  std::u16string CellText(int row, int column) override {
    if (state_.failingCell == std::make_pair(row, column)) {
      throw ESpreadsheetError("Buňku nelze přečíst.");
    }
    if (row > static_cast<int>(grid_.size())) return {};
    const auto& cells = grid_[static_cast<std::size_t>(row - 1)];
    if (column > static_cast<int>(cells.size())) return {};
    return cells[static_cast<std::size_t>(column - 1)];
  }
  // The last row holding a non-empty text, or 0 when none does, so a grid of empty strings counts
  // as an empty sheet.
  int LastRow() override {
    int last = 0;
    for (std::size_t r = 0; r < grid_.size(); ++r) {
      for (const auto& text : grid_[r]) {
        if (!text.empty()) last = static_cast<int>(r + 1);
      }
    }
    return last;
  }
  // The rightmost non-empty column over all rows, found apart from LastRow: for {{"", "", "c"},
  // {"d"}} it gives 3 while LastRow gives 2.
  int LastColumn() override {
    int last = 0;
    for (const auto& cells : grid_) {
      for (std::size_t c = 0; c < cells.size(); ++c) {
        if (!cells[c].empty()) last = std::max(last, static_cast<int>(c + 1));
      }
    }
    return last;
  }

 private:
  FakeState& state_;
  const Grid& grid_;
};

class FakeWorkbook final : public TSpreadsheetWorkbook {
 public:
  FakeWorkbook(FakeState& state, const std::vector<Grid>* sheets) : state_(state), sheets_(sheets) {
    ++state_.live;
  }
  ~FakeWorkbook() override { --state_.live; }
  int SheetCount() override { return static_cast<int>(sheets_->size()); }
  // The name is built from the sheet number written as one digit, such as "List 2".
  std::u16string SheetName(int number) override {
    return u"List " + std::u16string(1, static_cast<char16_t>(u'0' + number));
  }
  std::unique_ptr<TSpreadsheetSheet> Sheet(int number) override {
    // Throws for numbers outside 1..SheetCount. The failure test expects this message for sheet
    // numbers of 0 and below, so the import asks for those sheets; above the count it gives no
    // rows without an error.
    if (number < 1 || number > SheetCount()) throw ESpreadsheetError("Neplatné číslo listu.");
    return std::make_unique<FakeSheet>(state_, (*sheets_)[static_cast<std::size_t>(number - 1)]);
  }

 private:
  FakeState& state_;
  const std::vector<Grid>* sheets_;
};

// Opens the state's sheets as the workbook of any file.
TWorkbookOpener FakeOpener(FakeState& state) {
  // The lambda holds the state by reference, so the state must outlive the opener. A failing open
  // throws before the file name is recorded.
  return [&state](const std::u16string& fileName) {
    if (state.failAdd) throw ESpreadsheetError("Soubor není sešit.");
    state.added.push_back(fileName);
    return std::make_unique<FakeWorkbook>(state, &state.sheets);
  };
}

struct ImportResult {
  bool ok;
  Rows rows;
  std::u16string error;
};

// The table is taken by value, empty unless a test passes old contents, and is read back whether
// or not the import succeeded.
ImportResult Import(FakeState& state, int sheet, TStringTable table = {}) {
  const platform::TResult imported = ImportExcelTable(
      [&](const std::u16string& fileName) {
        if (state.failAdd) throw ESpreadsheetError("Soubor není sešit.");
        state.added.push_back(fileName);
        return std::make_unique<FakeWorkbook>(state, &state.sheets);
      },
      u"/data/sešit.xls", table, static_cast<std::int16_t>(sheet));
  // Checked after the import returns, on success and on failure alike.
  EXPECT_EQ(state.live, 0) << "every workbook and sheet is released";
  return {imported.Ok(), table.ToVectors(), imported.Failure().Text()};
}

TEST(ExcelImportTest, ScansTheUsedArea) {
  const struct {
    const char* name;
    Grid sheet;
    // Each expected table has LastRow rows of LastColumn cells, counted from A1. Empty rows and
    // columns before a value stay, those after the last value go, and short rows are padded with
    // empty texts.
    Rows expected;
  } cases[] = {
      {"empty sheet", {}, {}},
      {"a sheet of empty texts", {{u"", u""}, {u""}}, {}},
      {"one value", {{u"a"}}, {{u"a"}}},
      {"empty rows first are kept", {{}, {}, {}, {}, {u"e"}}, {{u""}, {u""}, {u""}, {u""}, {u"e"}}},
      {"empty rows between filled ones stay",
       {{u"a"}, {}, {}, {}, {}, {}, {u"g"}},
       {{u"a"}, {u""}, {u""}, {u""}, {u""}, {u""}, {u"g"}}},
      {"one empty row between",
       {{u"a", u"b"}, {}, {u"c"}},
       {{u"a", u"b"}, {u"", u""}, {u"c", u""}}},
      {"empty rows after the last value are not part of it", {{u"a"}, {}, {}}, {{u"a"}}},
      {"empty cells between values are kept",
       {{u"a", u"", u"", u"", u"", u"f"}},
       {{u"a", u"", u"", u"", u"", u"f"}}},
      {"empty cells after the last value are not part of it", {{u"a", u"", u""}}, {{u"a"}}},
      {"data that starts far right is read",
       {{u"", u"", u"", u"", u"e"}, {u"", u"", u"", u"", u"", u"f"}},
       {{u"", u"", u"", u"", u"e", u""}, {u"", u"", u"", u"", u"", u"f"}}},
      {"a later wider row widens the earlier ones",
       {{u"a", u"b"}, {u"c", u"d", u"e", u"f"}},
       {{u"a", u"b", u"", u""}, {u"c", u"d", u"e", u"f"}}},
      {"cells of earlier rows in columns a later row widened are read",
       {{u"a", u"", u"", u"", u"", u"x"}, {u"b", u"c", u"d", u"e", u"f", u"g"}},
       {{u"a", u"", u"", u"", u"", u"x"}, {u"b", u"c", u"d", u"e", u"f", u"g"}}},
      {"last row and last column from different cells",
       {{u"", u"", u"c"}, {u"d"}},
       {{u"", u"", u"c"}, {u"d", u"", u""}}},
      {"text of blanks is a value", {{u" "}, {u"", u"\t"}}, {{u" ", u""}, {u"", u"\t"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeState state;
    state.sheets = {c.sheet};
    const ImportResult result = Import(state, 1);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.error, u"");
    EXPECT_EQ(result.rows, c.expected);
    // The opener was called once, with the given path.
    EXPECT_EQ(state.added, std::vector<std::u16string>{u"/data/sešit.xls"});
  }
}

TEST(ExcelImportTest, ReadsTheChosenSheetAndGivesTheNames) {
  FakeState state;
  state.sheets = {Grid{{u"první"}}, Grid{{u"druhý", u"list"}}};
  EXPECT_EQ(Import(state, 2).rows, (Rows{{u"druhý", u"list"}}));
  // The names replace what the vector held, whether the sheet number is valid, above the count or
  // 0.
  for (const int sheet : {2, 3, 0}) {
    TStringTable table;
    std::vector<std::u16string> names{u"staré"};
    static_cast<void>(ImportExcelTable(FakeOpener(state), u"a.xls", table,
                                       static_cast<std::int16_t>(sheet), &names));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"List 1", u"List 2"})) << sheet;
  }
  state.failAdd = true;
  TStringTable table;
  std::vector<std::u16string> names{u"staré"};
  // A workbook that cannot be opened leaves no names at all.
  EXPECT_FALSE(ImportExcelTable(FakeOpener(state), u"a.xls", table, 1, &names));
  EXPECT_TRUE(names.empty());
}

TEST(ExcelImportTest, SheetNumberAboveTheCountGivesNoRows) {
  FakeState state;
  state.sheets = {Grid{{u"a"}}, Grid{{u"b"}}};
  // The old contents are cleared and the import still counts as a success.
  const ImportResult result = Import(state, 3, TStringTable{{u"stará data"}});
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.error, u"");
  EXPECT_EQ(result.rows, Rows{});
}

// A sheet that lists the columns holding values is asked for those cells only: one value
// at the far corner of the largest sheet costs its rows, not a call per cell of the area
// (which would not end in any reasonable time).
TEST(ExcelImportTest, ReadsOnlyTheColumnsASheetLists) {
  // A sheet whose used area is the whole 1,048,576 by 16,384 grid. Only two rows list any columns.
  class CornerSheet final : public TSpreadsheetSheet {
   public:
    int LastRow() override { return 1'048'576; }
    int LastColumn() override { return 16'384; }
    void ValueColumns(int row, std::vector<int>& columns) override {
      // The caller may pass the vector it used for an earlier row, so clearing first makes every
      // row not handled below list no columns.
      columns.clear();
      if (row == 1) columns = {1, 20'000};  // one past the area is ignored
      if (row == LastRow()) columns = {LastColumn()};
    }
    std::u16string CellText(int row, int column) override {
      if (row == 1 && column == 1) return u"A1";
      // Cells read without being listed would also come back empty. So the test's running time,
      // not its result, shows that only listed columns were asked for.
      return row == LastRow() && column == LastColumn() ? u"roh" : u"";
    }
  };
  // Not tied to a FakeState, so nothing counts live objects here.
  class OneSheetBook final : public TSpreadsheetWorkbook {
   public:
    int SheetCount() override { return 1; }
    std::u16string SheetName(int) override { return u"List1"; }
    std::unique_ptr<TSpreadsheetSheet> Sheet(int) override {
      return std::make_unique<CornerSheet>();
    }
  };
  TStringTable table;
  ASSERT_TRUE(ImportExcelTable(
      [](const std::u16string&) { return std::make_unique<OneSheetBook>(); }, u"a.xlsx", table, 1));
  ASSERT_EQ(table.RowCount(), 1'048'576u);
  // Row 1 is padded to the whole width even though its listed column 20,000 was dropped.
  EXPECT_EQ(table.RowLength(0), 16'384u);
  EXPECT_EQ(table.Value(0, 0), u"A1");
  // Table indices count from 0 and the sheet's from 1, so Value(1'048'575, 16'383) is the sheet's
  // last cell.
  EXPECT_EQ(table.Value(1'048'575, 16'383), u"roh");
  // A cell that no row listed reads as empty.
  EXPECT_EQ(table.Value(5, 5), u"");
}

TEST(ExcelImportTest, FailuresBecomeTheErrorText) {
  const TStringTable before{{u"stará", u"data"}};
  const Rows untouched = before.ToVectors();
  {
    SCOPED_TRACE("sheet number 0 or less");
    // -32768 is the smallest value the std::int16_t sheet number can take.
    for (const int sheet : {0, -1, -32768}) {
      FakeState state;
      state.sheets = {Grid{{u"a"}}};
      const ImportResult result = Import(state, sheet, before);
      EXPECT_FALSE(result.ok) << sheet;
      EXPECT_EQ(result.error, u"Neplatné číslo listu.");
      EXPECT_EQ(result.rows, Rows{}) << "the table is emptied before the sheet is asked for";
    }
  }
  {
    SCOPED_TRACE("the file cannot be opened");
    FakeState state;
    state.failAdd = true;
    const ImportResult result = Import(state, 1, before);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, u"Soubor není sešit.");
    // Opening fails before the table is emptied, so the old data stays.
    EXPECT_EQ(result.rows, untouched);
  }
  {
    SCOPED_TRACE("a cell cannot be read: the rows built so far stay");
    FakeState state;
    state.sheets = {Grid{{u"a", u"b"}, {u"c", u"d"}, {u"e", u"f"}}};
    // Row 2, column 2 holds "d". Reading it throws after row 1 has been read in full.
    state.failingCell = std::make_pair(2, 2);
    const ImportResult result = Import(state, 1, before);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, u"Buňku nelze přečíst.");
    // The row being read when the error came is in the result too, so there are two rows.
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0], (std::vector<std::u16string>{u"a", u"b"}));
  }
}

TEST(ExcelImportTest, AWorkbookThatCannotBeOpenedLeavesTheTable) {
  const TStringTable before{{u"stará data"}};
  TStringTable table = before;
  const platform::TResult failed = ImportExcelTable(
      [](const std::u16string&) -> std::unique_ptr<TSpreadsheetWorkbook> {
        // The opener throws with both a reason and a detail, and the result keeps them apart.
        throw ESpreadsheetError("Soubor nelze přečíst.", "Permission denied");
      },
      u"a.xls", table, 1);
  EXPECT_FALSE(failed);
  // The user reads Czech; the system's own words stay below.
  EXPECT_EQ(failed.Failure().Reason, u"Soubor nelze přečíst.");
  EXPECT_EQ(failed.Failure().Detail, u"Permission denied");
  // The table still compares equal to the copy taken before the import.
  EXPECT_EQ(table, before);
}

}  // namespace
}  // namespace zd
