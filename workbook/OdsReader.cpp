// OpenDocument spreadsheets (.ods): every sheet is a table in content.xml. Rows and
// cells may stand for many equal ones (number-rows-repeated, number-columns-repeated);
// they are kept as one entry with a count, so that the millions of empty rows and
// columns an office suite writes after the data cost nothing.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/StringTable.h"
#include "platform/utf.h"
#include "workbook/SheetCells.h"
#include "workbook/WorkbookDates.h"
#include "workbook/ZipPackage.h"
#include "workbook/ZipReaders.h"
#include "workbook/ZipWorkbook.h"

namespace zd {

namespace {

constexpr std::string_view kContent = "content.xml";
constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kTextNs = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view kDrawNs = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr std::string_view kCalcExtNs =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

// A repeat count as written; absent or unreadable counts are 1, and counts are kept in
// 64 bits so that a huge one cannot wrap round.
std::uint64_t RepeatCount(const char* text) {
  if (text == nullptr) return 1;
  const std::string_view v(text);
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), count);
  if (error == std::errc::result_out_of_range) return UINT64_MAX;
  if (error != std::errc() || count == 0) return 1;
  return count;
}

// The tables of the spreadsheet (not those nested in cells), by their depth.
class TTableTracker {
 public:
  // True when the element opens or closes a top-level table.
  bool Start(const TXmlName& name) {
    if (name.Is(kOfficeNs, "spreadsheet")) {
      inSpreadsheet_ = true;
      return false;
    }
    if (!inSpreadsheet_ || !name.Is(kTableNs, "table")) return false;
    return ++tables_ == 1;
  }
  bool End(const TXmlName& name) {
    if (name.Is(kOfficeNs, "spreadsheet")) {
      inSpreadsheet_ = false;
      return false;
    }
    if (!inSpreadsheet_ || !name.Is(kTableNs, "table") || tables_ == 0) return false;
    return --tables_ == 0;
  }
  // Inside a top-level table and in none nested in it.
  bool InTable() const noexcept { return tables_ == 1; }

 private:
  bool inSpreadsheet_ = false;
  int tables_ = 0;
};

// ISO 8601 duration of a time cell ("PT08H30M00S", "P1DT2H", "-PT1H") in days.
bool ParseDuration(std::string_view text, double& days) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text[0] != 'P') return false;
  text.remove_prefix(1);
  bool inTime = false;
  bool any = false;
  double seconds = 0;
  while (!text.empty()) {
    if (text[0] == 'T') {
      inTime = true;
      text.remove_prefix(1);
      continue;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end == text.data() + text.size() || value < 0) return false;
    const char unit = *end;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    if (!inTime && unit == 'D')
      seconds += value * 86400;
    else if (!inTime && unit == 'W')
      seconds += value * 7 * 86400;
    else if (inTime && unit == 'H')
      seconds += value * 3600;
    else if (inTime && unit == 'M')
      seconds += value * 60;
    else if (inTime && unit == 'S')
      seconds += value;
    else
      return false;  // years and months have no fixed length
    any = true;
  }
  if (!any) return false;
  days = (negative ? -seconds : seconds) / 86400;
  return true;
}

// Reads every sheet of the content part in one pass: the part is the whole workbook, and
// a large one takes longer to decompress and parse than its cells take to store.
class TContentHandler final : public TXmlHandler {
 public:
  struct TSheet {
    std::u16string name;
    std::unique_ptr<TCellsSheet> sheet;
  };

  TContentHandler(std::vector<TSheet>& sheets, const TZipPackage& package)
      : sheets_(sheets), package_(package) {}

  void StartElement(const TXmlName& name, const TXmlAttributes& attributes) override {
    ++depth_;
    if (tables_.Start(name)) {
      const char* sheetName = attributes.Find(kTableNs, "name");
      sheets_.push_back(TSheet{platform::FromUtf8(sheetName ? sheetName : ""),
                               std::make_unique<TCellsSheet>(nullptr)});
      cells_ = &sheets_.back().sheet->Cells();
      row_ = 0;
      cellDepth_ = paragraphDepth_ = skipDepth_ = 0;
      return;
    }
    if (cells_ == nullptr) return;
    if (cellDepth_ != 0) {
      StartInCell(name, attributes);
      return;
    }
    if (!tables_.InTable()) return;
    if (name.Is(kTableNs, "table-row")) {
      rowRepeat_ = RepeatCount(attributes.Find(kTableNs, "number-rows-repeated"));
      column_ = 0;
      if (row_ < TSheetCells::kMaxRows) {
        cells_->BeginRow(static_cast<std::uint32_t>(row_ + 1),
                         static_cast<std::uint32_t>(
                             std::min<std::uint64_t>(rowRepeat_, TSheetCells::kMaxRows - row_)));
      }
    } else if (name.Is(kTableNs, "table-cell") || name.Is(kTableNs, "covered-table-cell")) {
      StartCell(name.Is(kTableNs, "covered-table-cell"), attributes);
    }
  }

  void EndElement(const TXmlName& name) override {
    --depth_;
    if (tables_.End(name)) {
      if (cells_ != nullptr) cells_->Finish();
      cells_ = nullptr;
      return;
    }
    if (cells_ == nullptr) return;
    if (cellDepth_ != 0) {
      if (depth_ + 1 == cellDepth_) {
        EndCell();
      } else if (skipDepth_ != 0 && depth_ + 1 == skipDepth_) {
        skipDepth_ = 0;
      } else if (depth_ + 1 == paragraphDepth_) {
        paragraphDepth_ = 0;
      }
      return;
    }
    if (tables_.InTable() && name.Is(kTableNs, "table-row")) {
      row_ = rowRepeat_ > UINT64_MAX - row_ ? UINT64_MAX : row_ + rowRepeat_;
    }
  }

  void Characters(std::string_view text) override {
    if (paragraphDepth_ != 0 && skipDepth_ == 0) text_.append(text);
  }

 private:
  void StartCell(bool covered, const TXmlAttributes& attributes) {
    cellDepth_ = depth_;
    text_.clear();
    paragraphs_ = 0;
    valueType_.clear();
    value_.clear();
    covered_ = covered;
    // One look at each attribute: a sheet has millions of cells. Where a name comes
    // twice (through two prefixes of one namespace), the first counts.
    const char* repeat = nullptr;
    const char* calcType = nullptr;
    const char* type = nullptr;
    const char* values[std::size(kValueAttributes)] = {};
    const auto take = [](const char*& slot, const char* value) {
      if (slot == nullptr) slot = value;
    };
    for (const char** a = attributes.Raw(); *a != nullptr; a += 2) {
      const TXmlName name = attributes.Name(a[0]);
      if (name.ns == kOfficeNs) {
        if (name.local == "value-type") take(type, a[1]);
        for (std::size_t i = 0; i < std::size(kValueAttributes); ++i) {
          if (name.local == kValueAttributes[i]) take(values[i], a[1]);
        }
      } else if (name.Is(kTableNs, "number-columns-repeated")) {
        take(repeat, a[1]);
      } else if (name.Is(kCalcExtNs, "value-type")) {
        take(calcType, a[1]);
      }
    }
    columnRepeat_ = RepeatCount(repeat);
    if (covered) {
      // The cells a merged area covers: only its first cell's value counts.
      skipDepth_ = depth_;
      return;
    }
    if (calcType != nullptr && std::string_view(calcType) == "error") {
      valueType_ = "error";
    } else if (type != nullptr) {
      valueType_ = type;
    }
    const char* value = nullptr;
    if (valueType_ == "float" || valueType_ == "percentage" || valueType_ == "currency") {
      value = values[0];
    } else if (valueType_ == "date") {
      value = values[1];
    } else if (valueType_ == "time") {
      value = values[2];
    } else if (valueType_ == "boolean") {
      value = values[3];
    } else if (valueType_ == "string") {
      value = values[4];
    }
    hasValue_ = value != nullptr;
    if (hasValue_) value_ = value;
  }

  // The office: attributes that hold a cell's value, by its type.
  static constexpr std::string_view kValueAttributes[] = {"value", "date-value", "time-value",
                                                          "boolean-value", "string-value"};

  void StartInCell(const TXmlName& name, const TXmlAttributes& attributes) {
    if (skipDepth_ != 0) return;
    if (depth_ == cellDepth_ + 1) {
      if (name.Is(kTextNs, "p") || name.Is(kTextNs, "h")) {
        // Paragraphs of a cell are its lines.
        if (paragraphs_++ > 0) text_.push_back('\n');
        paragraphDepth_ = depth_;
      } else {
        // Comments, shapes and anything else in the cell is not its value.
        skipDepth_ = depth_;
      }
      return;
    }
    if (paragraphDepth_ == 0) return;
    if (name.ns == kDrawNs || name.Is(kOfficeNs, "annotation") || name.Is(kTextNs, "note") ||
        name.Is(kTextNs, "ruby-text")) {
      skipDepth_ = depth_;
    } else if (name.Is(kTextNs, "s")) {
      AppendSpaces(RepeatCount(attributes.Find(kTextNs, "c")));
    } else if (name.Is(kTextNs, "tab")) {
      text_.push_back('\t');
    } else if (name.Is(kTextNs, "line-break")) {
      text_.push_back('\n');
    }
  }

  // A run of spaces is written as a count; what the counts may add is bounded by what
  // the file has given so far, so a small file cannot ask for gigabytes of spaces.
  void AppendSpaces(std::uint64_t count) {
    const std::uint64_t budget = 16 * package_.BytesRead() + 65536;
    if (count > budget - std::min(budget, spaces_)) count = budget - std::min(budget, spaces_);
    spaces_ += count;
    text_.append(static_cast<std::size_t>(count), ' ');
  }

  void EndCell() {
    const std::uint64_t first = column_ + 1;
    column_ = columnRepeat_ > UINT64_MAX - column_ ? UINT64_MAX : column_ + columnRepeat_;
    cellDepth_ = 0;
    paragraphDepth_ = 0;
    skipDepth_ = 0;
    if (covered_) return;
    if (!hasValue_ && text_.empty()) return;
    if (row_ >= TSheetCells::kMaxRows || first > TSheetCells::kMaxColumns) FailSheetTooLarge();
    const auto column = static_cast<std::uint32_t>(first);
    const auto repeat = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(columnRepeat_, TSheetCells::kMaxColumns - first + 1));
    if (hasValue_) {
      if (valueType_ == "float" || valueType_ == "percentage" || valueType_ == "currency") {
        double number = 0;
        const auto [end, error] =
            std::from_chars(value_.data(), value_.data() + value_.size(), number);
        if (error == std::errc() && end == value_.data() + value_.size()) {
          cells_->AddNumber(column, number, TNumberKind::kNumber, repeat);
          return;
        }
      } else if (valueType_ == "date") {
        double serial = 0;
        TNumberKind kind = TNumberKind::kNumber;
        if (ParseIsoDateTime(value_, serial, kind)) {
          cells_->AddNumber(column, serial, kind, repeat);
          return;
        }
      } else if (valueType_ == "time") {
        double days = 0;
        if (ParseDuration(value_, days) && days >= 0) {
          // A duration of a day or more counts its hours (296296:17:36), as elapsed time
          // does in the other formats; a shorter one reads as a time of day.
          const bool underOneDay = std::llround(days * 86400) < 86400;
          cells_->AddNumber(column, days, underOneDay ? TNumberKind::kTime : TNumberKind::kHours,
                            repeat);
          return;
        }
      } else if (valueType_ == "boolean") {
        if (value_ == "true" || value_ == "1") {
          cells_->AddBoolean(column, true, repeat);
          return;
        }
        if (value_ == "false" || value_ == "0") {
          cells_->AddBoolean(column, false, repeat);
          return;
        }
      } else if (valueType_ == "string") {
        cells_->AddText(column, value_, repeat);
        return;
      }
    }
    // No value of its type, or one that cannot be read: the text the cell shows, so
    // that nothing is lost.
    cells_->AddText(column, text_, repeat);
  }

  std::vector<TSheet>& sheets_;
  const TZipPackage& package_;
  TTableTracker tables_;
  TSheetCells* cells_ = nullptr;  // of the table being read

  int depth_ = 0;          // of the current element
  std::uint64_t row_ = 0;  // rows before the current one
  std::uint64_t rowRepeat_ = 1;
  std::uint64_t column_ = 0;  // columns before the current cell
  std::uint64_t columnRepeat_ = 1;
  std::uint64_t spaces_ = 0;

  int cellDepth_ = 0;       // of the open cell, 0 outside cells
  int paragraphDepth_ = 0;  // of the open paragraph of that cell
  int skipDepth_ = 0;       // of an element whose content is not the cell's value
  int paragraphs_ = 0;
  std::string text_;
  std::string valueType_;
  std::string value_;
  bool hasValue_ = false;
  bool covered_ = false;
};

class TOdsWorkbook final : public TSpreadsheetWorkbook {
 public:
  explicit TOdsWorkbook(const std::u16string& fileName) : fileName_(fileName) {
    const TZipPackage package(fileName_);
    if (!package.Has(kContent)) throw ESpreadsheetError(zip_messages::kNotWorkbook);
  }

  int SheetCount() override {
    Load();
    return static_cast<int>(sheets_.size());
  }

  std::u16string SheetName(int number) override {
    CheckSheetNumber(number, SheetCount());
    return sheets_[static_cast<std::size_t>(number - 1)].name;
  }

  // Each sheet is handed out once; asked for again, the workbook is read again.
  std::unique_ptr<TSpreadsheetSheet> Sheet(int number) override { return TakeSheet(number); }

  bool ReadSheet(int number, TStringTable& table) override {
    TakeSheet(number)->Cells().MoveTo(table);
    return true;
  }

 private:
  std::unique_ptr<TCellsSheet> TakeSheet(int number) {
    CheckSheetNumber(number, SheetCount());
    if (!sheets_[static_cast<std::size_t>(number - 1)].sheet) {
      // Reading again replaces the list of sheets, so the slot is looked up afterwards, in
      // a file that may have changed since.
      loaded_ = false;
      Load();
      CheckSheetNumber(number, SheetCount());
    }
    auto& slot = sheets_[static_cast<std::size_t>(number - 1)].sheet;
    CheckSheetSize(slot->Cells());
    return std::move(slot);
  }

  void Load() {
    if (loaded_) return;
    std::vector<TContentHandler::TSheet> sheets;
    const TZipPackage package(fileName_);
    TContentHandler handler(sheets, package);
    package.ParseXml(kContent, handler);
    sheets_ = std::move(sheets);
    loaded_ = true;
  }

  std::u16string fileName_;
  bool loaded_ = false;
  std::vector<TContentHandler::TSheet> sheets_;
};

}  // namespace

std::unique_ptr<TSpreadsheetWorkbook> OpenOdsWorkbook(const std::u16string& fileName) {
  return std::make_unique<TOdsWorkbook>(fileName);
}

}  // namespace zd
