#pragma once
// The sentences the user reads when something fails, gathered in one place.
//
// The DBF reader, the C++ library and the system report failures in English. The window
// is Czech, so a failure the program knows gets a Czech sentence of its own; the original
// text stays on the line below it, where it helps whoever has to look into the file.

#include <exception>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace zd {

// An exception's text as the user reads it: a known text gets its Czech sentence with
// the original on the next line ("Soubor není platná tabulka DBF.\r\nInvalid DBF file.");
// a text that is Czech already, or unknown, stays as it is. The importers need none of
// this: their failures carry a sentence of their own.
std::u16string ExplainErrorText(std::u16string_view errorText);

// "Soubor se nepodařilo načíst!", the path and, when known, why.
std::u16string OpenFailedMessage(std::u16string_view path, const platform::TFailure& failure);

// "Soubor se nepodařilo uložit!", the file name and, when known, why.
std::u16string SaveFailedMessage(std::u16string_view fileName, const platform::TFailure& failure);

// The message of a failure that interrupted a command: a Czech sentence and what the
// exception says.
std::u16string OperationFailedMessage(const std::exception& error);

}  // namespace zd
