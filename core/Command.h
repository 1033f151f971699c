#pragma once
// One command of a front end (the window's or the command line's), run so that whatever
// stops it reaches the user the same way: as a failure, never as an exception.

#include <functional>
#include <string>

#include "platform/failure.h"

namespace zd {

// Runs the command. Memory running out comes back in its one wording; a failure thrown
// with its own sentence, or any other exception, comes back under "Operaci se nepodařilo
// dokončit." with what it says as the detail.
platform::TResult RunCommand(const std::function<void()>& command);

// The message of a failed command: its sentence and, after a blank line, the detail.
std::u16string CommandFailedMessage(const platform::TFailure& failure);

}  // namespace zd
