/*
 * Formats unsigned numbers as decimal text, slices a path into its file name, extension and
 * extension-less stem, builds Czech count sentences through platform::PluralText, and rounds a
 * percentage. FileNameStart and ExtensionStart find the offsets that the three path functions cut
 * at. A dot before the file name part, for example in a directory name, is therefore never taken
 * for an extension.
 */
#include "core/DocumentText.h"

#include "platform/locale.h"
#include "platform/plural.h"

namespace zd {

namespace {

// Where the file name part starts: after the last "/" or "\\", or after a drive colon
// ("C:name").
std::size_t FileNameStart(std::u16string_view path) {
  // Both separators count, so a path that mixes "/" and "\\" still splits at whichever comes last.
  const std::size_t slash = path.find_last_of(u"/\\");
  if (slash != std::u16string_view::npos) return slash + 1;
  // A drive colon is looked for only when there is no separator: "C:a.txt" gives 2, and
  // "C:\\a.txt" gives 3 from the backslash.
  if (path.size() >= 2 && path[1] == u':') return 2;
  return 0;
}

std::size_t ExtensionStart(std::u16string_view path) {
  const std::size_t start = FileNameStart(path);
  const std::size_t dot = path.find_last_of(u'.');
  // A dot before the file name start belongs to a directory: "dir.v2/file" gives the full size, so
  // the extension is empty. A name that begins with a dot, such as ".cfg", is all extension.
  return dot == std::u16string_view::npos || dot < start ? path.size() : dot;
}

}  // namespace

std::u16string DecimalText(std::size_t value) {
  // 24 units hold the 20 digits of the largest 64-bit value.
  char16_t digits[24];
  std::size_t n = 0;
  // The do-while writes one digit even for 0, which gives "0".
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::u16string text;
  text.reserve(n);
  while (n > 0) text.push_back(digits[--n]);
  return text;
}

std::u16string FileNamePart(std::u16string_view path) {
  return std::u16string(path.substr(FileNameStart(path)));
}

std::u16string ExtensionOf(std::u16string_view path) {
  return std::u16string(path.substr(ExtensionStart(path)));
}

std::u16string WithoutExtension(std::u16string_view path) {
  return std::u16string(path.substr(0, ExtensionStart(path)));
}

std::u16string RemovedRecordsText(std::size_t count) {
  // Three forms are handed to PluralText, each with # where the count stands.
  return platform::PluralText(
      count, {u"Odstraněn # záznam.", u"Odstraněny # záznamy.", u"Odstraněno # záznamů."});
}

std::u16string RestoredRecordsText(std::size_t count) {
  return platform::PluralText(
      count, {u"Obnoven # záznam.", u"Obnoveny # záznamy.", u"Obnoveno # záznamů."});
}

std::u16string DroppedControlsText(std::size_t count) {
  return platform::PluralText(
      count, {u"Při čtení byl vynechán # řídicí znak.", u"Při čtení byly vynechány # řídicí znaky.",
              u"Při čtení bylo vynecháno # řídicích znaků."});
}

std::u16string HandSetMarksText(std::size_t count) {
  return u"Ruční označení " +
         platform::PluralText(count, {u"# záznamu", u"# záznamů", u"# záznamů"}) +
         u" bylo nahrazeno; Ctrl+Z je vrátí.";
}

std::u16string WholeGroupsText(std::size_t count, std::u16string_view example) {
  std::u16string text = platform::PluralText(
      count,
      {u"všechny záznamy # skupiny", u"všechny záznamy # skupin", u"všechny záznamy # skupin"});
  // The example goes in parentheses only when there is one.
  if (!example.empty()) text += u" (např. " + std::u16string(example) + u")";
  return text;
}

std::u16string DeletionName(std::size_t count) {
  return platform::PluralText(
      count, {u"odstranění # záznamu", u"odstranění # záznamů", u"odstranění # záznamů"});
}

std::size_t RoundedPercent(std::size_t part, std::size_t whole) {
  // An empty whole gives 0 instead of dividing by zero.
  if (whole == 0) return 0;
  const std::size_t scaled = 100 * part;
  std::size_t quotient = scaled / whole;
  const std::size_t twiceRest = 2 * (scaled % whole);
  // Only the remainder is compared, so no floating point is needed. 1 of 8 is 12.5, and twiceRest
  // 8 equals whole with 12 even, so the result stays 12. 3 of 8 is 37.5, and 37 is odd, so it
  // becomes 38.
  if (twiceRest > whole || (twiceRest == whole && quotient % 2 == 1)) ++quotient;
  return quotient;
}

}  // namespace zd
