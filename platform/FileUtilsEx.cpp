#include "platform/FileUtilsEx.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "platform/ascii.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include "platform/utf.h"

namespace zd {

namespace {

constexpr std::string_view kBomUtf16LE = "\xFF\xFE";
constexpr std::string_view kBomUtf16BE = "\xFE\xFF";
constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closing can report a failed write-back, so a writer must see its result.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// How many symbolic links a path may pass through before it counts as a loop, as the
// system counts them.
constexpr int kMaxLinks = 40;

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path ends at after its symbolic links: saving through a link replaces the
// file it points to and leaves the link as it is. A link to nowhere gives the place
// where the new file is to be.
int ResolveLinks(std::string path, std::string& target) {
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == kMaxLinks) return ELOOP;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) return errno;
    link.resize(static_cast<std::size_t>(length));
    path = link.starts_with('/') ? link : FolderOf(path) + "/" + link;
  }
  target = std::move(path);
  return 0;
}

// Where a save's bytes go. A regular file is replaced by a new file written beside it,
// so that a write that stops halfway (a full disk, a killed process) leaves the old one
// whole; only a rename, which the system does all at once, puts the new one in its
// place. Anything else that is there (a device, a FIFO) is written to as it is.
class TSaveFile {
 public:
  TSaveFile() = default;
  TSaveFile(const TSaveFile&) = delete;
  TSaveFile& operator=(const TSaveFile&) = delete;
  // A temporary file that did not take the target's place goes.
  ~TSaveFile() {
    if (!temp_.empty()) {
      file_ = FileHandle(-1);
      ::unlink(temp_.c_str());
    }
  }

  // 0 or the system's error number.
  int Open(std::u16string_view fileName) {
    const std::string path = platform::ToPath(fileName).string();
    if (path.empty()) return ENOENT;
    if (const int error = ResolveLinks(path, target_)) return error;
    struct stat st;
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists && !S_ISREG(st.st_mode)) {
      // Nothing to replace (a folder fails here, as it should).
      file_ = FileHandle(::open(target_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
      return file_.valid() ? 0 : errno;
    }
    if (exists) {
      // Another writer of ours may be busy with the file; one that cannot even be read
      // cannot be locked, and a file system without locks must not stop a save either.
      lock_ = FileHandle(::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
      if (lock_.valid() && ::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        return EWOULDBLOCK;
      }
    }
    const int error = CreateTemp(exists ? &st : nullptr);
    if (error == 0 || !exists || (error != EACCES && error != EPERM)) return error;
    // The folder takes no new file, yet the file itself may be writable (a folder shared
    // read-only with one file handed over for writing). Writing in place is then the only
    // way left, without the old file to fall back on.
    file_ = FileHandle(::open(target_.c_str(), O_WRONLY | O_CLOEXEC));
    if (!file_.valid()) return errno;
    if (::ftruncate(file_.get(), 0) != 0) return errno;
    inPlace_ = true;
    return 0;
  }

  int get() const { return file_.get(); }

  // Puts the written file in the target's place; 0 or the system's error number. On
  // failure the target is as it was (unless it was written in place).
  int Commit() {
    if (temp_.empty()) {
      // A device cannot be synced, and need not be.
      if (inPlace_ && ::fsync(file_.get()) != 0) return errno;
      return file_.Close() ? 0 : errno;
    }
    if (::fsync(file_.get()) != 0) return errno;
    if (!file_.Close()) return errno;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return errno;
    temp_.clear();
    // The new name must outlast a crash too. The file is in place already whatever this
    // says, so a failure here is not the save's.
    FileHandle folder(::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) ::fsync(folder.get());
    return 0;
  }

 private:
  // A new file beside the target, with a name no one can guess (another user must not
  // plant a file or link there first) and with the target's permissions, or the usual
  // ones for a new file.
  int CreateTemp(const struct stat* existing) {
    // The name part is cut so that the temporary name stays within the system's limit.
    const std::string folder = FolderOf(target_);
    std::string stem(1, '.');
    stem.append(NameOf(target_), 0, 120);
    stem.push_back('.');
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::uint64_t random = 0;
      if (::getrandom(&random, sizeof random, 0) != sizeof random) return errno;
      char suffix[24];
      std::snprintf(suffix, sizeof suffix, "%016llx.tmp", static_cast<unsigned long long>(random));
      const std::string temp = folder + "/" + stem + suffix;
      FileHandle file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (!file.valid()) {
        if (errno == EEXIST) continue;
        return errno;
      }
      temp_ = temp;
      file_ = std::move(file);
      if (existing) {
        // The owner may not be ours to give; the permissions are, and they come after
        // it, since a change of owner clears the set-id bits.
        [[maybe_unused]] const int owned =
            ::fchown(file_.get(), existing->st_uid, existing->st_gid);
        if (::fchmod(file_.get(), existing->st_mode & 07777) != 0) return errno;
      }
      return 0;
    }
    return EEXIST;
  }

  FileHandle file_{-1};
  FileHandle lock_{-1};  // the target, locked against other writers of ours
  std::string target_;
  std::string temp_;  // empty when the bytes go to the target itself
  bool inPlace_ = false;
};

// 0 or the system's error number.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

TTextEncoding DetectEncoding(std::string_view bytes, std::size_t& markLength) {
  const struct {
    std::string_view mark;
    TTextEncoding encoding;
  } marks[] = {{kBomUtf16LE, TTextEncoding::kUtf16LE},
               {kBomUtf16BE, TTextEncoding::kUtf16BE},
               {kBomUtf8, TTextEncoding::kUtf8}};
  for (const auto& m : marks) {
    if (bytes.starts_with(m.mark)) {
      markLength = m.mark.size();
      return m.encoding;
    }
  }
  markLength = 0;
  return TTextEncoding::kAnsi;
}

std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string text = platform::AllocateText(bytes.size() / 2);
  const char* s = bytes.data();
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = bigEndian ? platform::be::Load16(s + 2 * i) : platform::le::Load16(s + 2 * i);
  }
  return text;
}

bool DecodeAnsi(std::string_view bytes, std::u16string& text) {
  auto decoded = platform::Decode(platform::AnsiCodePage(), bytes);
  if (!decoded) return false;
  text = std::move(*decoded);
  return true;
}

std::string EncodeUtf16(std::u16string_view text, bool bigEndian) {
  std::string bytes(text.size() * 2, '\0');
  const int hi = bigEndian ? 0 : 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i + hi] = static_cast<char>(text[i] >> 8);
    bytes[2 * i + (1 - hi)] = static_cast<char>(text[i] & 0xFF);
  }
  return bytes;
}

// The ANSI code page's character for every byte, for bytes that a UTF-8 text holds but
// that form no UTF-8 sequence: such files are mostly UTF-8 with a few values pasted in
// from a legacy program. A byte that means nothing alone (a lead byte of a double-byte
// code page) stays the replacement character.
std::array<char16_t, 256> AnsiByteChars() {
  std::array<char16_t, 256> chars{};
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const auto decoded = platform::Decode(platform::AnsiCodePage(), std::string_view(&byte, 1));
    chars[b] = decoded && decoded->size() == 1 ? (*decoded)[0] : char16_t{0xFFFD};
  }
  return chars;
}

std::u16string DecodeUtf8Lenient(std::string_view bytes) {
  return platform::FromUtf8(bytes, AnsiByteChars());
}

// Decodes the bytes after the mark.
bool Decode(TTextEncoding encoding, std::string_view bytes, std::u16string& text) {
  switch (encoding) {
    case TTextEncoding::kUtf16LE:
      text = DecodeUtf16(bytes, false);
      return true;
    case TTextEncoding::kUtf16BE:
      text = DecodeUtf16(bytes, true);
      return true;
    case TTextEncoding::kUtf8:
      text = DecodeUtf8Lenient(bytes);
      return true;
    case TTextEncoding::kAnsi:
      return DecodeAnsi(bytes, text);
  }
  return false;
}

platform::TFailure CannotDecode() {
  return {u"Text souboru nelze převést z kódové stránky systému.", {}};
}

// The code page's converter itself failed; a character it lacks is substituted and is
// no failure.
platform::TFailure CannotEncode() { return platform::WriteFailure(EILSEQ); }

// What escapes the readers and writers other than memory running out is a library's
// fault with nothing the user can act on: the sentence only says which step it stopped,
// and the library's own text is the detail.
platform::TFailure Unexpected(const std::exception& e, bool writing) {
  return {writing ? u"Při zápisu souboru nastala neočekávaná chyba."
                  : u"Při čtení souboru nastala neočekávaná chyba.",
          platform::FromUtf8(e.what())};
}

// The UTF-8 of each byte when the ANSI code page is a single-byte one that gives every
// byte a character of its own (and ASCII its own); nullopt otherwise (a double-byte code
// page, or bytes it leaves undefined), when the text must be decoded as a whole.
const std::optional<std::array<std::string, 256>>& AnsiByteUtf8() {
  static const std::optional<std::array<std::string, 256>> table =
      []() -> std::optional<std::array<std::string, 256>> {
    std::array<std::string, 256> bytes;
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const auto decoded = platform::Decode(platform::AnsiCodePage(), std::string_view(&byte, 1));
      if (!decoded || decoded->size() != 1 || (*decoded)[0] == 0xFFFD) return std::nullopt;
      if (b < 0x80 && (*decoded)[0] != b) return std::nullopt;
      bytes[b] = platform::ToUtf8(*decoded);
    }
    return bytes;
  }();
  return table;
}

bool IsAsciiBytes(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A decoded text into the lossless UTF-8 form.
void FromUtf16(std::u16string_view text, TTextBytes& out) {
  // Three bytes per unit at most; the pages past what is written are never touched.
  out.data = std::make_unique_for_overwrite<char[]>(3 * text.size() + 1);
  platform::AdviseHugePages(out.data.get(), 3 * text.size());
  out.begin = 0;
  out.size = platform::ToUtf8Lossless(text, out.data.get());
  out.surrogateForms = std::any_of(text.begin(), text.end(),
                                   [](char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }) &&
                       platform::HasSurrogateForms({out.data.get(), out.size});
}

// The ANSI bytes after the mark into the lossless UTF-8 form.
bool FromAnsi(platform::TFileBytes& bytes, std::size_t markLength, TTextBytes& out) {
  const std::string_view body = bytes.view().substr(markLength);
  const auto& table = AnsiByteUtf8();
  if (table && IsAsciiBytes(body)) {
    out.data = std::move(bytes.data);
    out.begin = markLength;
    out.size = bytes.size;
    return true;
  }
  if (!table) {
    std::u16string text;
    if (!DecodeAnsi(body, text)) return false;
    bytes = platform::TFileBytes();
    FromUtf16(text, out);
    return true;
  }
  std::size_t length = 0;
  for (const char c : body) length += (*table)[static_cast<unsigned char>(c)].size();
  out.data = std::make_unique_for_overwrite<char[]>(length + 1);
  platform::AdviseHugePages(out.data.get(), length);
  char* dst = out.data.get();
  for (const char c : body) {
    const std::string& utf8 = (*table)[static_cast<unsigned char>(c)];
    if (utf8.size() == 1) {
      *dst++ = utf8[0];
    } else {
      std::memcpy(dst, utf8.data(), utf8.size());
      dst += utf8.size();
    }
  }
  out.begin = 0;
  out.size = length;
  return true;
}

}  // namespace

platform::TResult ReadTextTableBytes(std::u16string_view fileName, bool forceUtf8, TTextBytes& text,
                                     TTextEncoding& encoding) {
  try {
    platform::TFileBytes bytes;
    if (platform::TResult read = platform::ReadWholeFile(fileName, bytes); !read) return read;
    std::size_t markLength = 0;
    encoding = DetectEncoding(bytes.view(), markLength);
    const std::string_view body = bytes.view().substr(markLength);
    TTextBytes out;
    // Without a mark and not told: UTF-8 only when the bytes are valid UTF-8 and not
    // plain ASCII (which reads the same either way), else the ANSI code page. A legacy
    // file whose bytes happen to form valid UTF-8 throughout is practically unknown in
    // real text; the first byte of 0x80 or above in a 1250 file almost always breaks the
    // first sequence.
    const bool unmarked = encoding == TTextEncoding::kAnsi && !forceUtf8;
    const bool valid = (encoding == TTextEncoding::kAnsi || encoding == TTextEncoding::kUtf8) &&
                       !(unmarked && IsAsciiBytes(body)) && platform::IsUtf8(body);
    if (unmarked && !valid) {
      if (!FromAnsi(bytes, markLength, out)) return CannotDecode();
    } else if (encoding == TTextEncoding::kAnsi || encoding == TTextEncoding::kUtf8) {
      encoding = TTextEncoding::kUtf8;
      if (valid) {
        // The file is its own text: parsed in place, it is never copied.
        out.data = std::move(bytes.data);
        out.begin = markLength;
        out.size = bytes.size;
      } else {
        std::u16string decoded = DecodeUtf8Lenient(body);
        bytes = platform::TFileBytes();
        FromUtf16(decoded, out);
      }
    } else {
      std::u16string decoded;
      if (!Decode(encoding, body, decoded)) return CannotDecode();
      bytes = platform::TFileBytes();
      FromUtf16(decoded, out);
    }
    out.byteOrderMark = markLength > 0;
    text = std::move(out);
    return {};
  } catch (const std::bad_alloc& e) {
    return platform::OutOfMemory(platform::FromUtf8(e.what()));
  } catch (const std::exception& e) {
    return Unexpected(e, false);
  }
}

platform::TResult WriteTextFile(std::u16string_view text, std::u16string_view fileName,
                                std::optional<TTextEncoding> encoding, bool writePreamble) {
  try {
    TSaveFile file;
    if (const int error = file.Open(fileName)) return platform::WriteFailure(error);
    if (!text.empty()) {
      std::string_view mark;
      std::string bytes;
      switch (encoding.value_or(TTextEncoding::kAnsi)) {
        case TTextEncoding::kUtf16LE:
          mark = kBomUtf16LE;
          bytes = EncodeUtf16(text, false);
          break;
        case TTextEncoding::kUtf16BE:
          mark = kBomUtf16BE;
          bytes = EncodeUtf16(text, true);
          break;
        case TTextEncoding::kUtf8:
          mark = kBomUtf8;
          bytes = platform::ToUtf8(text);
          break;
        case TTextEncoding::kAnsi: {
          auto encoded = platform::Encode(platform::AnsiCodePage(), text);
          if (!encoded) return CannotEncode();
          bytes = std::move(*encoded);
          break;
        }
      }
      if (writePreamble) {
        if (const int error = WriteAll(file.get(), mark)) return platform::WriteFailure(error);
      }
      if (const int error = WriteAll(file.get(), bytes)) return platform::WriteFailure(error);
    }
    if (const int error = file.Commit()) return platform::WriteFailure(error);
    return {};
  } catch (const std::bad_alloc&) {
    return platform::OutOfMemory();
  } catch (const std::exception& e) {
    return Unexpected(e, true);
  }
}

namespace {
// Code units encoded at a time: 2 MiB of text, up to 6 MiB of UTF-8.
constexpr std::size_t kWriterUnits = std::size_t{1} << 20;

}  // namespace

struct TTextFileWriter::State {
  TSaveFile file;
  TTextEncoding encoding = TTextEncoding::kAnsi;
  bool writePreamble = false;
  bool ok = false;
  platform::TFailure failure;  // why not ok
  bool started = false;        // a non-empty piece came: the mark is due
  std::u16string pending;
  std::unique_ptr<char[]> utf8;  // the UTF-8 of one buffer of pending text
  std::string encoded;           // the other encodings of it
  std::string raw;               // UTF-8 bytes given as such, not yet written
  std::string spare;             // bytes being written on the second thread
  // That write. Last, so that it has ended before the buffer and the file go.
  std::future<int> inFlight;
};

TTextFileWriter::TTextFileWriter(std::u16string_view fileName,
                                 std::optional<TTextEncoding> encoding, bool writePreamble)
    : state_(std::make_unique<State>()) {
  state_->encoding = encoding.value_or(TTextEncoding::kAnsi);
  state_->writePreamble = writePreamble;
  state_->ok = true;
  try {
    if (const int error = state_->file.Open(fileName)) Fail(platform::WriteFailure(error));
  } catch (const std::bad_alloc&) {
    Fail(platform::OutOfMemory());
  } catch (const std::exception& e) {
    Fail(Unexpected(e, true));
  }
}

void TTextFileWriter::Fail(platform::TFailure failure) {
  if (!state_->ok) return;  // the first failure is the one that says why
  state_->ok = false;
  state_->failure = std::move(failure);
}

TTextFileWriter::~TTextFileWriter() = default;

void TTextFileWriter::WriteUtf8(std::string_view bytes) {
  State& s = *state_;
  if (!s.ok || bytes.empty()) return;
  try {
    if (s.encoding != TTextEncoding::kUtf8) {
      std::u16string text;
      platform::AppendFromUtf8Lossless(bytes, text);
      Write(text);
      return;
    }
    if (!s.pending.empty() && !Flush(true)) return;
    s.started = true;
    if (s.writePreamble) {
      s.writePreamble = false;
      if (const int error = WriteAll(s.file.get(), kBomUtf8)) {
        Fail(platform::WriteFailure(error));
        return;
      }
    }
    if (s.raw.capacity() < 2 * kWriterUnits) s.raw.reserve(2 * kWriterUnits);
    s.raw.append(bytes);
    if (s.raw.size() >= 2 * kWriterUnits) WriteRaw();
  } catch (const std::bad_alloc&) {
    Fail(platform::OutOfMemory());
  } catch (const std::exception& e) {
    Fail(Unexpected(e, true));
  }
}

void TTextFileWriter::Write(std::u16string_view piece) {
  State& s = *state_;
  if (!s.ok || piece.empty()) return;
  if (!s.raw.empty()) WriteRaw();
  if (!Settle()) return;
  try {
    if (!s.started) {
      s.started = true;
      s.pending.reserve(kWriterUnits);
    }
    while (!piece.empty()) {
      const std::size_t room = kWriterUnits - std::min(kWriterUnits, s.pending.size());
      const std::size_t take = std::min(room, piece.size());
      s.pending.append(piece.substr(0, take));
      piece.remove_prefix(take);
      if (s.pending.size() >= kWriterUnits && !Flush(false)) return;
    }
  } catch (const std::bad_alloc&) {
    Fail(platform::OutOfMemory());
  } catch (const std::exception& e) {
    Fail(Unexpected(e, true));
  }
}

bool TTextFileWriter::Flush(bool last) {
  State& s = *state_;
  try {
    std::u16string_view text = s.pending;
    // A surrogate pair is one character to every encoder: its halves must not be
    // encoded apart, so a high surrogate at the end waits for the next piece.
    if (!last && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
      text.remove_suffix(1);
    }
    std::string_view mark;
    std::string_view bytes;
    switch (s.encoding) {
      case TTextEncoding::kUtf16LE:
        mark = kBomUtf16LE;
        s.encoded = EncodeUtf16(text, false);
        bytes = s.encoded;
        break;
      case TTextEncoding::kUtf16BE:
        mark = kBomUtf16BE;
        s.encoded = EncodeUtf16(text, true);
        bytes = s.encoded;
        break;
      case TTextEncoding::kUtf8:
        mark = kBomUtf8;
        // Into the same buffer every time: fresh memory for every few MiB would cost
        // more in page faults than the encoding itself.
        if (!s.utf8) s.utf8 = std::make_unique_for_overwrite<char[]>(3 * kWriterUnits);
        bytes = std::string_view(s.utf8.get(), platform::ToUtf8(text, s.utf8.get()));
        break;
      case TTextEncoding::kAnsi: {
        auto encoded = platform::Encode(platform::AnsiCodePage(), text);
        if (!encoded) {
          Fail(CannotEncode());
          return false;
        }
        s.encoded = std::move(*encoded);
        bytes = s.encoded;
        break;
      }
    }
    if (s.writePreamble && s.started) {
      s.writePreamble = false;
      if (const int error = WriteAll(s.file.get(), mark)) Fail(platform::WriteFailure(error));
    }
    if (s.ok) {
      if (const int error = WriteAll(s.file.get(), bytes)) Fail(platform::WriteFailure(error));
    }
    s.pending.erase(0, text.size());
  } catch (const std::bad_alloc&) {
    Fail(platform::OutOfMemory());
  } catch (const std::exception& e) {
    Fail(Unexpected(e, true));
  }
  return s.ok;
}

bool TTextFileWriter::Settle() {
  State& s = *state_;
  if (s.inFlight.valid()) {
    if (const int error = s.inFlight.get()) Fail(platform::WriteFailure(error));
  }
  return s.ok;
}

void TTextFileWriter::WriteRaw() {
  State& s = *state_;
  if (!Settle()) return;
  if (platform::WorkerThreads() >= 2) {
    // The bytes go to the file on a second thread while the next ones are put together
    // on this one: copying them into the system's cache is a good part of a save.
    std::swap(s.raw, s.spare);
    try {
      s.inFlight = std::async(std::launch::async, [fd = s.file.get(), &bytes = s.spare] {
        return WriteAll(fd, bytes);
      });
      s.raw.clear();
      return;
    } catch (const std::system_error&) {
      std::swap(s.raw, s.spare);  // no thread to be had: written here
    }
  }
  if (const int error = WriteAll(s.file.get(), s.raw)) Fail(platform::WriteFailure(error));
  s.raw.clear();
}

platform::TResult TTextFileWriter::Close() {
  State& s = *state_;
  Settle();
  if (s.ok && s.started) Flush(true);
  if (s.ok && !s.raw.empty()) {
    WriteRaw();
    Settle();
  }
  if (s.ok) {
    if (const int error = s.file.Commit()) Fail(platform::WriteFailure(error));
  }
  if (!s.ok) return s.failure;
  return {};
}

}  // namespace zd
