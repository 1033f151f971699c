#include "dbf/dbf_errors.h"

#include <cstring>
#include <utility>

#include "platform/utf.h"

namespace zd::dbf {

void ThrowInvalidDbfFile(TDbfFaultInfo info) {
  throw EDbfError("Invalid DBF file.", std::move(info));
}

void ThrowFileNotFound(std::u16string_view path) {
  TDbfFaultInfo info(TDbfFault::kFileNotFound);
  info.file = path;
  throw EDbfError("Open: file not found: \"" + platform::ToUtf8(path) + "\".", std::move(info));
}

void ThrowCannotOpen(std::u16string_view path, int error) {
  TDbfFaultInfo info(TDbfFault::kCannotOpen);
  info.file = path;
  info.osError = error;
  throw EFOpenError("Cannot open file \"" + platform::ToUtf8(path) + "\". " + std::strerror(error),
                    std::move(info));
}

void ThrowAborted() { throw EAbort("Operation aborted", TDbfFaultInfo(TDbfFault::kZeroLength)); }

void ThrowInvalidTimestamp(std::int64_t day, std::int64_t milliseconds) {
  throw EConvertError(
      "'" + std::to_string(day) + "." + std::to_string(milliseconds) + "' is not a valid timestamp",
      TDbfFaultInfo(TDbfFault::kInvalidTimestamp));
}

void ThrowMemoDamaged(std::u16string_view memoPath, std::int64_t budget, int field,
                      std::u16string_view fieldName) {
  TDbfFaultInfo info(TDbfFault::kMemoDamaged);
  info.file = memoPath;
  info.field = field;
  info.fieldName = fieldName;
  throw EDbfError("Memo file \"" + platform::ToUtf8(memoPath) +
                      "\" is damaged: its memos add up to more than " + std::to_string(budget) +
                      " bytes.",
                  std::move(info));
}

}  // namespace zd::dbf
