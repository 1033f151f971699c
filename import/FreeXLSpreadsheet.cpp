#include "import/FreeXLSpreadsheet.h"

#include <freexl.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "import/ExcelImport.h"
#include "platform/locale.h"
#include "platform/utf.h"

namespace zd {

namespace {

// The first bytes of a compound document, the container of every workbook FreeXL reads.
constexpr std::array<unsigned char, 8> kCompoundSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                             0xA1, 0xB1, 0x1A, 0xE1};

// Messages the user reads under "Soubor se nepodařilo načíst!" and the file's path.
constexpr const char* kCannotRead = "Soubor nelze otevřít pro čtení.";
constexpr const char* kNotWorkbook = "Soubor není sešit aplikace Excel (.xls).";
constexpr const char* kOldFormat =
    "Sešit je ve formátu Excel 2.1 až 4.0, který program nečte. "
    "Uložte ho v Excelu nebo v jiném tabulkovém programu jako sešit Excel 97–2003 (.xls).";
constexpr const char* kDamaged = "Sešit je poškozený a nelze ho načíst.";
constexpr const char* kPassword =
    "Sešit je chráněn heslem. Uložte ho v Excelu bez hesla a otevřete ho znovu.";
constexpr const char* kCharset = "Sešit používá znakovou sadu, kterou program neumí převést.";
constexpr const char* kNoMemory = "Na načtení sešitu není dost paměti.";

[[noreturn]] void Fail(const std::string& message) { throw ESpreadsheetError(message); }

// "A1" style address of a cell, for messages (both numbers from 1).
std::string CellAddress(int row, int column) {
  std::string letters;
  for (int c = column; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters + std::to_string(row);
}

// A file that is not a compound document is never a workbook FreeXL can read; its first
// bytes tell a workbook of the oldest Excel versions (a bare BIFF2-4 stream, which starts
// with a BOF record) from anything else, so each gets its own message.
void CheckSignature(const std::u16string& fileName) {
  const std::filesystem::path path = platform::ToPath(fileName);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) Fail(kCannotRead);
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(kCannotRead);
  std::array<unsigned char, 8> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  if (in.gcount() == static_cast<std::streamsize>(head.size()) && head == kCompoundSignature) {
    return;
  }
  // BOF record ids of BIFF2, BIFF3 and BIFF4, little-endian.
  if (in.gcount() >= 4 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04) &&
      head[0] == 0x09) {
    Fail(kOldFormat);
  }
  Fail(kNotWorkbook);
}

[[noreturn]] void FailOpen(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND:
      Fail(kCannotRead);
    case FREEXL_INSUFFICIENT_MEMORY:
      Fail(kNoMemory);
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      // A compound document without a workbook stream: a Word file or the like.
      Fail(kNotWorkbook);
    case FREEXL_INVALID_CHARACTER:
    case FREEXL_UNSUPPORTED_CHARSET:
      Fail(kCharset);
    default:
      Fail(kDamaged);
  }
}

// Reads `count` digits at text[pos]; -1 when they are not all digits.
int Digits(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos + count > text.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// FreeXL gives dates as "YYYY-MM-DD", date-times as "YYYY-MM-DD HH:MM:SS" and times as
// "HH:MM:SS". Anything else, or a date the locale cannot show, stays as FreeXL wrote it:
// an odd text is better than a lost value.
std::u16string DateTimeText(unsigned char type, std::string_view text) {
  const bool hasDate = type != FREEXL_CELL_TIME;
  const bool hasTime = type != FREEXL_CELL_DATE;
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool ok = true;
  if (hasDate) {
    year = Digits(text, 0, 4);
    month = Digits(text, 5, 2);
    day = Digits(text, 8, 2);
    ok = text.size() >= 10 && text[4] == '-' && text[7] == '-' && year >= 1 && month >= 1 &&
         month <= 12 && day >= 1 && day <= 31;
    pos = hasTime ? 11 : 10;
    if (hasTime) ok = ok && text.size() > 10 && text[10] == ' ';
  }
  if (ok && hasTime) {
    hour = Digits(text, pos, 2);
    minute = Digits(text, pos + 3, 2);
    second = Digits(text, pos + 6, 2);
    ok = text.size() >= pos + 8 && text[pos + 2] == ':' && text[pos + 5] == ':' &&
         hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
    pos += 8;
  }
  if (!ok || pos != text.size()) return platform::FromUtf8(text);
  if (!hasDate) return platform::TimeToText(hour, minute, second);
  if (!hasTime) return platform::DateToText(year, month, day);
  return platform::DateTimeToText(year, month, day, hour, minute, second);
}

// One open workbook file. FreeXL reads from one selected sheet at a time, so the sheets
// of a workbook share this state and select their own sheet when it is not the active one.
class TFreeXLBook {
 public:
  explicit TFreeXLBook(const std::u16string& fileName) {
    CheckSignature(fileName);
    const std::string path = platform::ToPath(fileName).native();
    const int code = freexl_open(path.c_str(), &handle_.get);
    // FreeXL has been seen to report success with no handle for a damaged file.
    if (code != FREEXL_OK) FailOpen(code);
    if (handle_.get == nullptr) Fail(kDamaged);
    // FreeXL reads an encrypted workbook's records as they are, that is, as noise.
    unsigned int password = 0;
    if (freexl_get_info(handle_.get, FREEXL_BIFF_PASSWORD, &password) != FREEXL_OK) {
      Fail(kDamaged);
    }
    if (password != FREEXL_BIFF_PLAIN) Fail(kPassword);
    unsigned int sheets = 0;
    if (freexl_get_info(handle_.get, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) {
      Fail(kDamaged);
    }
    sheetCount_ = static_cast<int>(sheets);
  }
  TFreeXLBook(const TFreeXLBook&) = delete;
  TFreeXLBook& operator=(const TFreeXLBook&) = delete;

  int SheetCount() const noexcept { return sheetCount_; }

  // Selects the sheet (from 0) and gives its stored area: rows and columns counted from
  // the top left corner.
  void Select(int index, unsigned int& rows, unsigned short& columns) {
    if (freexl_select_active_worksheet(handle_.get, static_cast<unsigned short>(index)) !=
            FREEXL_OK ||
        freexl_worksheet_dimensions(handle_.get, &rows, &columns) != FREEXL_OK) {
      Fail(kDamaged);
    }
    active_ = index;
  }
  int Active() const noexcept { return active_; }

  const void* Handle() const noexcept { return handle_.get; }

 private:
  // A member of its own so that the handle is closed when the constructor throws too;
  // FreeXL wants it closed after a failed open as well.
  struct OwnedHandle {
    const void* get = nullptr;
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
      if (get != nullptr) freexl_close(get);
    }
  } handle_;
  int sheetCount_ = 0;
  int active_ = -1;
};

class TFreeXLSheet final : public TSpreadsheetSheet {
 public:
  TFreeXLSheet(TFreeXLBook& book, int index) : book_(book), index_(index) {
    book_.Select(index_, rows_, columns_);
  }

  std::u16string CellText(int row, int column) override {
    // The stored area is known, so the many probes past it cost no library call.
    if (row < 1 || column < 1 || static_cast<unsigned int>(row) > rows_ ||
        static_cast<unsigned int>(column) > columns_) {
      return {};
    }
    if (book_.Active() != index_) book_.Select(index_, rows_, columns_);
    FreeXL_CellValue value;
    if (freexl_get_cell_value(book_.Handle(), static_cast<unsigned int>(row - 1),
                              static_cast<unsigned short>(column - 1), &value) != FREEXL_OK) {
      Fail("List je poškozený: buňku " + CellAddress(row, column) + " nelze přečíst.");
    }
    switch (value.type) {
      case FREEXL_CELL_INT:
        return platform::FloatToText(value.value.int_value);
      case FREEXL_CELL_DOUBLE:
        return platform::FloatToText(value.value.double_value);
      case FREEXL_CELL_TEXT:
      case FREEXL_CELL_SST_TEXT:
        return value.value.text_value ? platform::FromUtf8(value.value.text_value)
                                      : std::u16string();
      case FREEXL_CELL_DATE:
      case FREEXL_CELL_DATETIME:
      case FREEXL_CELL_TIME:
        return value.value.text_value ? DateTimeText(value.type, value.value.text_value)
                                      : std::u16string();
      default:
        return {};
    }
  }

 private:
  TFreeXLBook& book_;
  int index_;
  unsigned int rows_ = 0;
  unsigned short columns_ = 0;
};

class TFreeXLWorkbook final : public TSpreadsheetWorkbook {
 public:
  explicit TFreeXLWorkbook(TFreeXLBook& book) : book_(book) {}
  int SheetCount() override { return book_.SheetCount(); }
  std::unique_ptr<TSpreadsheetSheet> Sheet(int number) override {
    if (number < 1) {
      Fail("Neplatné číslo listu " + std::to_string(number) + ": listy se číslují od 1.");
    }
    if (number > book_.SheetCount()) {
      Fail("Sešit nemá list číslo " + std::to_string(number) + ", má jich " +
           std::to_string(book_.SheetCount()) + ".");
    }
    return std::make_unique<TFreeXLSheet>(book_, number - 1);
  }

 private:
  TFreeXLBook& book_;
};

class TFreeXLApplication final : public TSpreadsheetApplication {
 public:
  void AddWorkbook(const std::u16string& fileName) override {
    books_.push_back(std::make_unique<TFreeXLBook>(fileName));
  }
  int WorkbookCount() override { return static_cast<int>(books_.size()); }
  std::unique_ptr<TSpreadsheetWorkbook> Workbook(int index) override {
    if (index < 1 || index > WorkbookCount()) {
      Fail("Sešit číslo " + std::to_string(index) + " není otevřen.");
    }
    return std::make_unique<TFreeXLWorkbook>(*books_[static_cast<std::size_t>(index - 1)]);
  }

 private:
  std::vector<std::unique_ptr<TFreeXLBook>> books_;
};

}  // namespace

std::unique_ptr<TSpreadsheetApplication> NewFreeXLApplication() {
  return std::make_unique<TFreeXLApplication>();
}

std::unique_ptr<TSpreadsheetApplication> StartSpreadsheetApplication() {
  return NewFreeXLApplication();
}

}  // namespace zd
