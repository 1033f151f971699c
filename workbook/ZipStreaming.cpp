#include "workbook/ZipStreaming.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/threads.h"
#include "platform/utf.h"

namespace zd::sheet {

namespace {

platform::TFailure ZipFailure(zip_error_t* error) {
  return {u"Sešit se nepodařilo zapsat.", platform::FromUtf8(zip_error_strerror(error))};
}

}  // namespace

bool TStreamedPart::Produce(std::string& out) {
  switch (phase_) {
    case TPhase::kHead:
      Head(out);
      phase_ = TPhase::kRows;
      return true;
    case TPhase::kRows:
      if (row_ < rows_) {
        Row(out, row_++);
      } else {
        Tail(out);
        phase_ = TPhase::kDone;
      }
      return true;
    case TPhase::kDone:
      break;
  }
  return false;
}

// Hands a streamed part to libzip. With a worker, the part is made into chunks on the
// worker while libzip deflates the chunks before them; a few chunks wait at most, so the
// memory stays a few megabytes whatever the sheet's size.
class TZipWriter::TSource {
 public:
  explicit TSource(TStreamedPart& part) : part_(part), threaded_(platform::WorkerThreads() > 1) {}
  ~TSource() { Stop(); }

  static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* self = static_cast<TSource*>(state);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        return self->Start() ? 0 : self->Fail(ZIP_ER_MEMORY);
      case ZIP_SOURCE_READ:
        return self->Read(static_cast<char*>(data), length);
      case ZIP_SOURCE_CLOSE:
        self->Stop();
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->error_);
        if (!st) return -1;
        zip_stat_init(st);
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->error_, data, length);
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
      default:
        return self->Fail(ZIP_ER_OPNOTSUPP);
    }
  }

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  static constexpr std::size_t kWaiting = 4;

  zip_int64_t Fail(int code) {
    zip_error_set(&error_, code, 0);
    return -1;
  }

  bool Start() {
    Stop();
    chunk_.clear();
    at_ = 0;
    finished_ = failed_ = stopping_ = false;
    ready_.clear();
    try {
      part_.Restart();
      if (threaded_) worker_ = std::thread([this] { Work(); });
    } catch (...) {
      return false;
    }
    return true;
  }

  void Stop() {
    if (!worker_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
  }

  // Fills `chunk` with the next pieces; false once the part is complete.
  bool Fill(std::string& chunk) {
    bool more = true;
    while (chunk.size() < kChunk && (more = part_.Produce(chunk))) {
    }
    return more;
  }

  void Work() {
    bool more = true;
    while (more) {
      std::string chunk;
      try {
        chunk.reserve(kChunk + kChunk / 4);
        more = Fill(chunk);
      } catch (...) {
        // Memory ran out making a row: the archive is not finished.
        const std::lock_guard lock(mutex_);
        failed_ = true;
        changed_.notify_all();
        return;
      }
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || ready_.size() < kWaiting; });
      if (stopping_) return;
      ready_.push_back(std::move(chunk));
      finished_ = !more;
      changed_.notify_all();
    }
  }

  // The next chunk into chunk_; false at the end or on a failure (failed_).
  bool Next() {
    chunk_.clear();
    at_ = 0;
    if (!threaded_) {
      if (finished_) return false;
      try {
        finished_ = !Fill(chunk_);
      } catch (...) {
        failed_ = true;
        return false;
      }
      return true;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || !ready_.empty() || finished_; });
    if (failed_) return false;
    if (ready_.empty()) return false;
    chunk_ = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return true;
  }

  zip_int64_t Read(char* out, zip_uint64_t length) {
    while (at_ == chunk_.size()) {
      if (!Next()) {
        if (failed_) return Fail(ZIP_ER_MEMORY);
        return 0;
      }
    }
    const std::size_t n = std::min<std::size_t>(length, chunk_.size() - at_);
    std::memcpy(out, chunk_.data() + at_, n);
    at_ += n;
    return static_cast<zip_int64_t>(n);
  }

  TStreamedPart& part_;
  const bool threaded_;
  std::string chunk_;
  std::size_t at_ = 0;
  zip_error_t error_{};
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> ready_;
  bool finished_ = false;
  bool failed_ = false;
  bool stopping_ = false;
};

TZipWriter::TZipWriter() = default;

TZipWriter::~TZipWriter() {
  // Before the sources that libzip may still hold.
  if (zip_) zip_discard(zip_);
}

platform::TResult TZipWriter::Open(const std::string& path) {
  int code = 0;
  zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (zip_) return {};
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const platform::TFailure failure = ZipFailure(&error);
  zip_error_fini(&error);
  return failure;
}

bool TZipWriter::Add(const char* name, std::string_view bytes, bool store) {
  if (failed_) return false;
  zip_source_t* source = zip_source_buffer(zip_, bytes.data(), bytes.size(), 0);
  const zip_int64_t index = source ? zip_file_add(zip_, name, source, ZIP_FL_ENC_UTF_8) : -1;
  if (source && index < 0) zip_source_free(source);
  failed_ = index < 0 || zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index),
                                                  store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0;
  return !failed_;
}

bool TZipWriter::Add(const char* name, TStreamedPart& part) {
  if (failed_) return false;
  sources_.push_back(std::make_unique<TSource>(part));
  zip_source_t* source = zip_source_function(zip_, &TSource::Callback, sources_.back().get());
  const zip_int64_t index = source ? zip_file_add(zip_, name, source, ZIP_FL_ENC_UTF_8) : -1;
  if (source && index < 0) zip_source_free(source);
  failed_ = index < 0 || zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index),
                                                  ZIP_CM_DEFLATE, 1) != 0;
  return !failed_;
}

platform::TResult TZipWriter::Close() {
  if (failed_ || zip_close(zip_) != 0) return ZipFailure(zip_get_error(zip_));
  zip_ = nullptr;
  return {};
}

}  // namespace zd::sheet
