#pragma once
// A workbook package: a zip archive of XML parts (.xlsx, .xlsm, .ods). Parts are
// decompressed in small pieces straight into the XML parser, so no part is ever held
// whole, and how much a part may grow to is bounded by what the file can hold, not by
// the sizes the archive states.

#include <cstdint>
#include <string>
#include <string_view>

#include "workbook/SpreadsheetAutomation.h"
#include "workbook/WorkbookMessages.h"

typedef struct zip zip_t;

namespace zd {

// The sentences the package readers fail with (UTF-8).
namespace zip_messages {
inline constexpr const char* kCannotRead = workbook_messages::kCannotRead;
inline constexpr const char* kNotZip =
    "Sešit je poškozený nebo neúplný: jeho archiv ZIP nelze přečíst.";
inline constexpr const char* kNotWorkbook =
    "Soubor je archiv ZIP, ale není sešit aplikace Excel (.xlsx, .xlsm) ani tabulka "
    "OpenDocument (.ods).";
inline constexpr const char* kEncrypted =
    "Sešit je uložen v zašifrovaném archivu ZIP. Uložte ho bez hesla a otevřete ho znovu.";
inline constexpr const char* kCompression =
    "Sešit je uložen v archivu ZIP s kompresí, kterou program neumí rozbalit.";
inline constexpr const char* kNoMemory = workbook_messages::kNoMemory;
}  // namespace zip_messages

// Element and attribute names come as the namespace URI and the local name, so that a
// file may use any prefixes.
struct TXmlName {
  std::string_view ns;
  std::string_view local;
  bool Is(std::string_view name) const noexcept { return local == name; }
  bool Is(std::string_view space, std::string_view name) const noexcept {
    return local == name && ns == space;
  }
};

class TXmlNamespaces;

// The attributes of one element, as the parser gives them.
class TXmlAttributes {
 public:
  TXmlAttributes(const char** attributes, const TXmlNamespaces& namespaces)
      : attributes_(attributes), namespaces_(namespaces) {}
  // The value of the attribute of this local name (in any namespace, or in `ns` when
  // given); nullptr when absent.
  const char* Find(std::string_view local) const noexcept;
  const char* Find(std::string_view ns, std::string_view local) const noexcept;
  // Name, value, name, value, ..., nullptr: for handlers that look at every attribute.
  const char** Raw() const noexcept { return attributes_; }
  // The namespace and local name of an attribute name as Raw() gives it.
  TXmlName Name(const char* qualified) const;

 private:
  const char** attributes_;
  const TXmlNamespaces& namespaces_;
};

class TXmlHandler {
 public:
  virtual ~TXmlHandler() = default;
  virtual void StartElement(const TXmlName& name, const TXmlAttributes& attributes) = 0;
  virtual void EndElement(const TXmlName& name) = 0;
  virtual void Characters(std::string_view text) {}
  // Set when the rest of the part is not needed: parsing stops there.
  bool done = false;
  // Set (before parsing) by handlers that tell elements and attributes by their local
  // names alone: names then come without their namespace, and the parser keeps no
  // account of the prefixes in force, which a large part's millions of elements feel.
  bool localNamesOnly = false;
};

class TZipPackage {
 public:
  // Throws ESpreadsheetError with the reason when the file is not a readable archive.
  explicit TZipPackage(const std::u16string& fileName);
  ~TZipPackage();
  TZipPackage(const TZipPackage&) = delete;
  TZipPackage& operator=(const TZipPackage&) = delete;

  // Part names are compared without regard to letter case, as the packages ask.
  bool Has(std::string_view name) const;
  // Runs the part through `handler`. Throws ESpreadsheetError naming the part when it is
  // missing, cannot be decompressed or is not well-formed XML; exceptions the handler
  // throws come through unchanged. A large part is decompressed on a second thread a few
  // pieces ahead of the parser (not with ZDVOJKY_THREADS=1); the handler is called on the
  // calling thread either way.
  void ParseXml(std::string_view name, TXmlHandler& handler) const;
  // The size of the part as the archive states it, at most what the file can expand to;
  // 0 when it is missing or the archive does not say.
  std::uint64_t PartSize(std::string_view name) const;
  // The first bytes of a part (at most `limit`); empty when it is missing or unreadable.
  std::string ReadHead(std::string_view name, std::size_t limit) const;
  // Bytes decompressed so far, over all parts: the budget of text an expansion in a part
  // (repeated spaces) may add.
  std::uint64_t BytesRead() const noexcept { return bytesRead_; }

 private:
  std::int64_t Locate(std::string_view name) const;

  zip_t* zip_ = nullptr;
  std::uint64_t fileSize_ = 0;
  mutable std::uint64_t bytesRead_ = 0;
};

// "Sešit je poškozený: ..." with the reason.
[[noreturn]] void FailDamaged(const std::string& reason);

}  // namespace zd
