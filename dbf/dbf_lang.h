#pragma once
// Language drivers and code pages: which code page a table's header names, and the
// decoding of a table's character data into text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace zd::dbf {

using platform::CodePage;

// The code page named by a language driver ID (header byte 29), 0 for none.
CodePage LangIdToCodePage(std::uint8_t langId) noexcept;

// The code page named by a dBase VII language driver name (header bytes 32 to 63), 0
// for none. Matching is exact and case-sensitive.
CodePage CodePageFromDriverName(std::string_view name) noexcept;

// The code page named by the text of a .cpg file ("UTF-8", "1250", "CP1250",
// "ANSI 1251", "ISO-8859-2", "8859-2", ... in any letter case), 0 when the text names
// none that can be converted.
CodePage CodePageFromCpgText(std::string_view text);

// Converts bytes in place from one code page to another. Only the bytes before the
// first zero byte take part; an unconvertible code page changes nothing.
void ConvertText(CodePage source, CodePage target, std::string& bytes);

// Turns the bytes of one code page into UTF-16. A single-byte code page decodes through
// a 256-entry table (no allocation per value); the others go through the platform. A
// code page the platform cannot convert reads as the system ANSI code page.
class TTextDecoder {
 public:
  TTextDecoder() = default;
  explicit TTextDecoder(CodePage codePage) { Reset(codePage); }
  void Reset(CodePage codePage);
  // The code page asked for (not the one it fell back to).
  CodePage RequestedCodePage() const noexcept { return requested_; }
  CodePage EffectiveCodePage() const noexcept { return effective_; }

  // Appends the text of the bytes to out; every byte counts, zero bytes included.
  void AppendTo(std::string_view bytes, std::u16string& out) const;

 private:
  CodePage requested_ = 0;
  CodePage effective_ = 0;
  bool singleByte_ = false;
  std::array<char16_t, 256> table_{};
};

// Process-wide settings of the reader. Made when the first reader is made; lives until
// the program ends.
class TDbfGlobals {
 public:
  static TDbfGlobals& Instance();
  // The code page of tables whose header names none; starts as the ANSI code page.
  CodePage DefaultOpenCodePage() const noexcept { return defaultOpenCodePage_; }
  void SetDefaultOpenCodePage(CodePage codePage) noexcept { defaultOpenCodePage_ = codePage; }

 private:
  TDbfGlobals();
  CodePage defaultOpenCodePage_;
};

// Whether the code page takes more than one byte for some characters.
bool IsMultiByteCodePage(CodePage codePage) noexcept;

}  // namespace zd::dbf
