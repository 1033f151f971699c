#include "core/ErrorTexts.h"

namespace zd {

namespace {

// The headline, the path, then why.
std::u16string FailedMessage(std::u16string_view headline, std::u16string_view path,
                             const platform::TFailure& failure) {
  std::u16string message(headline);
  message += u"\r\n\r\n";
  message += path;
  const std::u16string reason = failure.Text();
  if (!reason.empty()) {
    message += u"\r\n\r\n";
    message += reason;
  }
  return message;
}

}  // namespace

std::u16string OpenFailedMessage(std::u16string_view path, const platform::TFailure& failure) {
  return FailedMessage(u"Soubor se nepodařilo načíst!", path, failure);
}

std::u16string SaveFailedMessage(std::u16string_view fileName, const platform::TFailure& failure) {
  return FailedMessage(u"Soubor se nepodařilo uložit!", fileName, failure);
}

}  // namespace zd
