/*
 * Keeps a table of rows of strings as one text buffer (bytes_) in the lossless UTF-8 form, plus a
 * list of value end offsets (ends_). A row record names a run of consecutive ends_ entries, and
 * the entry just before the run is where its first value starts. Values past a row's stored count
 * are empty and take no entry. New values go at the end of the text; when one cannot follow its
 * row's last value, the whole row is copied to the end and the old copy is left with nothing
 * pointing at it. Counts too big for a row record live in wide_, keyed by the row's first index. A
 * store id ties rows taken out with TakeRows to this table; Clear renews it, and so does a copy or
 * being moved from.
 */
#include "platform/StringTable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/memory.h"
#include "platform/utf.h"

namespace zd {

namespace {
// The text's first allocation when values are copied in; it doubles from there.
constexpr std::size_t kFirstTextSize = std::size_t{1} << 16;
}  // namespace

// Carries a fixed sentence for the user plus the caller's detail; thrown wherever an offset or
// count would pass kMaxOffset.
ETableTooLarge::ETableTooLarge(std::u16string detail)
    : platform::EFailure({u"Tabulka je příliš velká: text jejích hodnot nesmí přesáhnout 4 GB a "
                          u"hodnot nesmí být víc než 4 miliardy.",
                          std::move(detail)}) {}

// Each inner list is one row; its values are appended to the row just added.
TStringTable::TStringTable(std::initializer_list<std::initializer_list<std::u16string_view>> rows) {
  for (const auto& row : rows) {
    AppendRow();
    for (const auto& value : row) Append(rows_.size() - 1, value);
  }
}

// Only uniqueness is needed, not ordering with other memory, so a relaxed increment suffices; ids
// start at 1.
std::uint64_t TStringTable::NewStoreId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// The moved-from table gets a fresh id, so removed rows taken from this store match only the table
// that now holds its rows.
TStringTable::TStringTable(TStringTable&& other) noexcept
    : rows_(std::move(other.rows_)),
      ends_(std::move(other.ends_)),
      wide_(std::move(other.wide_)),
      bytes_(std::move(other.bytes_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      released_(std::exchange(other.released_, 0)),
      ownText_(std::exchange(other.ownText_, false)),
      surrogateForms_(std::exchange(other.surrogateForms_, false)),
      storeId_(std::exchange(other.storeId_, NewStoreId())) {}

TStringTable& TStringTable::operator=(TStringTable&& other) noexcept {
  if (this == &other) return *this;
  rows_ = std::move(other.rows_);
  ends_ = std::move(other.ends_);
  wide_ = std::move(other.wide_);
  // A moved-from map is valid but unspecified, so it is emptied to match the other fields reset
  // below.
  other.wide_.clear();
  bytes_ = std::move(other.bytes_);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  released_ = std::exchange(other.released_, 0);
  ownText_ = std::exchange(other.ownText_, false);
  surrogateForms_ = std::exchange(other.surrogateForms_, false);
  storeId_ = std::exchange(other.storeId_, NewStoreId());
  return *this;
}

// The copy assignment's Clear gives the copy its own store id, so rows taken from the original
// cannot be put back into it.
TStringTable::TStringTable(const TStringTable& other) { *this = other; }

TStringTable& TStringTable::operator=(const TStringTable& other) {
  if (this == &other) return *this;
  Clear();
  rows_ = other.rows_;
  ends_ = other.ends_;
  wide_ = other.wide_;
  if (other.size_ > 0) {
    // Only the used bytes are copied; capacity_ becomes size_, so the copy's next append
    // reallocates.
    bytes_ = std::make_unique_for_overwrite<char[]>(other.size_);
    std::memcpy(bytes_.get(), other.bytes_.get(), other.size_);
  }
  size_ = capacity_ = other.size_;
  ownText_ = other.ownText_;
  surrogateForms_ = other.surrogateForms_;
  return *this;
}

void TStringTable::Clear() {
  rows_.clear();
  ends_.clear();
  wide_.clear();
  bytes_.reset();
  size_ = capacity_ = released_ = 0;
  ownText_ = false;
  surrogateForms_ = false;
  storeId_ = NewStoreId();
}

void TStringTable::Reserve(std::size_t rows, std::size_t values) {
  rows_.reserve(rows);
  // One start per row besides the ends, at most.
  ends_.reserve(std::min(values + rows, kMaxOffset));
}

void TStringTable::SetRowCount(std::size_t rows) { rows_.resize(rows); }

// A row whose counts do not fit its record keeps them here under its first index; a missing entry
// reads as zero counts.
TStringTable::WideCounts TStringTable::WideOf(const Row& r) const noexcept {
  const auto found = wide_.find(r.first);
  return found == wide_.end() ? WideCounts{} : found->second;
}

// Packs stored into the low 16 bits of counts and the unstored empty tail into the high 16; for
// example, stored 3 and length 5 give 3 | 2 << 16. Otherwise counts becomes kWide and wide_ holds
// both numbers under a key that no other row shares.
void TStringTable::SetRow(Row& r, std::size_t first, std::size_t stored, std::size_t length) {
  const bool wasWide = IsWide(r);
  const Offset oldKey = r.first;
  if (stored < kWide && length - stored <= 0xFFFF) {
    r.first = static_cast<Offset>(first);
    r.counts = static_cast<Offset>(stored | (length - stored) << 16);
  } else {
    if (length > kMaxOffset) throw ETableTooLarge();
    // A row that was wide, or that had stored values, already owns its first index as a key.
    if (stored == 0 && (wasWide || (r.counts & 0xFFFF) > 0)) {
      first = oldKey;  // the row's own already
    } else if (stored == 0) {
      // An entry of ends_ that no other row can have: one more start, where the last
      // value ended, so that the next row built still shares it.
      if (ends_.size() >= kMaxOffset) throw ETableTooLarge();
      ends_.push_back(ends_.empty() ? 0 : ends_.back());
      first = ends_.size();
    }
    wide_[static_cast<Offset>(first)] =
        WideCounts{static_cast<Offset>(stored), static_cast<Offset>(length)};
    r.first = static_cast<Offset>(first);
    r.counts = kWide;
  }
  // A wide entry under the old key goes once the row is packed again or has moved to another key.
  if (wasWide && (!IsWide(r) || oldKey != r.first)) wide_.erase(oldKey);
}

// Stored is clamped to the new length: length 2 on a row with 4 stored values leaves 2 stored, and
// the other two are dropped from the row.
void TStringTable::SetRowLength(std::size_t row, std::size_t length) {
  if (length > kMaxOffset) throw ETableTooLarge();
  Row& r = rows_[row];
  SetRow(r, r.first, std::min(StoredOf(r), length), length);
}

// The view points into `buffer`, so it stays valid only until the buffer is changed.
std::u16string_view TStringTable::Text(std::size_t row, std::size_t col,
                                       std::u16string& buffer) const {
  buffer.clear();
  platform::AppendFromUtf8Lossless(Utf8(row, col), buffer);
  return buffer;
}

void TStringTable::AppendText(std::size_t row, std::size_t col, std::u16string& out) const {
  platform::AppendFromUtf8Lossless(Utf8(row, col), out);
}

std::u16string TStringTable::Value(std::size_t row, std::size_t col) const {
  std::u16string value;
  AppendText(row, col, value);
  return value;
}

// Makes room for `more` bytes after size_; a table that refers to text it does not own cannot take
// copies.
void TStringTable::GrowText(std::size_t more) {
  if (!ownText_ && !ends_.empty()) {
    throw std::logic_error("a table that refers to another's text cannot copy values in");
  }
  ownText_ = true;
  // Keeps size_ + more and the doubling below from wrapping around.
  if (more > SIZE_MAX / 4 - size_) throw std::bad_alloc();
  if (capacity_ - size_ >= more) return;
  // For example, a capacity of 64 KiB with 60 KiB used and 10 KiB more needed grows to 128 KiB.
  const std::size_t capacity = std::max({2 * capacity_, size_ + more, kFirstTextSize});
  // Only the used part is ever read: zeroing the rest first would be wasted.
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  platform::AdviseHugePages(bytes.get(), capacity);
  if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
  // The old block, released pages and all, is freed with the move, so nothing counts as released
  // any more.
  released_ = 0;
}

// Reserves 3 bytes per code unit but advances size_ only by what was written: "abc" reserves 9 and
// uses 3. The surrogate scan stops once the flag is set.
void TStringTable::Append(std::size_t row, std::u16string_view value) {
  // Three bytes per unit at most; the unused rest stays for the next value.
  GrowText(3 * value.size());
  const std::size_t begin = size_;
  size_ += platform::ToUtf8Lossless(value, bytes_.get() + begin);
  if (!surrogateForms_) {
    for (const char16_t c : value) {
      if (c >= 0xD800 && c <= 0xDFFF) {
        surrogateForms_ = true;
        break;
      }
    }
  }
  AppendRef(row, begin, size_);
}

void TStringTable::AppendUtf8(std::size_t row, std::string_view value) {
  GrowText(value.size());
  const std::size_t begin = size_;
  // A table's first values may be empty ones, before it has any text to copy into.
  if (!value.empty()) std::memcpy(bytes_.get() + begin, value.data(), value.size());
  size_ += value.size();
  if (!surrogateForms_ && platform::HasSurrogateForms(value)) surrogateForms_ = true;
  AppendRef(row, begin, size_);
}

// The fallback for a value that AppendRef records here.
void TStringTable::AppendRefSlow(std::size_t row, std::size_t begin, std::size_t end) {
  if (ends_.size() >= kMaxOffset) throw ETableTooLarge();
  Row& r = rows_[row];
  const std::size_t stored = StoredOf(r);
  // The fast path needs the row fully stored, with no empty tail, its last value the last entry of
  // ends_, and the new value starting where that one ended.
  if (stored > 0 && stored == LengthOf(r) && r.first + stored == ends_.size() &&
      ends_.back() == begin) {
    // A row grown past what its record counts, value after value: the value still
    // follows the row's last, only the counts live in wide_ now. Rewriting the row for
    // each value would make a line of separators quadratic.
    ends_.push_back(end);
    SetRow(r, r.first, stored + 1, stored + 1);
    return;
  }
  if (!ownText_) throw std::logic_error("a table that refers to another's text cannot move rows");
  // Values past `stored` are empty ones never stored, or the row's values are not the
  // last ones: the row moves to the end with the new value after it.
  const std::string value(bytes_.get() + begin, end - begin);
  const std::size_t length = LengthOf(rows_[row]);
  // The value was copied out of bytes_ above because RewriteRow's GrowText may move the text. The
  // row grows by one, and the value lands at column `length`.
  RewriteRow(row, length + 1, length, value);
}

// Copies the row's values to the end of the text under a new start entry, with `value` at `col`.
// For example, a row of 2 stored values rewritten with length 3 and col 2 pushes 1 start and 3
// ends.
void TStringTable::RewriteRow(std::size_t row, std::size_t length, std::size_t col,
                              std::string_view value) {
  const Row old = rows_[row];
  std::size_t need = col < length ? value.size() : 0;
  for (std::size_t c = 0; c < std::min(StoredOf(old), length); ++c) {
    if (c != col) need += ValueOf(old, c).size();
  }
  // The whole size is known before GrowText, so the text grows at most once and the copy loop can
  // read old values from bytes_ without it moving.
  if (ends_.size() + length + 1 > kMaxOffset) throw ETableTooLarge();
  GrowText(need);
  ends_.push_back(size_);
  const auto first = static_cast<Offset>(ends_.size());
  for (std::size_t c = 0; c < length; ++c) {
    const std::string_view part = c == col ? value : ValueOf(old, c);
    if (!part.empty()) std::memcpy(bytes_.get() + size_, part.data(), part.size());
    size_ += part.size();
    ends_.push_back(size_);
  }
  // Every value up to `length` is now stored, and the row never gets shorter. SetRow drops the old
  // wide_ key, since first has moved.
  SetRow(rows_[row], first, length, std::max(LengthOf(old), length));
}

// Converts to bytes first, so the surrogate flag and the sizes below come from the bytes that are
// stored.
void TStringTable::Set(std::size_t row, std::size_t col, std::u16string_view value) {
  std::string bytes = platform::ToUtf8Lossless(value);
  if (!surrogateForms_ && platform::HasSurrogateForms(bytes)) surrogateForms_ = true;
  const Row& r = rows_[row];
  const std::size_t stored = StoredOf(r);
  // atEnd means the row's values are the last in both ends_ and the text, so new cells can follow
  // them directly.
  const bool atEnd =
      stored > 0 && r.first + stored == ends_.size() && ends_.back() == size_ && ownText_;
  // The room check counts one possible start entry plus col + 1 ends.
  if (col >= stored && (stored == 0 || atEnd) && ends_.size() + col + 2 < kMaxOffset) {
    // Cells come left to right into the last row: the empty ones before this one are
    // stored as empty and the value goes after them.
    GrowText(bytes.size());
    Row& w = rows_[row];
    std::size_t first = w.first;
    if (stored == 0) {
      // When the text already ends at size_, the last end serves as this row's start, so no extra
      // entry is pushed.
      if (ends_.empty() || ends_.back() != size_) ends_.push_back(size_);
      first = ends_.size();
    }
    // Each skipped cell is an empty value ending where it starts: stored 1 and col 3 push two such
    // ends before the value's own.
    for (std::size_t c = stored; c < col; ++c) ends_.push_back(size_);
    std::memcpy(bytes_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    ends_.push_back(size_);
    SetRow(w, first, col + 1, LengthOf(w));
    return;
  }
  // Otherwise the row is rebuilt at the end with the value in place.
  RewriteRow(row, std::max(stored, col + 1), col, bytes);
}

// Only an empty table can take over a buffer; the pointer returned is the table's own text from
// then on.
char* TStringTable::AdoptText(std::unique_ptr<char[]> bytes, std::size_t size) {
  if (size_ != 0 || !ends_.empty()) throw std::logic_error("AdoptText: the table has text");
  bytes_ = std::move(bytes);
  size_ = capacity_ = size;
  released_ = 0;
  ownText_ = true;
  return bytes_.get();
}

namespace {
constexpr std::uintptr_t kPage = 4096;
std::uintptr_t PageUp(std::uintptr_t at) { return (at + kPage - 1) & ~(kPage - 1); }
std::uintptr_t PageDown(std::uintptr_t at) { return at & ~(kPage - 1); }
}  // namespace

// Only whole pages strictly inside [begin, end) go back; pages shared with live text stay. With a
// page-aligned base, begin 100 and end 9000 release the single page at 4096 to 8192.
void TStringTable::ReleaseText(std::size_t begin, std::size_t end) {
  if (!bytes_ || begin >= end || end > size_) return;
  const auto base = reinterpret_cast<std::uintptr_t>(bytes_.get());
  const std::uintptr_t from = PageUp(base + begin);
  const std::uintptr_t to = PageDown(base + end);
  if (from >= to) return;
  platform::ReleasePages(bytes_.get() + (from - base), to - from);
  released_ += to - from;
}

// With an aligned base, textUsed 5000 and a capacity of 65536, 8192 bytes stay and 57344 go back.
// The min keeps the held size from rounding past the block's end. Setting size_ drops any text
// past textUsed.
void TStringTable::ShrinkToFit(std::size_t textUsed) {
  if (bytes_ && textUsed <= size_) {
    // The text stays where it is: the pages past its last value go back, and new values
    // go into a new block rather than onto those pages.
    const auto base = reinterpret_cast<std::uintptr_t>(bytes_.get());
    const std::size_t held = std::min<std::size_t>(PageUp(base + textUsed) - base, capacity_);
    if (held < capacity_) platform::ReleasePages(bytes_.get() + held, capacity_ - held);
    size_ = textUsed;
    capacity_ = held;
  }
  ends_.ShrinkToFit();
  rows_.ShrinkToFit();
}

// Another table's text, if it owns it, is copied after this one's, and its ends are shifted by the
// old size_; otherwise its offsets are kept as they are.
void TStringTable::AppendRows(TStringTable&& other) {
  std::size_t shift = 0;
  if (other.ownText_) {
    GrowText(other.size_);
    shift = size_;
    if (other.size_ > 0) std::memcpy(bytes_.get() + size_, other.bytes_.get(), other.size_);
    size_ += other.size_;
  }
  surrogateForms_ = surrogateForms_ || other.surrogateForms_;
  if (ends_.size() + other.ends_.size() > kMaxOffset) throw ETableTooLarge();
  // Row firsts and wide_ keys are indices into ends_, so both shift by this table's entry count.
  const auto base = static_cast<Offset>(ends_.size());
  Reserve(rows_.size() + other.rows_.size(), ends_.size() + other.ends_.size());
  for (const auto& [first, counts] : other.wide_) wide_[first + base] = counts;
  for (std::size_t i = 0; i < other.ends_.size(); ++i) ends_.push_back(other.ends_[i] + shift);
  for (Row row : other.rows_) {
    row.first += base;
    rows_.push_back(row);
  }
  other.Clear();
}

// Rows past the end of `remove` are kept. Only row records go; their text and ends_ entries stay.
void TStringTable::EraseRows(const std::vector<bool>& remove) {
  std::size_t out = 0;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (r < remove.size() && remove[r]) continue;
    rows_[out++] = rows_[r];
  }
  rows_.resize(out);
}

void TStringTable::EraseRow(std::size_t row) { rows_.erase(row); }

// Places must rise strictly and lie in range. Rows A B C D with places {1, 3} leave A C and take B
// D. Compaction starts at the first place, since rows before it do not move.
TStringTable::TRemovedRows TStringTable::TakeRows(std::vector<std::size_t> places) {
  for (std::size_t k = 0; k < places.size(); ++k) {
    if (places[k] >= rows_.size() || (k > 0 && places[k] <= places[k - 1]))
      throw std::out_of_range("row places out of order or range");
  }
  TRemovedRows taken;
  taken.store_ = storeId_;
  taken.rows_.reserve(places.size());
  std::size_t out = places.empty() ? rows_.size() : places.front();
  std::size_t k = 0;
  for (std::size_t r = out; r < rows_.size(); ++r) {
    if (k < places.size() && places[k] == r) {
      taken.rows_.push_back(rows_[r]);
      ++k;
      continue;
    }
    rows_[out++] = rows_[r];
  }
  rows_.resize(out);
  taken.places_ = std::move(places);
  return taken;
}

// Rows come back only into the table with the matching store id. Trace for kept A C, removed B at
// 1 and D at 3: slot 3 takes D, slot 2 takes C, slot 1 takes B, and A stays at 0.
bool TStringTable::PutBackRows(TRemovedRows& rows) {
  if (!rows.HoldsRows() || rows.store_ != storeId_) return false;
  const std::size_t kept = rows_.size();
  const std::size_t total = kept + rows.Count();
  if (rows.places_.back() >= total) return false;
  rows_.resize(total);
  // From the end backwards, each slot takes either the removed row that belongs there
  // or the next kept row; once the removed rows are placed, the rest are where they
  // belong already.
  std::size_t from = kept;
  std::size_t k = rows.Count();
  for (std::size_t to = total; k > 0 && to-- > 0;) {
    if (rows.places_[k - 1] == to) {
      rows_[to] = rows.rows_[--k];
    } else {
      rows_[to] = rows_[--from];
    }
  }
  // Swapping with an empty vector frees the removed records' memory as well as emptying them.
  std::vector<Row>().swap(rows.rows_);
  return true;
}

// A mismatched store or an index out of range gives an empty result instead of throwing.
std::size_t TStringTable::RemovedRowLength(const TRemovedRows& rows, std::size_t i) const noexcept {
  if (rows.store_ != storeId_ || i >= rows.rows_.size()) return 0;
  return LengthOf(rows.rows_[i]);
}

std::string_view TStringTable::RemovedUtf8(const TRemovedRows& rows, std::size_t i,
                                           std::size_t col) const noexcept {
  if (rows.store_ != storeId_ || i >= rows.rows_.size()) return {};
  return ValueOf(rows.rows_[i], col);
}

std::u16string TStringTable::RemovedValue(const TRemovedRows& rows, std::size_t i,
                                          std::size_t col) const {
  std::u16string value;
  platform::AppendFromUtf8Lossless(RemovedUtf8(rows, i, col), value);
  return value;
}

// The record, one offset per stored value and their text; a wide_ entry and the unstored empty
// tail are not counted.
std::size_t TStringTable::RowMemoryBytes(std::size_t row) const noexcept {
  const Row& r = rows_[row];
  const std::size_t stored = StoredOf(r);
  std::size_t bytes = sizeof(Row) + stored * sizeof(Offset);
  for (std::size_t c = 0; c < stored; ++c) bytes += ValueOf(r, c).size();
  return bytes;
}

// Pages given back by ReleaseText are subtracted from the text block's capacity.
std::size_t TStringTable::MemoryBytes() const noexcept {
  // The wide rows' counts, roughly: a node of the map and its bucket.
  return capacity_ - released_ + ends_.MemoryBytes() + rows_.capacity() * sizeof(Row) +
         wide_.size() * (sizeof(WideCounts) + sizeof(Offset) + 4 * sizeof(void*));
}

std::vector<std::u16string> TStringTable::RowValues(std::size_t row) const {
  std::vector<std::u16string> values;
  values.reserve(RowLength(row));
  for (std::size_t c = 0; c < RowLength(row); ++c) values.push_back(Value(row, c));
  return values;
}

std::vector<std::vector<std::u16string>> TStringTable::ToVectors() const {
  std::vector<std::vector<std::u16string>> out;
  out.reserve(RowCount());
  for (std::size_t r = 0; r < RowCount(); ++r) out.push_back(RowValues(r));
  return out;
}

bool operator==(const TStringTable& a, const TStringTable& b) {
  if (a.RowCount() != b.RowCount()) return false;
  // A surrogate pair may be kept as one character or as its two halves' forms; they read
  // the same.
  const bool decode = a.HoldsSurrogateForms() || b.HoldsSurrogateForms();
  for (std::size_t r = 0; r < a.RowCount(); ++r) {
    if (a.RowLength(r) != b.RowLength(r)) return false;
    for (std::size_t c = 0; c < a.RowLength(r); ++c) {
      // Without surrogate forms equal text means equal bytes, so the byte comparison decides
      // alone.
      if (a.Utf8(r, c) == b.Utf8(r, c)) continue;
      if (!decode || a.Value(r, c) != b.Value(r, c)) return false;
    }
  }
  return true;
}

}  // namespace zd
