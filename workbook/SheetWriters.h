#pragma once
// A table saved as a workbook of one sheet: .xlsx and .ods. The values keep their
// meaning (workbook/CellTyping.h): numbers and dates become number and date cells, all
// else text, so that reading the workbook back gives the table it was written from.
// Rows are taken one after another from a row source and written as they come; nothing
// holds the sheet whole.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace zd {

class TStringTable;

// Rows to be written, values in the string table's lossless UTF-8 form. Asked for in
// order, each row possibly twice (a first look measures the columns).
class TRowSource {
 public:
  virtual ~TRowSource() = default;
  virtual std::size_t RowCount() const = 0;
  virtual std::size_t RowLength(std::size_t row) const = 0;
  virtual std::string_view Utf8(std::size_t row, std::size_t col) const = 0;
};

// A string table's rows.
class TTableRows : public TRowSource {
 public:
  explicit TTableRows(const TStringTable& table) : table_(table) {}
  std::size_t RowCount() const override;
  std::size_t RowLength(std::size_t row) const override;
  std::string_view Utf8(std::size_t row, std::size_t col) const override;

 private:
  const TStringTable& table_;
};

struct TSheetOptions {
  std::u16string SheetName;  // "List1" when empty
  // Row 0 holds the column names: bold, frozen above the rest, with a filter.
  bool Header = true;
};

enum class TWorkbookFormat { kXlsx, kOds };

// The largest sheet both formats hold, and the longest text of one cell (in UTF-16
// units, as the spreadsheet programs count).
inline constexpr std::size_t kSheetMaxRows = 1048576;
inline constexpr std::size_t kSheetMaxColumns = 16384;
inline constexpr std::size_t kCellMaxLength = 32767;

// What of the rows the format cannot hold, the first such thing named, or nullopt when
// everything fits. Checked before anything is written: a sheet is never cut short.
std::optional<platform::TFailure> SheetLimitFailure(const TRowSource& rows, TWorkbookFormat format);

// Writes the rows as the only sheet of a new workbook; the file that was there is
// replaced only once the new one is complete. Refuses (SheetLimitFailure) what does
// not fit.
platform::TResult WriteWorkbook(const TRowSource& rows, const std::u16string& fileName,
                                TWorkbookFormat format, const TSheetOptions& options);

}  // namespace zd
