#include "core/Command.h"

#include <exception>
#include <new>

#include "platform/utf.h"

namespace zd {

namespace {

constexpr std::u16string_view kCommandFailed = u"Operaci se nepodařilo dokončit.";

}  // namespace

platform::TResult RunCommand(const std::function<void()>& command) {
  try {
    command();
    return {};
  } catch (const std::bad_alloc&) {
    // Its text ("std::bad_alloc") tells the user nothing more.
    return platform::OutOfMemory();
  } catch (const platform::EFailure& e) {
    return platform::TFailure{std::u16string(kCommandFailed), e.Failure().Text()};
  } catch (const std::exception& e) {
    return platform::TFailure{std::u16string(kCommandFailed), platform::FromUtf8(e.what())};
  } catch (...) {
    // Nothing of ours throws anything but std::exception, so there is no reason to give;
    // the user still learns that the command did not finish.
    return platform::TFailure{std::u16string(kCommandFailed), {}};
  }
}

std::u16string CommandFailedMessage(const platform::TFailure& failure) {
  std::u16string message = failure.Reason;
  if (!failure.Detail.empty()) message += u"\r\n\r\n" + failure.Detail;
  return message;
}

}  // namespace zd
