#pragma once
// One shape for every failure below the window: a sentence for the user and, below it,
// the detail that helps whoever has to look into the file (the system's or a reader's
// own text). The front ends show it; nothing between them and the place of the fault
// rewords it.

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zd::platform {

struct TFailure {
  std::u16string Reason;  // the sentence the user reads; Czech
  std::u16string Detail;  // may be empty

  // The reason with the detail on the line below it.
  std::u16string Text() const;
};

// The outcome of an operation that either succeeds or says why it did not.
class [[nodiscard]] TResult {
 public:
  TResult() = default;
  TResult(TFailure failure) : failed_(true), failure_(std::move(failure)) {}

  bool Ok() const { return !failed_; }
  explicit operator bool() const { return Ok(); }
  // Empty on success.
  const TFailure& Failure() const { return failure_; }

 private:
  bool failed_ = false;
  TFailure failure_;
};

// A TFailure thrown where returning it would thread it through many frames; what() is
// its Text() in UTF-8.
class EFailure : public std::runtime_error {
 public:
  explicit EFailure(TFailure failure);
  const TFailure& Failure() const { return failure_; }

 private:
  TFailure failure_;
};

// The one wording of memory running out, wherever it happens. The detail, when known, says
// what ran out (the exception's text, or the size asked for).
inline constexpr std::u16string_view kOutOfMemoryText = u"Nedostatek paměti.";
TFailure OutOfMemory(std::u16string detail = {});

// Why opening or reading a file failed, from the system's error number; the system's own
// text of it is the detail.
TFailure OpenFailure(int error);
TFailure ReadFailure(int error);

// Why writing a file failed, from the system's error number (0: no reason known).
TFailure WriteFailure(int error);

}  // namespace zd::platform
