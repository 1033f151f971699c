#include "import/FileUtilsEx.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The whole file in one buffer, in as few reads as the system allows.
bool ReadAll(std::u16string_view fileName, std::uint16_t mode, FileBytes& bytes) {
  FileHandle file = OpenFile(fileName, mode);
  if (!file.valid()) return false;
  struct stat st;
  if (::fstat(file.get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (st.st_size < 0 || st.st_size > kMaxFileSize) return false;
  const auto size = static_cast<std::size_t>(st.st_size);
  std::unique_ptr<char[]> data(new (std::nothrow) char[size + 1]);
  if (!data) return false;
  platform::AdviseHugePages(data.get(), size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(file.get(), data.get() + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;  // the file shrank meanwhile: what is there is the file
    done += static_cast<std::size_t>(got);
  }
  bytes.data = std::move(data);
  bytes.size = done;
  return true;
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

// Decodes the bytes after the mark. UTF-8 after a mark is all or nothing: a text with a
// broken sequence becomes empty rather than partly wrong.
bool Decode(TTextEncoding encoding, std::string_view bytes, std::u16string& text) {
  switch (encoding) {
    case TTextEncoding::kUtf16LE:
      text = DecodeUtf16(bytes, false);
      return true;
    case TTextEncoding::kUtf16BE:
      text = DecodeUtf16(bytes, true);
      return true;
    case TTextEncoding::kUtf8:
      text = platform::FromUtf8Strict(bytes).value_or(std::u16string());
      return true;
    case TTextEncoding::kAnsi:
      return DecodeAnsi(bytes, text);
  }
  return false;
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
      decoded = platform::FromUtf8(bytes.view());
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

}  // namespace zd
