#pragma once
// The messages the user reads when opening or saving a file fails.

#include <string>
#include <string_view>

#include "platform/failure.h"

namespace zd {

// "Soubor se nepodařilo načíst!", the path and, when known, why.
std::u16string OpenFailedMessage(std::u16string_view path, const platform::TFailure& failure);

// "Soubor se nepodařilo uložit!", the file name and, when known, why.
std::u16string SaveFailedMessage(std::u16string_view fileName, const platform::TFailure& failure);

}  // namespace zd
