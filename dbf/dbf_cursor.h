#pragma once
// Cursors: a position in a table. TDbfCursor walks the records in the order they are
// stored; its sequence number is the record number itself.

#include <cstdint>

#include "dbf/dbf_pgfile.h"

namespace zd::dbf {

class TVirtualCursor {
 public:
  explicit TVirtualCursor(TPagedFile& file) : file_(file) {}
  virtual ~TVirtualCursor() = default;
  TVirtualCursor(const TVirtualCursor&) = delete;
  TVirtualCursor& operator=(const TVirtualCursor&) = delete;

  virtual std::int32_t RecordNumber() const = 0;
  virtual std::int32_t SequenceNumber() const = 0;
  virtual std::int32_t SequenceCount() = 0;
  virtual void SetRecordNumber(std::int32_t n) = 0;
  virtual void SetSequenceNumber(std::int32_t n) = 0;
  virtual bool Next() = 0;
  virtual bool Prev() = 0;
  virtual void First() = 0;
  virtual void Last() = 0;

  TPagedFile& File() noexcept { return file_; }

 protected:
  TPagedFile& file_;
};

class TDbfCursor : public TVirtualCursor {
 public:
  using TVirtualCursor::TVirtualCursor;

  // 0 is before the first record, FileRecordCount() + 1 after the last.
  std::int32_t RecordNumber() const override { return current_; }
  std::int32_t SequenceNumber() const override { return current_; }
  std::int32_t SequenceCount() override { return file_.FileRecordCount(); }
  void SetRecordNumber(std::int32_t n) override { current_ = n; }
  void SetSequenceNumber(std::int32_t n) override { current_ = n; }
  bool Next() override;
  bool Prev() override;
  void First() override { current_ = 0; }
  void Last() override;

 private:
  std::int32_t current_ = 0;
};

}  // namespace zd::dbf
