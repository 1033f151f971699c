/*
 * Maps an exception to a failure by its dynamic type, testing bad_alloc first and EFailure second.
 * The exception's text is decoded up front, so it is ready as the detail for either branch.
 */
#include "platform/ImportFailure.h"

#include <new>
#include <string>

#include "platform/utf.h"

namespace zd {

platform::TFailure ImportFailure(const std::exception& error, std::u16string_view reason) {
  std::u16string detail = platform::FromUtf8(error.what());
  if (dynamic_cast<const std::bad_alloc*>(&error)) return platform::OutOfMemory(std::move(detail));
  if (const auto* failure = dynamic_cast<const platform::EFailure*>(&error)) {
    return failure->Failure();
  }
  return {std::u16string(reason), std::move(detail)};
}

}  // namespace zd
