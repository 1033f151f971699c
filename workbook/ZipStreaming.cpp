#include "workbook/ZipStreaming.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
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

// Hands a streamed part to libzip already deflated. The part is made into chunks of about
// a megabyte, one after the other, and each chunk is deflated on its own: on two
// processors this thread and a worker each take the next chunk, make it and deflate it,
// so that both processors deflate. A chunk ends with a sync flush (the last one finishes
// the stream), so the chunks joined in order are one valid deflate stream; their CRCs are
// combined. On one processor the same chunks are made and deflated here, so the archive
// is the same byte for byte. A few chunks wait at most, so the memory stays a few
// megabytes whatever the sheet's size.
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
        self->Stat(*st);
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

  struct TPacked {
    std::string bytes;
    uLong crc = 0;
    std::size_t size = 0;
  };

  zip_int64_t Fail(int code) {
    zip_error_set(&error_, code, 0);
    return -1;
  }

  // libzip asks before reading, to learn that the data is deflated already, and again
  // after the last byte, for the size and CRC that it writes into the headers.
  void Stat(zip_stat_t& st) const {
    zip_stat_init(&st);
    st.valid = ZIP_STAT_COMP_METHOD;
    st.comp_method = ZIP_CM_DEFLATE;
    if (ended_) {
      st.valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
      st.size = size_;
      st.comp_size = comp_size_;
      st.crc = static_cast<zip_uint32_t>(crc_);
    }
  }

  bool Start() {
    Stop();
    chunk_.clear();
    at_ = 0;
    made_ = taken_ = 0;
    last_ = kNone;
    size_ = comp_size_ = 0;
    crc_ = crc32(0, nullptr, 0);
    ended_ = failed_ = stopping_ = false;
    packed_.clear();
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

  static bool Deflate(const std::string& chunk, bool last, std::string& out) {
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      return false;
    }
    // deflateBound covers a finished stream; the sync flush's empty block needs a few more.
    out.resize(deflateBound(&stream, chunk.size()) + 16);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    stream.avail_in = static_cast<uInt>(chunk.size());
    int result = Z_OK;
    do {
      if (stream.total_out == out.size()) out.resize(out.size() * 2);
      stream.next_out = reinterpret_cast<Bytef*>(out.data() + stream.total_out);
      stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
      result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    } while (result == Z_OK && (last || stream.avail_out == 0));
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == (last ? Z_STREAM_END : Z_OK) && stream.avail_in == 0;
  }

  // Makes the next chunk and deflates it; false when no chunk was to be made after all.
  // Making goes in order, one thread at a time (making_); deflating runs beside the other
  // thread's making and deflating. Called with `lock` held, returns with it held.
  bool PackNext(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    std::unique_lock making(making_);
    lock.lock();
    if (!CanPack()) return false;
    const std::size_t index = made_++;
    lock.unlock();
    std::string chunk;
    bool more = true;
    bool ok = true;
    try {
      chunk.reserve(kChunk + kChunk / 4);
      more = Fill(chunk);
    } catch (...) {
      ok = false;
    }
    // Known before the next chunk is claimed, so that none is claimed past the end.
    lock.lock();
    if (!more) last_ = index;
    lock.unlock();
    making.unlock();
    TPacked packed;
    try {
      packed.size = chunk.size();
      packed.crc =
          crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
      ok = ok && Deflate(chunk, !more, packed.bytes);
    } catch (...) {
      ok = false;
    }
    lock.lock();
    if (ok) {
      packed_.emplace(index, std::move(packed));
    } else {
      // Memory ran out making or deflating: the archive is not finished.
      failed_ = true;
    }
    changed_.notify_all();
    return true;
  }

  // Whether a thread may make another chunk now.
  bool CanPack() const { return last_ == kNone && !failed_ && made_ < taken_ + kWaiting; }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || CanPack() || failed_ || last_ != kNone; });
      if (stopping_ || failed_ || last_ != kNone) return;
      PackNext(lock);
    }
  }

  // The next deflated chunk into chunk_; false at the end or on a failure (failed_).
  bool Next() {
    chunk_.clear();
    at_ = 0;
    std::unique_lock lock(mutex_);
    if (last_ != kNone && taken_ > last_) return false;
    for (;;) {
      if (failed_) return false;
      const auto found = packed_.find(taken_);
      if (found != packed_.end()) {
        TPacked packed = std::move(found->second);
        packed_.erase(found);
        ++taken_;
        changed_.notify_all();
        chunk_ = std::move(packed.bytes);
        crc_ = crc32_combine(crc_, packed.crc, static_cast<z_off_t>(packed.size));
        size_ += packed.size;
        comp_size_ += chunk_.size();
        return true;
      }
      // This thread helps rather than waits while the chunk it needs is being made.
      if (!CanPack() || !PackNext(lock)) {
        if (packed_.count(taken_) == 0 && !failed_) changed_.wait(lock);
      }
    }
  }

  zip_int64_t Read(char* out, zip_uint64_t length) {
    while (at_ == chunk_.size()) {
      if (!Next()) {
        if (failed_) return Fail(ZIP_ER_MEMORY);
        ended_ = true;
        return 0;
      }
    }
    const std::size_t n = std::min<std::size_t>(length, chunk_.size() - at_);
    std::memcpy(out, chunk_.data() + at_, n);
    at_ += n;
    return static_cast<zip_int64_t>(n);
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  TStreamedPart& part_;
  const bool threaded_;
  std::string chunk_;
  std::size_t at_ = 0;
  zip_error_t error_{};
  std::thread worker_;
  std::mutex mutex_;
  std::mutex making_;
  std::condition_variable changed_;
  std::map<std::size_t, TPacked> packed_;
  std::size_t made_ = 0;
  std::size_t taken_ = 0;
  std::size_t last_ = kNone;
  std::uint64_t size_ = 0;
  std::uint64_t comp_size_ = 0;
  uLong crc_ = 0;
  bool ended_ = false;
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
  // The source says that its data is deflated already, so libzip copies it as it comes.
  failed_ = index < 0;
  return !failed_;
}

platform::TResult TZipWriter::Close() {
  if (failed_ || zip_close(zip_) != 0) return ZipFailure(zip_get_error(zip_));
  zip_ = nullptr;
  return {};
}

}  // namespace zd::sheet
