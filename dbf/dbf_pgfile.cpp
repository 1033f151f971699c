#include "dbf/dbf_pgfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/utf.h"

namespace zd::dbf {

TPagedFile::~TPagedFile() { CloseFile(); }

void TPagedFile::OpenFile(const std::filesystem::path& path, std::u16string_view displayPath) {
  CloseFile();
  // Read-only: importing must never change the user's file, and other programs keep
  // full access to it while we read.
  int fd;
  do {
    // Non-blocking, so that a named pipe given as a table fails at once instead of
    // waiting for a writer; reads of a regular file are not affected.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) ThrowFileNotFound(displayPath);
    ThrowCannotOpen(displayPath, error);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A directory or a device is no table: the user sees it as a missing file.
    ::close(fd);
    ThrowFileNotFound(displayPath);
  }
  fd_ = fd;
  DropWindow();
  knownFileSize_ = st.st_size;
  recountNeeded_ = true;
  lastKnownRecordCount_ = 0;
}

void TPagedFile::CloseFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  DropWindow();
}

std::int64_t TPagedFile::CurrentFileSize() {
  if (fd_ < 0) return 0;
  // Asking the size again is how a walk that reached the last known record looks for
  // records another program appended: what the window read before must not hide them.
  DropWindow();
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && st.st_size != knownFileSize_) {
    knownFileSize_ = st.st_size;
    recountNeeded_ = true;
  }
  return knownFileSize_;
}

void TPagedFile::SetHeaderLength(std::int32_t length) {
  if (length == headerLength_ && header_.size() == static_cast<std::size_t>(length)) return;
  headerLength_ = std::max<std::int32_t>(length, 0);
  header_.assign(static_cast<std::size_t>(headerLength_), 0);
  recountNeeded_ = true;
  LoadHeader();
}

void TPagedFile::SetRecordLength(std::int32_t length) {
  recordLength_ = std::max<std::int32_t>(length, 0);
  SetPageSize(recordLength_);
}

void TPagedFile::SetPageSize(std::int32_t size) {
  pageSize_ = std::max<std::int32_t>(size, 0);
  recountNeeded_ = true;
  DropWindow();
}

void TPagedFile::SetPagesAfterHeader(bool on) {
  pagesAfterHeader_ = on;
  recountNeeded_ = true;
  DropWindow();
}

void TPagedFile::LoadHeader() {
  std::fill(header_.begin(), header_.end(), 0);
  const std::int64_t available = CurrentFileSize() - headerOffset_;
  const std::int64_t want = std::min<std::int64_t>(headerLength_, available);
  if (want > 0) ReadRange(header_.data(), want, headerOffset_);
}

std::int32_t TPagedFile::FileRecordCount() {
  CurrentFileSize();
  if (recountNeeded_) {
    std::int64_t count = 0;
    if (pageSize_ > 0 && fd_ >= 0) {
      count = pagesAfterHeader_ ? (knownFileSize_ - headerLength_ - headerOffset_) / pageSize_
                                : knownFileSize_ / pageSize_;
    }
    count = std::clamp<std::int64_t>(count, 0, std::numeric_limits<std::int32_t>::max());
    recordCount_ = static_cast<std::int32_t>(count);
    recountNeeded_ = false;
  }
  return recordCount_;
}

bool TPagedFile::RecordExists(std::int32_t n) {
  if (n > lastKnownRecordCount_) lastKnownRecordCount_ = FileRecordCount();
  return n >= 0 && n <= lastKnownRecordCount_;
}

std::int64_t TPagedFile::PageAddress(std::int64_t n) const noexcept {
  if (pagesAfterHeader_) {
    if (n == 0) return 0;
    return std::int64_t(headerOffset_) + headerLength_ + (n - 1) * std::int64_t(pageSize_);
  }
  return n * std::int64_t(pageSize_);
}

void TPagedFile::SetReadAhead(std::int32_t bytes) {
  DropWindow();
  window_.assign(static_cast<std::size_t>(std::max<std::int32_t>(bytes, 0)), 0);
  window_.shrink_to_fit();
}

// Reading a table record by record cost a system call per record, and on a million
// records those calls took most of the import. So one read fills the window with the
// records that follow, and the walk copies them from there. A record is only served
// from the window when it continues the walk, lies whole within the bytes that one read
// returned and within the file size known now; any other read goes to the file as it
// always did, and the window starts over there. Records are thus never pieced together
// from different reads nor taken from bytes the read did not give, and as the window is
// dropped whenever the file size is asked again, records appended meanwhile show up
// exactly as without it. A short read gives what the file gave, as before.
std::int32_t TPagedFile::ReadRecord(std::int32_t n, std::uint8_t* buffer) {
  const std::int64_t position = PageAddress(n);
  const std::int64_t length = recordLength_;
  const std::int64_t step = std::max<std::int64_t>(pageSize_, length);
  const std::int64_t capacity =
      step > 0 ? static_cast<std::int64_t>(window_.size()) / step * step : 0;
  if (capacity < 2 * step || position < 0)
    return static_cast<std::int32_t>(ReadRange(buffer, length, position));

  const std::int64_t end = position + length;
  if (n == windowNext_ && position >= windowStart_ && end <= windowStart_ + windowBytes_ &&
      end <= knownFileSize_) {
    std::memcpy(buffer, window_.data() + (position - windowStart_),
                static_cast<std::size_t>(length));
    ++windowNext_;
    return static_cast<std::int32_t>(length);
  }
  windowStart_ = position;
  windowBytes_ = ReadRange(window_.data(), capacity, position);
  windowNext_ = std::int64_t(n) + 1;
  const std::int64_t got = std::min(windowBytes_, length);
  if (got > 0) std::memcpy(buffer, window_.data(), static_cast<std::size_t>(got));
  return static_cast<std::int32_t>(got);
}

std::int64_t TPagedFile::ReadRange(std::uint8_t* buffer, std::int64_t length,
                                   std::int64_t position) {
  if (fd_ < 0 || length <= 0 || position < 0) return 0;
  std::int64_t done = 0;
  // One pread per call; the loop only continues a read that a signal or a short read
  // cut off, so a record costs a single system call.
  while (done < length) {
    const ssize_t got = ::pread(fd_, buffer + done, static_cast<std::size_t>(length - done),
                                static_cast<off_t>(position + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace zd::dbf
