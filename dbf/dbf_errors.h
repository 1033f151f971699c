#pragma once
// The failures of the DBF reader: what went wrong as the reader's own (English) text, and
// the fault beside it, from which the importer words its sentence for the user. The
// factories keep the reader's wording in one place.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zd::dbf {

// What went wrong, as far as the reader knows it, for a message in the user's language;
// what() stays the reader's own text.
enum class TDbfFault {
  kOther,
  kFileNotFound,  // file: the path
  kCannotOpen,    // file: the path; osError
  kEmptyFile,
  kUnknownVersion,  // byte: the version byte
  kDbaseII,         // version byte 2 with descriptors that make no sense
  kZeroLength,      // header or record length 0
  kNoFields,
  kFieldWithoutName,  // field
  kUnknownFieldType,  // field, fieldName, byte: the type letter
  kTooManyValues,     // fields claim more values than the file has bytes
  kInvalidTimestamp,
  kMemoDamaged,  // file: the memo file; field, fieldName
};

struct TDbfFaultInfo {
  TDbfFaultInfo() = default;
  explicit TDbfFaultInfo(TDbfFault f) : fault(f) {}

  TDbfFault fault = TDbfFault::kOther;
  std::u16string file;
  int field = -1;  // 0-based position in the field list
  std::u16string fieldName;
  std::uint8_t byte = 0;
  int osError = 0;
};

// Every failure of the reader carries its fault next to its message.
class EDbfFailure : public std::runtime_error {
 public:
  explicit EDbfFailure(const std::string& message, TDbfFaultInfo info = {})
      : std::runtime_error(message), info_(std::move(info)) {}
  const TDbfFaultInfo& Info() const noexcept { return info_; }

 private:
  TDbfFaultInfo info_;
};

// A database failure; what() is the reader's own text (UTF-8).
class EDatabaseError : public EDbfFailure {
 public:
  using EDbfFailure::EDbfFailure;
};

// A failure of the DBF reader itself ("Invalid DBF file.").
class EDbfError : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// A file that exists but cannot be opened.
class EFOpenError : public EDbfFailure {
 public:
  using EDbfFailure::EDbfFailure;
};

// The silent abort of an opening ("Operation aborted").
class EAbort : public EDbfFailure {
 public:
  using EDbfFailure::EDbfFailure;
};

// A value that cannot be turned into text ("'%d.%d' is not a valid timestamp").
class EConvertError : public EDbfFailure {
 public:
  using EDbfFailure::EDbfFailure;
};

// Message factories: the wording lives in one place.
[[noreturn]] void ThrowInvalidDbfFile(TDbfFaultInfo info);
[[noreturn]] void ThrowFileNotFound(std::u16string_view path);
[[noreturn]] void ThrowCannotOpen(std::u16string_view path, int error);
[[noreturn]] void ThrowAborted();
[[noreturn]] void ThrowInvalidTimestamp(std::int64_t day, std::int64_t milliseconds);
[[noreturn]] void ThrowMemoDamaged(std::u16string_view memoPath, std::int64_t budget, int field,
                                   std::u16string_view fieldName);

}  // namespace zd::dbf
