#include "import/FreeXLSpreadsheet.h"

#include <freexl.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/ExcelImport.h"
#include "import/XlsCellResults.h"
#include "platform/locale.h"
#include "platform/utf.h"

namespace zd {

namespace {

// Messages the user reads under "Soubor se nepodařilo načíst!" and the file's path.
constexpr const char* kCannotRead = "Soubor nelze otevřít pro čtení.";
constexpr const char* kNotWorkbook = "Soubor není sešit aplikace Excel (.xls).";
constexpr const char* kDamaged = "Sešit je poškozený nebo v podobě, kterou program neumí přečíst.";
constexpr const char* kPassword =
    "Sešit je chráněn heslem. Uložte ho v Excelu bez hesla a otevřete ho znovu.";
constexpr const char* kCharset = "Sešit používá znakovou sadu, kterou program neumí převést.";
constexpr const char* kNoMemory = "Na načtení sešitu není dost paměti.";
constexpr const char* kNoReader = "Sešit nelze načíst: systém nedovolil spustit jeho čtení.";

// The largest sheet of an .xls workbook (Excel 97-2003); cell records cannot address more.
constexpr unsigned int kMaxRows = 65536;
constexpr unsigned int kMaxColumns = 256;

// A reader that gives no sign of life for this long is taken for hung on a damaged file.
constexpr int kReaderTimeoutMs = 60'000;

[[noreturn]] void Fail(const std::string& message) { throw ESpreadsheetError(message); }

// "A1" style address of a cell, for messages (both numbers from 1).
std::string CellAddress(int row, int column) {
  std::string letters;
  for (int c = column; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters + std::to_string(row);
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

// Days since 1 January of year 1 in a calendar where every fourth year is a leap year.
long FourYearCalendarDays(int year, int month, int day) {
  static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const long y = year - 1;
  return 365 * y + y / 4 + kDaysBefore[month - 1] + (month > 2 && year % 4 == 0 ? 1 : 0) + day;
}

// FreeXL turns serial numbers into dates as if every fourth year were a leap year, which
// agrees with Excel's calendar (whose 1900 has a 29 February too) up to 28 February 2100
// and is a day off for each century year since then: its 2100-02-29 is 1 March 2100, its
// 9999-11-01 is 31 December 9999. Counting the days in FreeXL's calendar from a date both
// calendars agree on gives the true date.
std::chrono::year_month_day TrueDate(int year, int month, int day) {
  using namespace std::chrono;
  const long offset = FourYearCalendarDays(year, month, day) - FourYearCalendarDays(2000, 1, 1);
  return year_month_day(sys_days(2000y / January / 1) + days(offset));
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
         hour >= 0 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         (hour < 24 || (hour == 24 && minute == 0 && second == 0));
    pos += 8;
  }
  if (!ok || pos != text.size()) return platform::FromUtf8(text);

  // FreeXL rounds a time to the second without carrying into the day: a value a moment
  // before midnight comes as 24:00:00.
  const bool nextDay = hour == 24;
  if (nextDay) hour = 0;
  if (!hasDate) return platform::TimeToText(hour, minute, second);
  if (year >= 2100 || nextDay) {
    using namespace std::chrono;
    std::chrono::year_month_day date = TrueDate(year, month, day);
    if (nextDay) date = year_month_day(sys_days(date) + days(1));
    year = static_cast<int>(date.year());
    month = static_cast<int>(static_cast<unsigned>(date.month()));
    day = static_cast<int>(static_cast<unsigned>(date.day()));
    if (year > 9999) return platform::FromUtf8(text);
  }
  if (!hasTime) return platform::DateToText(year, month, day);
  return platform::DateTimeToText(year, month, day, hour, minute, second);
}

// FreeXL is not safe on damaged files: some make it write out of bounds or free wild
// pointers. It therefore runs in a child process that sends what it read through a pipe;
// when the child crashes, hangs or fails, the user gets a message and the program goes on.
// The messages the child sends are flat records of native integers (same machine).
class TMessage {
 public:
  void PutByte(std::uint8_t v) { bytes_.push_back(static_cast<char>(v)); }
  void Put32(std::uint32_t v) { Put(&v, sizeof v); }
  void PutInt(std::int32_t v) { Put(&v, sizeof v); }
  void PutDouble(double v) { Put(&v, sizeof v); }
  void PutText(const char* text) {
    const std::size_t size = text ? std::strlen(text) : 0;
    Put32(static_cast<std::uint32_t>(size));
    bytes_.append(text ? text : "", size);
  }
  std::string& Bytes() { return bytes_; }
  // Room for a number that is known only later (Patch32).
  std::size_t Reserve32() {
    Put32(0);
    return bytes_.size() - 4;
  }
  void Patch32(std::size_t at, std::uint32_t v) { std::memcpy(bytes_.data() + at, &v, sizeof v); }

 private:
  void Put(const void* p, std::size_t n) { bytes_.append(static_cast<const char*>(p), n); }
  std::string bytes_;
};

class TMessageReader {
 public:
  explicit TMessageReader(std::string_view bytes) : bytes_(bytes) {}
  bool AtEnd() const noexcept { return pos_ == bytes_.size(); }
  std::size_t Position() const noexcept { return pos_; }
  void Skip(std::size_t n) { Take(n); }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Take(1)[0]); }
  std::uint32_t U32() { return Get<std::uint32_t>(); }
  std::int32_t Int() { return Get<std::int32_t>(); }
  double Double() { return Get<double>(); }
  std::string_view Text() { return Take(U32()); }

 private:
  template <typename T>
  T Get() {
    T v;
    std::memcpy(&v, Take(sizeof v).data(), sizeof v);
    return v;
  }
  std::string_view Take(std::size_t n) {
    if (bytes_.size() - pos_ < n) Fail(kDamaged);
    const std::string_view part = bytes_.substr(pos_, n);
    pos_ += n;
    return part;
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReadAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Messages go with their length in front, so that the parent can take them whole.
bool SendMessage(int fd, const std::string& bytes) {
  const std::uint64_t size = bytes.size();
  return WriteAll(fd, std::string_view(reinterpret_cast<const char*>(&size), sizeof size)) &&
         WriteAll(fd, bytes);
}

// The child process that reads one workbook. It opens the file once, sends what the
// workbook is, and then sends one sheet for each sheet index it is asked for, until the
// parent closes the request pipe. The parent ends it when the workbook is released.
class TReaderProcess {
 public:
  // `serve` runs in the child with the request and the answer pipe.
  explicit TReaderProcess(const std::function<void(int requests, int answers)>& serve) {
    int requests[2];
    int answers[2];
    if (::pipe2(requests, O_CLOEXEC) != 0) Fail(kNoReader);
    if (::pipe2(answers, O_CLOEXEC) != 0) {
      ::close(requests[0]);
      ::close(requests[1]);
      Fail(kNoReader);
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(requests[1]);
      ::close(answers[0]);
      // A crash on a damaged file is expected here; it must not leave a core dump behind.
      const struct rlimit noCore = {0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      int status = 0;
      try {
        serve(requests[0], answers[1]);
      } catch (...) {
        status = 3;
      }
      // _exit: nothing of the parent's (buffers, atexit handlers) may run twice.
      ::_exit(status);
    }
    ::close(requests[0]);
    ::close(answers[1]);
    requests_ = requests[1];
    answers_ = answers[0];
    if (pid_ < 0) {
      Close();
      Fail(kNoReader);
    }
  }
  ~TReaderProcess() { Close(); }
  TReaderProcess(const TReaderProcess&) = delete;
  TReaderProcess& operator=(const TReaderProcess&) = delete;

  void Request(std::int32_t index) {
    // A child that has died leaves the pipe without a reader, and writing to it raises
    // SIGPIPE, which would end this process: hold the signal back, and drop it if it came.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const bool sent = WriteAll(
        requests_, std::string_view(reinterpret_cast<const char*>(&index), sizeof index));
    if (!sent && !sigismember(&pendingBefore, SIGPIPE)) {
      const timespec noWait = {0, 0};
      sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!sent) Fail(kDamaged);
  }

  // The next message; fails when the child died, hung or sent nonsense.
  struct TAnswer {
    std::unique_ptr<char[]> data;  // not zeroed first: a sheet's answer can be large
    std::size_t size = 0;
    std::string_view Bytes() const noexcept { return {data.get(), size}; }
  };
  TAnswer Receive() {
    std::uint64_t size = 0;
    if (!Read(reinterpret_cast<char*>(&size), sizeof size)) Fail(kDamaged);
    // Cells are found by 32-bit offsets into the answer.
    if (size > UINT32_MAX) Fail(kNoMemory);
    TAnswer answer{std::unique_ptr<char[]>(new char[size]), static_cast<std::size_t>(size)};
    if (!Read(answer.data.get(), answer.size)) Fail(kDamaged);
    return answer;
  }

 private:
  // Reads exactly `size` bytes; false at the end of the pipe or when the child gives no
  // sign of life for too long.
  bool Read(char* data, std::size_t size) {
    while (size > 0) {
      pollfd p = {answers_, POLLIN, 0};
      const int ready = ::poll(&p, 1, kReaderTimeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      const ssize_t n = ::read(answers_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void Close() {
    if (requests_ >= 0) ::close(requests_);
    if (answers_ >= 0) ::close(answers_);
    requests_ = answers_ = -1;
    if (pid_ > 0) {
      // The child only reads; ending it at once also ends one that hangs.
      ::kill(pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
  }

  pid_t pid_ = -1;
  int requests_ = -1;
  int answers_ = -1;
};

// The status at the head of every message from the child.
constexpr std::uint8_t kOpened = 0;
constexpr std::uint8_t kOpenFailed = 1;

// Opens the workbook in the child; on failure puts kOpenFailed and the code.
const void* OpenInChild(const std::string& path, TMessage& message) {
  const void* handle = nullptr;
  const int code = freexl_open(path.c_str(), &handle);
  if (code != FREEXL_OK || handle == nullptr) {
    // FreeXL has been seen to report success with no handle for a damaged file.
    message.PutByte(kOpenFailed);
    message.PutInt(code != FREEXL_OK ? code : FREEXL_NULL_HANDLE);
    if (handle != nullptr) freexl_close(handle);
    return nullptr;
  }
  message.PutByte(kOpened);
  return handle;
}

// Reads the status the child put; throws the message that fits a failed open.
void CheckOpened(TMessageReader& reader) {
  if (reader.Byte() == kOpened) return;
  const int code = reader.Int();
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

// Cell types besides FreeXL's: a cell the child could not read (reading it fails), and a
// boolean.
constexpr std::uint8_t kUnreadable = 0xFF;
constexpr std::uint8_t kBoolean = 0xFE;

// The file's bytes, mapped rather than read: a workbook can be large, and only the pages
// the record reader walks need to come in.
class TMappedFile {
 public:
  explicit TMappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      void* data = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE,
                          fd, 0);
      if (data != MAP_FAILED) {
        data_ = static_cast<const char*>(data);
        size_ = static_cast<std::size_t>(st.st_size);
      }
    }
    ::close(fd);
  }
  ~TMappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
  }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;
  std::string_view Bytes() const noexcept { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Sends one cell that has a value (true if it did), with what the workbook's own records
// say where FreeXL falls short: it reads booleans and error values as the integers 0 and 1,
// and formulas as empty.
bool PutCell(TMessage& message, unsigned int r, unsigned short c, const FreeXL_CellValue& value,
             const TXlsCellResult* result) {
  using Kind = TXlsCellResult::Kind;
  const bool replace = result != nullptr && result->kind != Kind::kEmpty &&
                       (value.type == FREEXL_CELL_NULL || value.type == FREEXL_CELL_INT);
  if (!replace && value.type == FREEXL_CELL_NULL) return false;
  message.Put32(r);
  message.Put32(c);
  if (replace) {
    switch (result->kind) {
      case Kind::kNumber:
        message.PutByte(FREEXL_CELL_DOUBLE);
        message.PutDouble(result->number);
        return true;
      case Kind::kBoolean:
        message.PutByte(kBoolean);
        message.PutDouble(result->boolean ? 1 : 0);
        return true;
      default:
        message.PutByte(FREEXL_CELL_TEXT);
        message.PutText(result->text.c_str());
        return true;
    }
  }
  message.PutByte(value.type);
  switch (value.type) {
    case FREEXL_CELL_INT:
      message.PutDouble(value.value.int_value);
      break;
    case FREEXL_CELL_DOUBLE:
      message.PutDouble(value.value.double_value);
      break;
    default:
      message.PutText(value.value.text_value);
      break;
  }
  return true;
}

// In the child: sends sheet `index` (from 0): its stored area, then every cell that has a
// value, in row order.
void SendSheet(const void* handle, const std::string& path, int index, TMessage& message) {
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(index)) !=
          FREEXL_OK ||
      freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
    std::_Exit(4);  // the parent reads this as a damaged workbook
  }
  rows = std::min(rows, kMaxRows);
  columns = static_cast<unsigned short>(std::min<unsigned int>(columns, kMaxColumns));
  message.Put32(rows);
  message.Put32(columns);
  const std::size_t countAt = message.Reserve32();
  std::uint32_t count = 0;

  const char* name = nullptr;
  std::vector<TXlsCellResult> results;
  if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(index), &name) ==
          FREEXL_OK &&
      name != nullptr) {
    // Should the file shrink while mapped, a read past its end kills the child with
    // SIGBUS, and the user is told the workbook could not be read.
    const TMappedFile file(path);
    results = ReadXlsCellResults(file.Bytes(), name);
  }
  std::size_t next = 0;  // the first result not yet passed; both go in row order

  for (unsigned int r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < columns; ++c) {
      while (next < results.size() &&
             (results[next].row < r || (results[next].row == r && results[next].column < c))) {
        ++next;
      }
      const TXlsCellResult* result =
          next < results.size() && results[next].row == r && results[next].column == c
              ? &results[next]
              : nullptr;
      FreeXL_CellValue value;
      if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK) {
        message.Put32(r);
        message.Put32(c);
        message.PutByte(kUnreadable);
        ++count;
      } else if (PutCell(message, r, c, value, result)) {
        ++count;
      }
    }
  }
  message.Patch32(countAt, count);
}

// In the child: opens the workbook and serves its sheets (see TReaderProcess).
void ServeWorkbook(const std::string& path, int requests, int answers) {
  TMessage info;
  const void* handle = OpenInChild(path, info);
  if (handle != nullptr) {
    unsigned int password = 0;
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) != FREEXL_OK ||
        freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) {
      std::_Exit(4);
    }
    info.Put32(password);
    info.Put32(sheets);
    for (unsigned int i = 0; i < sheets; ++i) {
      const char* name = nullptr;
      if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) != FREEXL_OK) {
        name = nullptr;
      }
      info.PutText(name);
    }
  }
  if (!SendMessage(answers, info.Bytes()) || handle == nullptr) return;
  std::int32_t index = 0;
  while (ReadAll(requests, reinterpret_cast<char*>(&index), sizeof index)) {
    TMessage sheet;
    SendSheet(handle, path, index, sheet);
    if (!SendMessage(answers, sheet.Bytes())) break;
  }
  freexl_close(handle);
}

// One sheet as the child read it, held in memory: the cells that have a value, in row
// order, with the first cell of each row indexed, so that a cell is found in a few steps
// whatever the size of the sheet.
class TFreeXLSheet final : public TSpreadsheetSheet {
 public:
  explicit TFreeXLSheet(TReaderProcess::TAnswer answer) : answer_(std::move(answer)) {
    // The cells stay in the answer as the child sent them; only an index is built.
    TMessageReader reader(answer_.Bytes());
    rows_ = std::min(reader.U32(), kMaxRows);
    columns_ = std::min(reader.U32(), kMaxColumns);
    const std::uint32_t count = reader.U32();
    cells_.reserve(std::min<std::size_t>(count, answer_.size / kSmallestCell));
    rowFirst_.assign(1, 0);
    while (!reader.AtEnd()) {
      const std::uint32_t r = reader.U32();
      const std::uint32_t c = reader.U32();
      // The child sends the cells in row order, and in column order within a row.
      if (r >= rows_ || c >= columns_ || r + 2 < rowFirst_.size()) Fail(kDamaged);
      if (r + 2 == rowFirst_.size() && rowFirst_[r] != rowFirst_[r + 1] &&
          cells_.back().column >= c) {
        Fail(kDamaged);
      }
      while (rowFirst_.size() < r + 2) rowFirst_.push_back(rowFirst_.back());
      TCell cell{};
      cell.column = static_cast<std::uint16_t>(c);
      cell.type = reader.Byte();
      cell.offset = static_cast<std::uint32_t>(reader.Position());
      if (cell.type == FREEXL_CELL_INT || cell.type == FREEXL_CELL_DOUBLE ||
          cell.type == kBoolean) {
        reader.Skip(sizeof(double));
      } else if (cell.type != kUnreadable) {
        reader.Text();
      }
      cells_.push_back(cell);
      ++rowFirst_.back();
    }
  }

  int LastRow() override {
    ComputeLast();
    return lastRow_;
  }
  int LastColumn() override {
    ComputeLast();
    return lastColumn_;
  }

  std::u16string CellText(int row, int column) override {
    if (row < 1 || column < 1 || static_cast<std::size_t>(row) >= rowFirst_.size()) return {};
    const auto first = cells_.begin() + rowFirst_[static_cast<std::size_t>(row - 1)];
    const auto last = cells_.begin() + rowFirst_[static_cast<std::size_t>(row)];
    const auto cell = std::lower_bound(
        first, last, column - 1, [](const TCell& a, int col) { return a.column < col; });
    if (cell == last || cell->column != column - 1) return {};
    switch (cell->type) {
      case kUnreadable:
        Fail("List je poškozený: buňku " + CellAddress(row, column) + " nelze přečíst.");
      case FREEXL_CELL_INT:
      case FREEXL_CELL_DOUBLE:
        return platform::FloatToText(Number(*cell));
      case kBoolean:
        return Number(*cell) != 0 ? u"True" : u"False";
      case FREEXL_CELL_DATE:
      case FREEXL_CELL_DATETIME:
      case FREEXL_CELL_TIME:
        return DateTimeText(cell->type, Text(*cell));
      case FREEXL_CELL_TEXT:
      case FREEXL_CELL_SST_TEXT:
        return platform::FromUtf8(Text(*cell));
      default:
        return {};
    }
  }

 private:
  struct TCell {
    std::uint32_t offset;  // of the value in the answer
    std::uint16_t column;
    std::uint8_t type;     // FREEXL_CELL_..., kBoolean or kUnreadable
  };
  // A cell's row, column and type, the least the child sends for one.
  static constexpr std::size_t kSmallestCell = 9;

  double Number(const TCell& cell) const {
    double value;
    std::memcpy(&value, answer_.data.get() + cell.offset, sizeof value);
    return value;
  }
  std::string_view Text(const TCell& cell) const {
    std::uint32_t size;
    std::memcpy(&size, answer_.data.get() + cell.offset, sizeof size);
    return {answer_.data.get() + cell.offset + sizeof size, size};
  }

  // The last row and column of a cell that is not an empty text (an unreadable cell
  // counts, so that reading it reports it).
  void ComputeLast() {
    if (lastRow_ >= 0) return;
    lastRow_ = lastColumn_ = 0;
    for (std::size_t r = 0; r + 1 < rowFirst_.size(); ++r) {
      for (std::uint32_t i = rowFirst_[r]; i < rowFirst_[r + 1]; ++i) {
        const TCell& cell = cells_[i];
        const bool text = cell.type == FREEXL_CELL_TEXT || cell.type == FREEXL_CELL_SST_TEXT;
        if (text && Text(cell).empty()) continue;
        lastRow_ = static_cast<int>(r + 1);
        lastColumn_ = std::max(lastColumn_, cell.column + 1);
      }
    }
  }

  TReaderProcess::TAnswer answer_;
  int lastRow_ = -1;
  int lastColumn_ = -1;
  std::uint32_t rows_ = 0;
  std::uint32_t columns_ = 0;
  std::vector<TCell> cells_;
  std::vector<std::uint32_t> rowFirst_;  // rowFirst_[r]: index in cells_ of row r's first
};

class TFreeXLWorkbook final : public TSpreadsheetWorkbook {
 public:
  explicit TFreeXLWorkbook(const std::u16string& fileName)
      : path_(platform::ToPath(fileName).native()) {
    reader_ = std::make_unique<TReaderProcess>(
        [this](int requests, int answers) { ServeWorkbook(path_, requests, answers); });
    const TReaderProcess::TAnswer answer = reader_->Receive();
    TMessageReader reader(answer.Bytes());
    CheckOpened(reader);
    // FreeXL reads an encrypted workbook's records as they are, that is, as noise.
    if (reader.U32() != FREEXL_BIFF_PLAIN) Fail(kPassword);
    sheetCount_ = static_cast<int>(std::min(reader.U32(), 65535u));
    for (int i = 0; i < sheetCount_; ++i) names_.push_back(platform::FromUtf8(reader.Text()));
  }

  int SheetCount() override { return sheetCount_; }
  std::u16string SheetName(int number) override {
    CheckNumber(number);
    return names_[static_cast<std::size_t>(number - 1)];
  }

  std::unique_ptr<TSpreadsheetSheet> Sheet(int number) override {
    CheckNumber(number);
    reader_->Request(number - 1);
    return std::make_unique<TFreeXLSheet>(reader_->Receive());
  }

 private:
  void CheckNumber(int number) const {
    if (number < 1) {
      Fail("Neplatné číslo listu " + std::to_string(number) + ": listy se číslují od 1.");
    }
    if (number > sheetCount_) {
      Fail("Sešit nemá list číslo " + std::to_string(number) + ", má jich " +
           std::to_string(sheetCount_) + ".");
    }
  }

  std::string path_;
  int sheetCount_ = 0;
  std::vector<std::u16string> names_;
  std::unique_ptr<TReaderProcess> reader_;
};

}  // namespace

std::unique_ptr<TSpreadsheetWorkbook> OpenFreeXLWorkbook(const std::u16string& fileName) {
  return std::make_unique<TFreeXLWorkbook>(fileName);
}

}  // namespace zd
