#include "import/ZipPackage.h"

#include <expat.h>
#include <zip.h>

#include <cstring>
#include <exception>
#include <filesystem>
#include <new>

#include "platform/utf.h"

namespace zd {

namespace {

namespace msg = zip_messages;

// Separates a name's namespace URI from its local name; no URI or name holds it.
constexpr char kNamespaceSeparator = '\x01';
// Decompressed bytes handed to the parser at a time.
constexpr int kChunk = 64 * 1024;
// Deflate cannot expand data more than about 1032-fold; a part that grows beyond that
// (other methods can) is taken for a decompression bomb.
constexpr std::uint64_t kMaxExpansion = 1100;
constexpr std::uint64_t kMinBudget = 16 * 1024 * 1024;

[[noreturn]] void Fail(const char* message) { throw ESpreadsheetError(message); }

std::string Quoted(std::string_view part) { return "„" + std::string(part) + "“"; }

// The expat callbacks are C: nothing may be thrown through them. A failure in the handler
// is kept and the parser stopped; it is thrown again once the parser has returned.
struct TParse {
  TXmlHandler* handler;
  XML_Parser parser;
  std::exception_ptr failure;
  bool doctype = false;

  void Stop() { XML_StopParser(parser, XML_FALSE); }
};

void OnStart(void* data, const char* name, const char** attributes) {
  auto* parse = static_cast<TParse*>(data);
  try {
    parse->handler->StartElement(SplitXmlName(name), TXmlAttributes(attributes));
    if (parse->handler->done) parse->Stop();
  } catch (...) {
    parse->failure = std::current_exception();
    parse->Stop();
  }
}

void OnEnd(void* data, const char* name) {
  auto* parse = static_cast<TParse*>(data);
  try {
    parse->handler->EndElement(SplitXmlName(name));
    if (parse->handler->done) parse->Stop();
  } catch (...) {
    parse->failure = std::current_exception();
    parse->Stop();
  }
}

void OnCharacters(void* data, const char* text, int length) {
  auto* parse = static_cast<TParse*>(data);
  try {
    parse->handler->Characters(std::string_view(text, static_cast<std::size_t>(length)));
  } catch (...) {
    parse->failure = std::current_exception();
    parse->Stop();
  }
}

// Workbook parts have no document type declaration; one that has it could declare
// entities that expand without end, so it is refused before any is read.
void OnDoctype(void* data, const char*, const char*, const char*, int) {
  auto* parse = static_cast<TParse*>(data);
  parse->doctype = true;
  parse->Stop();
}

struct TZipFile {
  zip_file_t* file;
  ~TZipFile() { zip_fclose(file); }
};

struct TParser {
  XML_Parser parser;
  ~TParser() { XML_ParserFree(parser); }
};

}  // namespace

TXmlName SplitXmlName(const char* name) noexcept {
  const char* separator = std::strchr(name, kNamespaceSeparator);
  if (separator == nullptr) return TXmlName{{}, name};
  return TXmlName{std::string_view(name, static_cast<std::size_t>(separator - name)),
                  separator + 1};
}

const char* TXmlAttributes::Find(std::string_view local) const noexcept {
  for (const char** a = attributes_; *a != nullptr; a += 2) {
    if (SplitXmlName(a[0]).local == local) return a[1];
  }
  return nullptr;
}

const char* TXmlAttributes::Find(std::string_view ns, std::string_view local) const noexcept {
  for (const char** a = attributes_; *a != nullptr; a += 2) {
    const TXmlName name = SplitXmlName(a[0]);
    if (name.local == local && name.ns == ns) return a[1];
  }
  return nullptr;
}

void FailDamaged(const std::string& reason) {
  throw ESpreadsheetError("Sešit je poškozený: " + reason);
}

TZipPackage::TZipPackage(const std::u16string& fileName) {
  const std::filesystem::path path = platform::ToPath(fileName);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) Fail(msg::kCannotRead);
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) Fail(msg::kCannotRead);
  fileSize_ = size;
  int error = 0;
  zip_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (zip_ == nullptr) {
    switch (error) {
      case ZIP_ER_OPEN:
      case ZIP_ER_READ:
      case ZIP_ER_NOENT:
        Fail(msg::kCannotRead);
      case ZIP_ER_MEMORY:
        Fail(msg::kNoMemory);
      default:
        Fail(msg::kNotZip);
    }
  }
}

TZipPackage::~TZipPackage() {
  if (zip_ != nullptr) zip_discard(zip_);
}

std::int64_t TZipPackage::Locate(std::string_view name) const {
  return zip_name_locate(zip_, std::string(name).c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
}

bool TZipPackage::Has(std::string_view name) const { return Locate(name) >= 0; }

std::string TZipPackage::ReadHead(std::string_view name, std::size_t limit) const {
  const std::int64_t index = Locate(name);
  if (index < 0) return {};
  zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) return {};
  const TZipFile guard{file};
  std::string head(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const zip_int64_t n = zip_fread(file, head.data() + got, limit - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  head.resize(got);
  return head;
}

void TZipPackage::ParseXml(std::string_view name, TXmlHandler& handler) const {
  const std::int64_t index = Locate(name);
  if (index < 0) FailDamaged("chybí v něm část " + Quoted(name) + ".");
  zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) {
    switch (zip_error_code_zip(zip_get_error(zip_))) {
      case ZIP_ER_NOPASSWD:
      case ZIP_ER_WRONGPASSWD:
      case ZIP_ER_ENCRNOTSUPP:
        Fail(msg::kEncrypted);
      case ZIP_ER_COMPNOTSUPP:
        Fail(msg::kCompression);
      case ZIP_ER_MEMORY:
        Fail(msg::kNoMemory);
      default:
        FailDamaged("jeho část " + Quoted(name) + " nelze rozbalit.");
    }
  }
  const TZipFile fileGuard{file};

  const XML_Parser parser = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
  if (parser == nullptr) throw std::bad_alloc();
  const TParser parserGuard{parser};
  TParse parse{&handler, parser, nullptr};
  XML_SetUserData(parser, &parse);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnCharacters);
  XML_SetStartDoctypeDeclHandler(parser, OnDoctype);

  const std::uint64_t budget = fileSize_ * kMaxExpansion + kMinBudget;
  std::uint64_t total = 0;
  for (;;) {
    void* buffer = XML_GetBuffer(parser, kChunk);
    if (buffer == nullptr) throw std::bad_alloc();
    const zip_int64_t n = zip_fread(file, buffer, kChunk);
    if (n < 0) FailDamaged("jeho část " + Quoted(name) + " nelze rozbalit.");
    total += static_cast<std::uint64_t>(n);
    bytesRead_ += static_cast<std::uint64_t>(n);
    if (total > budget) {
      FailDamaged("jeho část " + Quoted(name) + " se rozbaluje do nepřiměřené velikosti.");
    }
    const bool last = n == 0;
    if (XML_ParseBuffer(parser, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) ==
        XML_STATUS_ERROR) {
      if (parse.failure) std::rethrow_exception(parse.failure);
      if (parse.doctype) {
        FailDamaged("jeho část " + Quoted(name) + " obsahuje definici typu dokumentu.");
      }
      if (handler.done) return;
      if (XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY) Fail(msg::kNoMemory);
      FailDamaged("jeho část " + Quoted(name) + " není platné XML (řádek " +
                  std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
                  XML_ErrorString(XML_GetErrorCode(parser)) + ").");
    }
    if (last || handler.done) return;
  }
}

}  // namespace zd
