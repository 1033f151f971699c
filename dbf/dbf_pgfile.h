#pragma once
// TPagedFile: a file seen as a header area followed by pages of equal size. The table
// file and the memo files are both read through it. Files are opened for reading only,
// shared with other programs that may be writing them at the same time, so the file
// size is asked for again whenever a count might have changed.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/dbf_errors.h"

namespace zd::dbf {

class TPagedFile {
 public:
  TPagedFile() = default;
  virtual ~TPagedFile();
  TPagedFile(const TPagedFile&) = delete;
  TPagedFile& operator=(const TPagedFile&) = delete;

  // Opens the file for reading only. A missing file (or a directory) fails with the
  // not-found message, any other failure with the cannot-open message; both show the
  // display path.
  void OpenFile(const std::filesystem::path& path, std::u16string_view displayPath);
  void CloseFile();
  bool IsOpen() const noexcept { return fd_ >= 0; }

  // The size of the file now (another program may be appending to it).
  std::int64_t CurrentFileSize();

  std::int32_t HeaderOffset() const noexcept { return headerOffset_; }
  std::int32_t HeaderLength() const noexcept { return headerLength_; }
  // A new length allocates a new header buffer and loads it; the present length is a no-op.
  void SetHeaderLength(std::int32_t length);
  std::int32_t RecordLength() const noexcept { return recordLength_; }
  // Sets the page size as well.
  void SetRecordLength(std::int32_t length);
  std::int32_t PageSize() const noexcept { return pageSize_; }
  void SetPageSize(std::int32_t size);
  bool PagesAfterHeader() const noexcept { return pagesAfterHeader_; }
  void SetPagesAfterHeader(bool on);

  // The header bytes, exactly HeaderLength() of them; bytes past the end of the file are 0.
  const std::uint8_t* Header() const noexcept { return header_.data(); }
  std::uint8_t* Header() noexcept { return header_.data(); }
  // Header byte at an offset, 0 outside the header area: corrupt lengths never make us
  // read outside the buffer.
  std::uint8_t HeaderByte(std::int64_t offset) const noexcept {
    return offset >= 0 && offset < static_cast<std::int64_t>(header_.size()) ? header_[offset] : 0;
  }
  void LoadHeader();

  // Whole pages in the file; a partial page at the end makes none.
  std::int32_t FileRecordCount();
  // 0 <= n <= the records in the file (0, the place before the first, exists).
  bool RecordExists(std::int32_t n);
  // Reads page n (RecordLength() bytes) into buffer; gives the number of bytes read.
  std::int32_t ReadRecord(std::int32_t n, std::uint8_t* buffer);
  // Lets ReadRecord read up to this many bytes of whole records ahead when records are
  // read one after another; 0 (the default) reads every record on its own.
  void SetReadAhead(std::int32_t bytes);
  // One positioned read of at most length bytes; gives the number read.
  std::int64_t ReadRange(std::uint8_t* buffer, std::int64_t length, std::int64_t position);

  std::int64_t PageAddress(std::int64_t n) const noexcept;

 private:
  int fd_ = -1;
  std::int32_t headerOffset_ = 0;
  std::int32_t headerLength_ = 0;
  std::vector<std::uint8_t> header_;
  std::int32_t recordLength_ = 0;
  std::int32_t pageSize_ = 0;
  bool pagesAfterHeader_ = false;
  std::int64_t knownFileSize_ = 0;
  std::int32_t recordCount_ = 0;
  bool recountNeeded_ = true;
  std::int32_t lastKnownRecordCount_ = 0;

  // The read-ahead window: window_[0, windowBytes_) holds the file's bytes from
  // windowStart_ on, as one read returned them; windowNext_ is the record that continues
  // the walk it serves.
  void DropWindow() noexcept { windowBytes_ = 0; }
  std::vector<std::uint8_t> window_;
  std::int64_t windowStart_ = 0;
  std::int64_t windowBytes_ = 0;
  std::int64_t windowNext_ = -1;
};

}  // namespace zd::dbf
