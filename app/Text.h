#pragma once
// Conversions between the document's UTF-16 texts and Qt's; both are UTF-16, so the
// characters are copied as they are.

#include <QString>
#include <string>
#include <string_view>

namespace zd {

inline QString toQString(std::u16string_view s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}

inline std::u16string toU16(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
}

}  // namespace zd
