#pragma once
// What the .xlsx and .ods writers share on libzip: a new archive, small parts added
// whole, and the sheet's part made piece by piece while libzip compresses it, so that the
// sheet's XML is never whole in memory.

#include <zip.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace zd::sheet {

// A sheet's part made piece by piece: its head, one piece per row, its tail.
class TStreamedPart {
 public:
  explicit TStreamedPart(std::size_t rows) : rows_(rows) {}
  virtual ~TStreamedPart() = default;
  // Back to the part's beginning (libzip may read a part more than once).
  void Restart() {
    phase_ = TPhase::kHead;
    row_ = 0;
  }
  // Appends the next piece to `out`; false once the part is complete.
  bool Produce(std::string& out);

 protected:
  virtual void Head(std::string& out) = 0;
  virtual void Row(std::string& out, std::size_t row) = 0;
  virtual void Tail(std::string& out) = 0;

 private:
  enum class TPhase { kHead, kRows, kDone };
  const std::size_t rows_;
  TPhase phase_ = TPhase::kHead;
  std::size_t row_ = 0;
};

class TZipWriter {
 public:
  TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;
  ~TZipWriter();

  platform::TResult Open(const std::string& path);
  // `bytes` must live until Close. Stored entries are not compressed.
  bool Add(const char* name, std::string_view bytes, bool store = false);
  // Deflated at the fastest level: the sheet's XML is large and repetitive, and most of
  // the time of a save would otherwise go into squeezing out its last few per cent. With
  // a second processor the part is made on a second thread while this one compresses.
  // `part` must live until Close.
  bool Add(const char* name, TStreamedPart& part);
  // Writes the archive; the failure of any Add is reported here too.
  platform::TResult Close();

 private:
  class TSource;
  zip_t* zip_ = nullptr;
  bool failed_ = false;
  std::vector<std::unique_ptr<TSource>> sources_;
};

}  // namespace zd::sheet
