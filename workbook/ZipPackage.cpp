#include "workbook/ZipPackage.h"

#include <expat.h>
#include <zip.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/threads.h"
#include "platform/utf.h"

namespace zd {

namespace {

namespace msg = zip_messages;

// Decompressed bytes handed to the parser at a time.
constexpr int kChunk = 64 * 1024;
// Deflate cannot expand data more than about 1032-fold; a part that grows beyond that
// (other methods can) is taken for a decompression bomb.
constexpr std::uint64_t kMaxExpansion = 1100;
constexpr std::uint64_t kMinBudget = 16 * 1024 * 1024;

[[noreturn]] void Fail(const char* message) { throw ESpreadsheetError(message); }

std::string Quoted(std::string_view part) { return "„" + std::string(part) + "“"; }

}  // namespace

// The namespace prefixes in force, resolved here rather than by the parser: its own
// resolution costs more than half again of the parsing of a large part. The names it
// hands out point at URIs kept for the whole parse: an element that declares a prefix
// again ends its scope while names resolved under it may still be in use (its own end
// tag, a handler that keeps them).
class TXmlNamespaces {
 public:
  // Takes the declarations among the attributes of an element that begins.
  void Begin(const char** attributes) {
    marks_.push_back(bindings_.size());
    for (const char** a = attributes; *a != nullptr; a += 2) {
      if (a[0][0] != 'x' || std::strncmp(a[0], "xmlns", 5) != 0) continue;
      const std::string_view name(a[0]);
      if (name.size() == 5) {
        bindings_.emplace_back(std::string(), Intern(a[1]));
      } else if (name[5] == ':') {
        bindings_.emplace_back(std::string(name.substr(6)), Intern(a[1]));
      } else {
        continue;
      }
      cacheValid_ = false;
    }
  }
  void End() {
    if (marks_.empty()) return;
    if (bindings_.size() != marks_.back()) {
      bindings_.resize(marks_.back());
      cacheValid_ = false;
    }
    marks_.pop_back();
  }
  // An element's name: unprefixed names are in the default namespace.
  TXmlName Element(const char* name) const { return Resolve(name, true); }
  // An attribute's name: unprefixed names are in no namespace.
  TXmlName Attribute(const char* name) const { return Resolve(name, false); }

 private:
  // Elements of an unordered set keep their place when it grows.
  std::string_view Intern(const char* uri) { return *uris_.emplace(uri).first; }

  TXmlName Resolve(const char* qualified, bool useDefault) const {
    const std::string_view name(qualified);
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) {
      return TXmlName{useDefault ? Lookup({}) : std::string_view(), name};
    }
    return TXmlName{Lookup(name.substr(0, colon)), name.substr(colon + 1)};
  }
  std::string_view Lookup(std::string_view prefix) const {
    // The names of a part use a few prefixes over and over (an .ods cell alone has
    // three), and a document declares dozens of them.
    if (!cacheValid_) {
      cacheUsed_ = 0;
      cacheValid_ = true;
    }
    for (std::size_t i = 0; i < cacheUsed_; ++i) {
      if (cache_[i].prefix == prefix) return cache_[i].uri;
    }
    std::string_view uri;
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
      if (it->first == prefix) {
        uri = it->second;
        break;
      }
    }
    TCached& slot = cache_[cacheUsed_ < cache_.size() ? cacheUsed_++ : cache_.size() - 1];
    slot.prefix.assign(prefix);
    slot.uri = uri;
    return uri;
  }

  struct TCached {
    std::string prefix;
    std::string_view uri;  // into uris_
  };

  std::unordered_set<std::string> uris_;                            // every URI declared so far
  std::vector<std::pair<std::string, std::string_view>> bindings_;  // prefix, URI
  std::vector<std::size_t> marks_;  // bindings_.size() as each open element began
  mutable bool cacheValid_ = false;
  mutable std::array<TCached, 8> cache_;
  mutable std::size_t cacheUsed_ = 0;
};

namespace {

// The expat callbacks are C: nothing may be thrown through them. A failure in the handler
// is kept and the parser stopped; it is thrown again once the parser has returned.
struct TParse {
  TXmlHandler* handler;
  XML_Parser parser;
  std::exception_ptr failure;
  bool doctype = false;
  TXmlNamespaces namespaces{};

  void Stop() { XML_StopParser(parser, XML_FALSE); }
  // The handler has what it wanted; only elements can tell it so.
  void StopWhenDone() {
    if (handler->done) Stop();
  }
};

// Runs a step of one of expat's callbacks, its failure kept as TParse says.
template <class Step>
void Guarded(void* data, Step step) {
  auto* parse = static_cast<TParse*>(data);
  try {
    step(*parse);
  } catch (...) {
    parse->failure = std::current_exception();
    parse->Stop();
  }
}

void OnStart(void* data, const char* name, const char** attributes) {
  Guarded(data, [&](TParse& parse) {
    parse.namespaces.Begin(attributes);
    parse.handler->StartElement(parse.namespaces.Element(name),
                                TXmlAttributes(attributes, parse.namespaces));
    parse.StopWhenDone();
  });
}

void OnEnd(void* data, const char* name) {
  Guarded(data, [&](TParse& parse) {
    const TXmlName resolved = parse.namespaces.Element(name);
    parse.namespaces.End();
    parse.handler->EndElement(resolved);
    parse.StopWhenDone();
  });
}

// An element's local name: what follows its prefix. One pass over the name, which is
// short: a large part has tens of millions of them.
TXmlName LocalName(const char* name) {
  const char* local = name;
  const char* end = name;
  for (; *end != '\0'; ++end) {
    if (*end == ':' && local == name) local = end + 1;
  }
  return TXmlName{{}, std::string_view(local, static_cast<std::size_t>(end - local))};
}

void OnStartLocal(void* data, const char* name, const char** attributes) {
  Guarded(data, [&](TParse& parse) {
    parse.handler->StartElement(LocalName(name), TXmlAttributes(attributes, parse.namespaces));
    parse.StopWhenDone();
  });
}

void OnEndLocal(void* data, const char* name) {
  Guarded(data, [&](TParse& parse) {
    parse.handler->EndElement(LocalName(name));
    parse.StopWhenDone();
  });
}

void OnCharacters(void* data, const char* text, int length) {
  Guarded(data, [&](TParse& parse) {
    parse.handler->Characters(std::string_view(text, static_cast<std::size_t>(length)));
  });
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

// Decompresses a part on a thread of its own, ahead of the parser, so that inflating and
// parsing a large part share two processors. The thread makes the same reads the parser
// would make itself, so a damaged part fails at the same place; it hands them over a
// piece of several reads at a time through a ring of buffers, as each handover costs a
// wake-up. It reads nothing else of the archive.
class TReadAhead {
 public:
  static constexpr std::size_t kReads = 16;  // reads of kChunk bytes in a piece
  static constexpr std::size_t kPieces = 4;

  explicit TReadAhead(zip_file_t* file) : file_(file) {
    for (auto& piece : pieces_) piece.bytes = std::make_unique<char[]>(kReads * kChunk);
  }
  ~TReadAhead() { Stop(); }
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // False when no thread can be started: the caller then reads the part itself.
  bool Start() {
    try {
      thread_ = std::thread([this] { Run(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  // What the next read gave: its size (0 at the end of the part, negative when it cannot
  // be decompressed) and its bytes, valid until the next call.
  zip_int64_t Next(const char*& bytes) {
    if (current_ == nullptr || read_ == current_->count) {
      std::unique_lock lock(mutex_);
      if (current_ != nullptr) {
        head_ = (head_ + 1) % kPieces;
        --filled_;
        changed_.notify_all();
      }
      changed_.wait(lock, [this] { return filled_ > 0; });
      current_ = &pieces_[head_];
      read_ = 0;
    }
    bytes = current_->bytes.get() + read_ * kChunk;
    return current_->sizes[read_++];
  }

 private:
  struct TPiece {
    std::unique_ptr<char[]> bytes;
    std::array<zip_int64_t, kReads> sizes{};
    std::size_t count = 0;
  };

  void Run() {
    std::size_t tail = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || filled_ < kPieces; });
        if (stop_) return;
      }
      // The piece at the tail is the thread's alone until it is counted as filled.
      TPiece& piece = pieces_[tail];
      piece.count = 0;
      zip_int64_t n = 0;
      do {
        n = zip_fread(file_, piece.bytes.get() + piece.count * kChunk, kChunk);
        piece.sizes[piece.count++] = n;
      } while (n > 0 && piece.count < kReads);
      std::lock_guard lock(mutex_);
      ++filled_;
      changed_.notify_all();
      if (n <= 0) return;
      tail = (tail + 1) % kPieces;
    }
  }

  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }

  zip_file_t* file_;
  std::array<TPiece, kPieces> pieces_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t head_ = 0;    // the piece the parser reads or gets next
  std::size_t filled_ = 0;  // pieces read and not yet given back
  bool stop_ = false;
  const TPiece* current_ = nullptr;  // the parser's piece, at head_
  std::size_t read_ = 0;             // the parser's next read in it
  std::thread thread_;
};

// Parts smaller than this are read on the calling thread: a thread would gain nothing.
constexpr zip_uint64_t kReadAheadFrom = 1024 * 1024;

}  // namespace

const char* TXmlAttributes::Find(std::string_view local) const noexcept {
  for (const char** a = attributes_; *a != nullptr; a += 2) {
    const std::string_view name(a[0]);
    const std::size_t colon = name.find(':');
    if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) == local &&
        name.compare(0, 5, "xmlns") != 0) {
      return a[1];
    }
  }
  return nullptr;
}

const char* TXmlAttributes::Find(std::string_view ns, std::string_view local) const noexcept {
  for (const char** a = attributes_; *a != nullptr; a += 2) {
    const std::string_view name(a[0]);
    if (name.size() < local.size() || name.substr(name.size() - local.size()) != local) continue;
    const TXmlName resolved = namespaces_.Attribute(a[0]);
    if (resolved.local == local && resolved.ns == ns) return a[1];
  }
  return nullptr;
}

TXmlName TXmlAttributes::Name(const char* qualified) const {
  return namespaces_.Attribute(qualified);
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
    // The archive library's own words say what it found wrong.
    zip_error_t reason;
    zip_error_init_with_code(&reason, error);
    const std::string detail = zip_error_strerror(&reason);
    zip_error_fini(&reason);
    switch (error) {
      case ZIP_ER_OPEN:
      case ZIP_ER_READ:
      case ZIP_ER_NOENT:
        throw ESpreadsheetError(msg::kCannotRead, detail);
      case ZIP_ER_MEMORY:
        throw ESpreadsheetError(msg::kNoMemory, detail);
      default:
        throw ESpreadsheetError(msg::kNotZip, detail);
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

std::uint64_t TZipPackage::PartSize(std::string_view name) const {
  const std::int64_t index = Locate(name);
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (index < 0 || zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
      (stat.valid & ZIP_STAT_SIZE) == 0) {
    return 0;
  }
  return std::min<std::uint64_t>(stat.size, fileSize_ * kMaxExpansion + kMinBudget);
}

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

// One loop for the part, read ahead on a second thread or in place: each way it can end
// (a failed read, an expansion past the budget, a parse error, a handler's own failure,
// a handler that has seen enough) is decided and worded here, in one place.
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

  const XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) throw std::bad_alloc();
  const TParser parserGuard{parser};
  TParse parse{&handler, parser, nullptr};
  XML_SetUserData(parser, &parse);
  if (handler.localNamesOnly)
    XML_SetElementHandler(parser, OnStartLocal, OnEndLocal);
  else
    XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnCharacters);
  XML_SetStartDoctypeDeclHandler(parser, OnDoctype);

  // Declared after the file: the thread is stopped before the file is closed.
  std::unique_ptr<TReadAhead> ahead;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (platform::WorkerThreads() > 1 &&
      zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) != 0 && stat.size >= kReadAheadFrom) {
    ahead = std::make_unique<TReadAhead>(file);
    if (!ahead->Start()) ahead.reset();
  }

  const std::uint64_t budget = fileSize_ * kMaxExpansion + kMinBudget;
  std::uint64_t total = 0;
  for (;;) {
    zip_int64_t n = 0;
    const char* piece = nullptr;
    void* buffer = nullptr;
    if (ahead) {
      n = ahead->Next(piece);
    } else {
      buffer = XML_GetBuffer(parser, kChunk);
      if (buffer == nullptr) throw std::bad_alloc();
      n = zip_fread(file, buffer, kChunk);
    }
    if (n < 0) FailDamaged("jeho část " + Quoted(name) + " nelze rozbalit.");
    total += static_cast<std::uint64_t>(n);
    bytesRead_ += static_cast<std::uint64_t>(n);
    if (total > budget) {
      FailDamaged("jeho část " + Quoted(name) + " se rozbaluje do nepřiměřené velikosti.");
    }
    const bool last = n == 0;
    const XML_Bool final = last ? XML_TRUE : XML_FALSE;
    const XML_Status status = ahead ? XML_Parse(parser, piece, static_cast<int>(n), final)
                                    : XML_ParseBuffer(parser, static_cast<int>(n), final);
    if (status == XML_STATUS_ERROR) {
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
