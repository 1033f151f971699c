#include "workbook/WorkbookFiles.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/utf.h"
#include "workbook/WorkbookMessages.h"
#include "workbook/XlsWorkbook.h"
#include "workbook/ZipWorkbook.h"

namespace zd {

namespace {

namespace msg = workbook_messages;

constexpr std::array<unsigned char, 8> kCompoundSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                             0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::array<unsigned char, 4> kZipSignature = {'P', 'K', 0x03, 0x04};
// A bare record stream starts with a BOF record: low byte 0x09, high byte the version
// (0x00 Excel 2.1, 0x02 Excel 3.0, 0x04 Excel 4.0, 0x08 Excel 5.0 and later).
constexpr unsigned char kBofLow = 0x09;
constexpr std::array<unsigned char, 4> kBofHigh = {0x00, 0x02, 0x04, 0x08};

[[noreturn]] void Fail(const char* message) { throw ESpreadsheetError(message); }

template <std::size_t N>
bool StartsWith(std::string_view head, const std::array<unsigned char, N>& signature) {
  if (head.size() < N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<unsigned char>(head[i]) != signature[i]) return false;
  }
  return true;
}

}  // namespace

TWorkbookFileKind WorkbookFileKind(std::string_view head) {
  if (StartsWith(head, kCompoundSignature)) return TWorkbookFileKind::kCompound;
  if (StartsWith(head, kZipSignature)) return TWorkbookFileKind::kZip;
  if (head.size() >= 4 && static_cast<unsigned char>(head[0]) == kBofLow) {
    for (const unsigned char high : kBofHigh) {
      if (static_cast<unsigned char>(head[1]) == high) return TWorkbookFileKind::kBiff;
    }
  }
  return TWorkbookFileKind::kOther;
}

std::unique_ptr<TSpreadsheetWorkbook> OpenWorkbookFile(const std::u16string& fileName) {
  std::string head;
  std::uint64_t size = 0;
  if (platform::TResult read = platform::ReadFileHead(fileName, 8, head, size); !read) {
    // The sentence stays the same whatever the cause; the system's text says which it was.
    throw ESpreadsheetError(msg::kCannotRead, platform::ToUtf8(read.Failure().Detail));
  }
  switch (WorkbookFileKind(head)) {
    case TWorkbookFileKind::kCompound:
    case TWorkbookFileKind::kBiff:
      return OpenXlsWorkbook(fileName);
    case TWorkbookFileKind::kZip:
      return OpenZipWorkbook(fileName);
    case TWorkbookFileKind::kOther:
      break;
  }
  Fail(msg::kNotWorkbook);
}

}  // namespace zd
