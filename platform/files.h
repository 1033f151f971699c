#pragma once
// File helpers shared by the readers and the document.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace zd::platform {

// A file's bytes; `size` may pass 4 GiB, as far as memory goes.
struct TFileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

// The whole file in one buffer (one byte more than the file is allocated, for a reader
// that wants a terminator), in as few reads as the system allows. A file that shrinks
// meanwhile is what is left of it. Fails with the system's reason, a folder as a
// folder, and with "Nedostatek paměti." when the buffer cannot be had: the length is
// limited only by memory.
TResult ReadWholeFile(std::u16string_view fileName, TFileBytes& bytes);
// The same into a string, for readers that keep one.
TResult ReadWholeFile(std::u16string_view fileName, std::string& bytes);
// At most the first `limit` bytes, for telling what a file is; `size` is the whole
// file's length.
TResult ReadFileHead(std::u16string_view fileName, std::size_t limit, std::string& head,
                     std::uint64_t& size);

// A file's length and last change time: a file whose stamp differs from the one taken
// when it was read has changed since.
struct TFileStamp {
  std::uintmax_t Size = 0;
  std::int64_t Modified = 0;
  bool operator==(const TFileStamp&) const = default;
};
// Nothing when the file cannot be looked at.
std::optional<TFileStamp> FileStampOf(std::u16string_view path);

// True when the path names an existing file; a directory does not count.
bool FileExists(std::u16string_view path);

// The directory holding the running executable, with a trailing separator.
std::u16string ExecutableDirectory();

// A file that a library writes by name, under a temporary name beside its target, put
// in the target's place only by Commit(): a write that fails halfway leaves the file that
// was there whole. Not committed, the temporary file goes.
class TFileReplacement {
 public:
  explicit TFileReplacement(std::u16string_view target);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // The name to write to (in the system's form).
  const std::string& TempPath() const { return temp_; }
  // The replaced file's permissions carry over; 0 or the system's error number.
  int Commit();

 private:
  std::string target_;
  std::string temp_;
  bool committed_ = false;
};

}  // namespace zd::platform
