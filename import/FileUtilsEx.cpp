#include "import/FileUtilsEx.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "platform/codepage.h"
#include "platform/memory.h"
#include "platform/utf.h"

namespace zd {

namespace {

constexpr std::string_view kBomUtf16LE = "\xFF\xFE";
constexpr std::string_view kBomUtf16BE = "\xFE\xFF";
constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";

// The probe looks at this many characters from the start of an unmarked file.
constexpr std::size_t kCharsetProbeLength = 512;
constexpr std::u16string_view kCharsetUtf8 = u"charset=utf-8\"";

// Lengths are signed 32-bit byte counts: a file of 2 GiB or more is out of range.
constexpr std::int64_t kMaxFileSize = std::numeric_limits<std::int32_t>::max();

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&&) = delete;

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

// O_NONBLOCK keeps opening a FIFO from waiting for a partner process; on a regular file
// it changes nothing.
FileHandle OpenFile(std::u16string_view fileName, std::uint16_t mode) {
  const std::string path = platform::ToPath(fileName).string();
  if (path.empty()) return FileHandle(-1);
  if (mode == kCreateMode) {
    // Truncate only once the lock is ours: another writer of ours may be busy with it.
    FileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!file.valid()) return file;
    // A file system without locks must not stop a save; only a holder does.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      return FileHandle(-1);
    }
    struct stat st;
    if (::fstat(file.get(), &st) != 0) return FileHandle(-1);
    if (S_ISREG(st.st_mode) && ::ftruncate(file.get(), 0) != 0) return FileHandle(-1);
    return file;
  }
  int flags = O_RDONLY;
  switch (mode & 3) {
    case 1:
      flags = O_WRONLY;
      break;
    case 2:
      flags = O_RDWR;
      break;
    default:
      break;
  }
  return FileHandle(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK));
}

struct FileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

// Why a whole-file read failed, for the reader's message.
enum class TReadFailure { kNone, kOpen, kDirectory, kTooLarge, kMemory, kRead };

// The whole file in one buffer, in as few reads as the system allows. On failure `error`
// holds the system's error number where there is one.
TReadFailure ReadAll(std::u16string_view fileName, std::uint16_t mode, FileBytes& bytes,
                     int& error) {
  error = 0;
  FileHandle file = OpenFile(fileName, mode);
  if (!file.valid()) {
    error = errno;
    return TReadFailure::kOpen;
  }
  struct stat st;
  if (::fstat(file.get(), &st) != 0) {
    error = errno;
    return TReadFailure::kRead;
  }
  if (S_ISDIR(st.st_mode)) return TReadFailure::kDirectory;
  if (st.st_size < 0 || st.st_size > kMaxFileSize) return TReadFailure::kTooLarge;
  const auto size = static_cast<std::size_t>(st.st_size);
  std::unique_ptr<char[]> data(new (std::nothrow) char[size + 1]);
  if (!data) return TReadFailure::kMemory;
  platform::AdviseHugePages(data.get(), size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(file.get(), data.get() + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return TReadFailure::kRead;
    }
    if (got == 0) break;  // the file shrank meanwhile: what is there is the file
    done += static_cast<std::size_t>(got);
  }
  bytes.data = std::move(data);
  bytes.size = done;
  return TReadFailure::kNone;
}

bool ReadAll(std::u16string_view fileName, std::uint16_t mode, FileBytes& bytes) {
  int error = 0;
  return ReadAll(fileName, mode, bytes, error) == TReadFailure::kNone;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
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
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const int hi = bigEndian ? 0 : 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>((s[2 * i + hi] << 8) | s[2 * i + (1 - hi)]);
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

// Without a mark: UTF-8 when the whole file is valid UTF-8 and is not plain ASCII (which
// reads the same either way), else the ANSI code page. A legacy file whose bytes happen
// to form valid UTF-8 throughout is practically unknown in real text; the first byte of
// 0x80 or above in a 1250 file almost always breaks the first sequence.
bool DecodeUnmarked(std::string_view bytes, std::u16string& text, TTextEncoding& encoding) {
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    if (auto utf8 = platform::FromUtf8Strict(bytes)) {
      text = std::move(*utf8);
      encoding = TTextEncoding::kUtf8;
      return true;
    }
  }
  encoding = TTextEncoding::kAnsi;
  return DecodeAnsi(bytes, text);
}

std::u16string ReadFailureText(TReadFailure failure, int error) {
  switch (failure) {
    case TReadFailure::kNone:
      break;
    case TReadFailure::kDirectory:
      return u"Cesta nevede k souboru, ale ke složce.";
    case TReadFailure::kTooLarge:
      return u"Soubor je příliš velký: program čte soubory menší než 2 GB.";
    case TReadFailure::kMemory:
      return u"Nedostatek paměti.";
    case TReadFailure::kOpen:
    case TReadFailure::kRead:
      switch (error) {
        case ENOENT:
          return u"Soubor nebyl nalezen.";
        case EACCES:
        case EPERM:
          return u"Ke čtení souboru chybí oprávnění.";
        case EISDIR:
          return u"Cesta nevede k souboru, ale ke složce.";
        case ENOMEM:
          return u"Nedostatek paměti.";
        default:
          break;
      }
      {
        const std::u16string number = platform::FromUtf8(std::to_string(error));
        return failure == TReadFailure::kOpen
                   ? u"Soubor nelze otevřít (chyba systému " + number + u")."
                   : u"Soubor nelze přečíst (chyba systému " + number + u").";
      }
  }
  return {};
}

// The pattern is ASCII, and no other character lower-cases to one of its letters, so
// ASCII lower-casing finds exactly what full lower-casing would.
bool DeclaresUtf8(std::u16string_view text) {
  std::u16string head(text.substr(0, kCharsetProbeLength));
  for (char16_t& c : head) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
  }
  return head.find(kCharsetUtf8) != std::u16string::npos;
}

bool ReadText(std::u16string_view fileName, std::uint16_t mode, bool utf8Rule, bool forceUtf8,
              std::u16string& text) {
  try {
    FileBytes bytes;
    if (!ReadAll(fileName, mode, bytes)) return false;
    std::size_t markLength = 0;
    const TTextEncoding encoding = DetectEncoding(bytes.view(), markLength);
    std::u16string decoded;
    if (utf8Rule && encoding == TTextEncoding::kAnsi && forceUtf8) {
      // The file's own bytes, not the ANSI text turned back into bytes: a byte that the
      // ANSI code page leaves undefined would not survive that round trip, and in UTF-8
      // such bytes are ordinary continuation bytes (š is C5 A1; 1257 has no A1).
      decoded = DecodeUtf8Lenient(bytes.view());
    } else {
      if (!Decode(encoding, bytes.view().substr(markLength), decoded)) return false;
      if (utf8Rule && encoding == TTextEncoding::kAnsi && DeclaresUtf8(decoded)) {
        std::u16string().swap(decoded);  // the ANSI text goes before the UTF-8 one comes
        decoded = platform::FromUtf8(bytes.view());
      }
    }
    bytes = FileBytes();  // the bytes go before the caller starts working on the text
    text = std::move(decoded);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool ReadTextFile(std::u16string_view fileName, std::uint16_t mode, std::u16string& text) {
  return ReadText(fileName, mode, false, false, text);
}

bool ReadTextFileUTF8(std::u16string_view fileName, std::uint16_t mode, bool forceUtf8,
                      std::u16string& text) {
  return ReadText(fileName, mode, true, forceUtf8, text);
}

bool ReadTextTableFile(std::u16string_view fileName, std::uint16_t mode, bool forceUtf8,
                       std::u16string& text, TTextEncoding& encoding, std::u16string& failure) {
  failure.clear();
  try {
    FileBytes bytes;
    int error = 0;
    const TReadFailure read = ReadAll(fileName, mode, bytes, error);
    if (read != TReadFailure::kNone) {
      failure = ReadFailureText(read, error);
      return false;
    }
    std::size_t markLength = 0;
    encoding = DetectEncoding(bytes.view(), markLength);
    const std::string_view body = bytes.view().substr(markLength);
    std::u16string decoded;
    if (encoding != TTextEncoding::kAnsi) {
      if (!Decode(encoding, body, decoded)) return false;
    } else if (forceUtf8) {
      encoding = TTextEncoding::kUtf8;
      decoded = DecodeUtf8Lenient(body);
    } else if (!DecodeUnmarked(body, decoded, encoding)) {
      failure = u"Text souboru nelze převést z kódové stránky systému.";
      return false;
    }
    bytes = FileBytes();  // the bytes go before the caller starts working on the text
    text = std::move(decoded);
    return true;
  } catch (const std::bad_alloc&) {
    failure = u"Nedostatek paměti.";
  } catch (const std::exception&) {
  }
  return false;
}

bool WriteTextFile(std::u16string_view text, std::u16string_view fileName, std::uint16_t mode,
                   std::optional<TTextEncoding> encoding, bool writePreamble) {
  try {
    FileHandle file = OpenFile(fileName, mode);
    if (!file.valid()) return false;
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
          if (!encoded) return false;
          bytes = std::move(*encoded);
          break;
        }
      }
      if (writePreamble && !WriteAll(file.get(), mark)) return false;
      if (!WriteAll(file.get(), bytes)) return false;
    }
    return file.Close();
  } catch (const std::exception&) {
    return false;
  }
}

namespace {
// Code units encoded at a time: 2 MiB of text, up to 6 MiB of UTF-8.
constexpr std::size_t kWriterUnits = std::size_t{1} << 20;

FileHandle OpenForWriting(std::u16string_view fileName, std::uint16_t mode) {
  try {
    return OpenFile(fileName, mode);
  } catch (const std::exception&) {
    return FileHandle(-1);
  }
}
}  // namespace

struct TTextFileWriter::State {
  explicit State(FileHandle handle) : file(std::move(handle)) {}
  FileHandle file;
  TTextEncoding encoding = TTextEncoding::kAnsi;
  bool writePreamble = false;
  bool ok = false;
  bool started = false;  // a non-empty piece came: the mark is due
  std::u16string pending;
  std::unique_ptr<char[]> utf8;  // the UTF-8 of one buffer of pending text
  std::string encoded;           // the other encodings of it
};

TTextFileWriter::TTextFileWriter(std::u16string_view fileName, std::uint16_t mode,
                                 std::optional<TTextEncoding> encoding, bool writePreamble)
    : state_(std::make_unique<State>(OpenForWriting(fileName, mode))) {
  state_->encoding = encoding.value_or(TTextEncoding::kAnsi);
  state_->writePreamble = writePreamble;
  state_->ok = state_->file.valid();
}

TTextFileWriter::~TTextFileWriter() = default;

void TTextFileWriter::Write(std::u16string_view piece) {
  State& s = *state_;
  if (!s.ok || piece.empty()) return;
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
  } catch (const std::exception&) {
    s.ok = false;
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
          s.ok = false;
          return false;
        }
        s.encoded = std::move(*encoded);
        bytes = s.encoded;
        break;
      }
    }
    if (s.writePreamble && s.started) {
      s.writePreamble = false;
      if (!WriteAll(s.file.get(), mark)) s.ok = false;
    }
    if (s.ok && !WriteAll(s.file.get(), bytes)) s.ok = false;
    s.pending.erase(0, text.size());
  } catch (const std::exception&) {
    s.ok = false;
  }
  return s.ok;
}

bool TTextFileWriter::Close() {
  State& s = *state_;
  if (!s.file.valid()) return false;
  if (s.ok && s.started) Flush(true);
  const bool closed = s.file.Close();
  return s.ok && closed;
}

}  // namespace zd
