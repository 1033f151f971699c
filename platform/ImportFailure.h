#pragma once
// What an importer reports when an exception stops it. The readers below it throw; the
// importers return, so that the open path handles every kind of file the same way.

#include <exception>
#include <string_view>

#include "platform/failure.h"

namespace zd {

// The failure the exception stands for: memory running out in its one wording, a failure
// that already has a sentence for the user (platform::EFailure) as it
// stands, and anything else as `reason` with the exception's own text as the detail.
platform::TFailure ImportFailure(const std::exception& error, std::u16string_view reason);

}  // namespace zd
