#include "platform/failure.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/utf.h"

namespace zd::platform {

namespace {

std::u16string SystemErrorNumber(int error) { return FromUtf8(std::to_string(error)); }

std::u16string SystemText(int error) { return FromUtf8(std::strerror(error)); }

std::u16string ReadingReason(int error, std::u16string_view step) {
  switch (error) {
    case ENOENT:
      return u"Soubor nebyl nalezen.";
    case EACCES:
    case EPERM:
      return u"Ke čtení souboru chybí oprávnění.";
    case EISDIR:
      return u"Cesta nevede k souboru, ale ke složce.";
    case ENOMEM:
      return std::u16string(kOutOfMemoryText);
    case EMFILE:
    case ENFILE:
      return u"Je otevřeno příliš mnoho souborů.";
    case EIO:
      return u"Při čtení z disku nastala chyba.";
    default:
      break;
  }
  return u"Soubor nelze " + std::u16string(step) + u" (chyba systému " + SystemErrorNumber(error) +
         u").";
}

TFailure ReadingFailure(int error, std::u16string_view step) {
  return {ReadingReason(error, step), SystemText(error)};
}

}  // namespace

std::u16string TFailure::Text() const {
  if (Detail.empty()) return Reason;
  if (Reason.empty()) return Detail;
  return Reason + u"\r\n" + Detail;
}

EFailure::EFailure(TFailure failure)
    : std::runtime_error(ToUtf8(failure.Text())), failure_(std::move(failure)) {}

TFailure OutOfMemory(std::u16string detail) {
  return {std::u16string(kOutOfMemoryText), std::move(detail)};
}

TFailure OpenFailure(int error) { return ReadingFailure(error, u"otevřít"); }

TFailure ReadFailure(int error) { return ReadingFailure(error, u"přečíst"); }

TFailure WriteFailure(int error) {
  switch (error) {
    case 0:
      return {};
    case EACCES:
    case EPERM:
      return {u"Do souboru nebo složky nemáte právo zapisovat.", {}};
    case EROFS:
      return {u"Disk je jen pro čtení.", {}};
    case ENOSPC:
      return {u"Na disku není dost místa.", {}};
    case EDQUOT:
      return {u"Byla překročena kvóta disku.", {}};
    case ENOENT:
    case ENOTDIR:
      return {u"Složka neexistuje.", {}};
    case EISDIR:
      return {u"Na tomto místě je složka.", {}};
    case EWOULDBLOCK:
      return {u"Do souboru právě zapisuje jiný program.", {}};
    case EFBIG:
      return {u"Soubor je příliš velký.", {}};
    case ENAMETOOLONG:
      return {u"Název souboru je příliš dlouhý.", {}};
    case EIO:
      return {u"Při zápisu na disk nastala chyba.", {}};
    default:
      return {u"Zápis se nezdařil.", SystemText(error)};
  }
}

}  // namespace zd::platform
