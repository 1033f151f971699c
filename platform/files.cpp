#include "platform/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "platform/memory.h"
#include "platform/utf.h"

namespace zd::platform {

namespace {

class TReadHandle {
 public:
  // O_NONBLOCK keeps opening a FIFO from waiting for a partner process; on a regular
  // file it changes nothing.
  explicit TReadHandle(std::u16string_view fileName) {
    const std::string path = ToPath(fileName).string();
    if (path.empty()) {
      errno = ENOENT;
      return;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  ~TReadHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  TReadHandle(const TReadHandle&) = delete;
  TReadHandle& operator=(const TReadHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens the file and learns its length; a folder fails as one.
TResult OpenToRead(std::u16string_view fileName, TReadHandle& file, std::uint64_t& size) {
  if (file.get() < 0) return OpenFailure(errno);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return ReadFailure(errno);
  if (S_ISDIR(st.st_mode)) return ReadFailure(EISDIR);
  size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return {};
}

// Reads up to `size` bytes into `data`; how many came back in `done`. The system reads
// at most about 2 GiB at a time, so a large file takes several reads.
TResult ReadInto(int fd, char* data, std::size_t size, std::size_t& done) {
  done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, data + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadFailure(errno);
    }
    if (got == 0) break;  // the file shrank meanwhile: what is there is the file
    done += static_cast<std::size_t>(got);
  }
  return {};
}

// The length as a buffer size, or the failure of a file larger than memory could hold.
TResult BufferSize(std::uint64_t size, std::size_t& bytes) {
  if (size >= static_cast<std::uint64_t>(PTRDIFF_MAX)) {
    return OutOfMemory(FromUtf8(std::to_string(size) + " bytes for the file"));
  }
  bytes = static_cast<std::size_t>(size);
  return {};
}

}  // namespace

TResult ReadWholeFile(std::u16string_view fileName, TFileBytes& bytes) {
  TReadHandle file(fileName);
  std::uint64_t length = 0;
  std::size_t size = 0;
  if (TResult opened = OpenToRead(fileName, file, length); !opened) return opened;
  if (TResult fits = BufferSize(length, size); !fits) return fits;
  std::unique_ptr<char[]> data(new (std::nothrow) char[size + 1]);
  if (!data) return OutOfMemory(FromUtf8(std::to_string(size + 1) + " bytes for the file"));
  AdviseHugePages(data.get(), size);
  std::size_t done = 0;
  if (TResult read = ReadInto(file.get(), data.get(), size, done); !read) return read;
  bytes.data = std::move(data);
  bytes.size = done;
  return {};
}

TResult ReadWholeFile(std::u16string_view fileName, std::string& bytes) {
  TReadHandle file(fileName);
  std::uint64_t length = 0;
  std::size_t size = 0;
  if (TResult opened = OpenToRead(fileName, file, length); !opened) return opened;
  if (TResult fits = BufferSize(length, size); !fits) return fits;
  std::string data;
  try {
    data.resize(size);
  } catch (const std::exception& e) {
    return OutOfMemory(FromUtf8(std::string(e.what()) + ", " + std::to_string(size) + " bytes"));
  }
  std::size_t done = 0;
  if (TResult read = ReadInto(file.get(), data.data(), size, done); !read) return read;
  data.resize(done);
  bytes = std::move(data);
  return {};
}

TResult ReadFileHead(std::u16string_view fileName, std::size_t limit, std::string& head,
                     std::uint64_t& size) {
  TReadHandle file(fileName);
  if (TResult opened = OpenToRead(fileName, file, size); !opened) return opened;
  std::string data(limit, '\0');
  std::size_t done = 0;
  if (TResult read = ReadInto(file.get(), data.data(), limit, done); !read) return read;
  data.resize(done);
  head = std::move(data);
  return {};
}

std::optional<TFileStamp> FileStampOf(std::u16string_view path) {
  std::error_code error;
  const std::filesystem::path file = ToPath(path);
  TFileStamp stamp;
  stamp.Size = std::filesystem::file_size(file, error);
  if (error) return std::nullopt;
  stamp.Modified = std::filesystem::last_write_time(file, error).time_since_epoch().count();
  if (error) return std::nullopt;
  return stamp;
}

bool FileExists(std::u16string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(ToPath(path), ec);
}

std::u16string ExecutableDirectory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return u"./";
  std::u16string dir = FromPath(exe.parent_path());
  if (dir.empty() || dir.back() != u'/') dir.push_back(u'/');
  return dir;
}

TFileReplacement::TFileReplacement(std::u16string_view target) : target_(ToPath(target).string()) {
  const std::size_t slash = target_.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, 0) != sizeof random) random = std::uint64_t(::getpid());
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random));
  // The name part is cut so that the temporary name stays within the system's limit.
  temp_ = folder + "." + name.substr(0, 120) + suffix;
}

TFileReplacement::~TFileReplacement() {
  if (!committed_) ::unlink(temp_.c_str());
}

int TFileReplacement::Commit() {
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ::chmod(temp_.c_str(), st.st_mode & 07777);
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return errno;
  committed_ = true;
  return 0;
}

}  // namespace zd::platform
