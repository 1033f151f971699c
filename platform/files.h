#pragma once
// File helpers shared by the readers and the document.

#include <string>
#include <string_view>

namespace zd::platform {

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
