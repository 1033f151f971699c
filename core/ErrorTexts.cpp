#include "core/ErrorTexts.h"

#include <new>

#include "platform/utf.h"

namespace zd {

namespace {

constexpr std::u16string_view kLineBreak = u"\r\n";

struct TKnownText {
  enum class Match { kWhole, kPrefix, kSuffix };
  std::u16string_view text;
  Match match;
  std::u16string_view czech;
  bool keepOriginal;  // false where the original adds nothing to the Czech sentence
};

// The texts of the DBF reader and the other English texts that can reach the user.
constexpr TKnownText kKnownTexts[] = {
    {u"Invalid DBF file.", TKnownText::Match::kWhole, u"Soubor není platná tabulka DBF.", true},
    {u"Open: file not found:", TKnownText::Match::kPrefix, u"Soubor nebyl nalezen.", true},
    {u"Cannot open file", TKnownText::Match::kPrefix, u"Soubor nelze otevřít.", true},
    {u"Operation aborted", TKnownText::Match::kWhole, u"Čtení souboru bylo přerušeno.", true},
    {u"Cannot perform this operation on an open dataset", TKnownText::Match::kWhole,
     u"Tabulka je již otevřena.", true},
    {u"is not a valid timestamp", TKnownText::Match::kSuffix,
     u"Tabulka obsahuje neplatné datum a čas.", true},
    {u"std::bad_alloc", TKnownText::Match::kWhole, platform::kOutOfMemoryText, false},
    {u"std::bad_array_new_length", TKnownText::Match::kWhole, platform::kOutOfMemoryText, false},
};

bool Matches(const TKnownText& known, std::u16string_view text) {
  switch (known.match) {
    case TKnownText::Match::kWhole:
      return text == known.text;
    case TKnownText::Match::kPrefix:
      return text.starts_with(known.text);
    case TKnownText::Match::kSuffix:
      return text.ends_with(known.text);
  }
  return false;
}

}  // namespace

std::u16string ExplainErrorText(std::u16string_view errorText) {
  for (const TKnownText& known : kKnownTexts) {
    if (!Matches(known, errorText)) continue;
    std::u16string explained(known.czech);
    if (known.keepOriginal) {
      explained += kLineBreak;
      explained += errorText;
    }
    return explained;
  }
  return std::u16string(errorText);
}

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

std::u16string OperationFailedMessage(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return platform::OutOfMemory().Text();
  std::u16string message = u"Operaci se nepodařilo dokončit.";
  const std::u16string detail = ExplainErrorText(platform::FromUtf8(error.what()));
  if (!detail.empty()) message += u"\r\n\r\n" + detail;
  return message;
}

}  // namespace zd
