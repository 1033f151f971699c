#include "import/StringTable.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "platform/memory.h"

namespace zd {

namespace {
constexpr std::size_t kChunkSize = 1 << 16;  // characters per arena chunk
// Chunks double up to this size as a table grows: a million-row table then lives in a few
// dozen chunks big enough for huge pages instead of thousands of small ones.
constexpr std::size_t kMaxChunkSize = std::size_t{1} << 22;

}  // namespace

TArrayOfArrayOfString::TArrayOfArrayOfString(
    std::initializer_list<std::initializer_list<std::u16string_view>> rows) {
  for (const auto& row : rows) {
    AppendRow();
    for (const auto& value : row) Append(rows_.size() - 1, value);
  }
}

std::uint64_t TArrayOfArrayOfString::NewStoreId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

TArrayOfArrayOfString::TArrayOfArrayOfString(TArrayOfArrayOfString&& other) noexcept
    : rows_(std::move(other.rows_)),
      cells_(std::move(other.cells_)),
      arena_(std::move(other.arena_)),
      arenaUsed_(std::exchange(other.arenaUsed_, 0)),
      arenaSize_(std::exchange(other.arenaSize_, 0)),
      adopted_(std::move(other.adopted_)),
      storeId_(std::exchange(other.storeId_, NewStoreId())) {}

TArrayOfArrayOfString& TArrayOfArrayOfString::operator=(TArrayOfArrayOfString&& other) noexcept {
  if (this == &other) return *this;
  rows_ = std::move(other.rows_);
  cells_ = std::move(other.cells_);
  arena_ = std::move(other.arena_);
  arenaUsed_ = std::exchange(other.arenaUsed_, 0);
  arenaSize_ = std::exchange(other.arenaSize_, 0);
  adopted_ = std::move(other.adopted_);
  storeId_ = std::exchange(other.storeId_, NewStoreId());
  other.rows_.clear();
  other.cells_.clear();
  other.arena_.clear();
  other.adopted_.clear();
  return *this;
}

TArrayOfArrayOfString::TArrayOfArrayOfString(const TArrayOfArrayOfString& other) { *this = other; }

TArrayOfArrayOfString& TArrayOfArrayOfString::operator=(const TArrayOfArrayOfString& other) {
  if (this == &other) return *this;
  Clear();
  rows_.reserve(other.rows_.size());
  for (std::size_t r = 0; r < other.RowCount(); ++r) {
    AppendRow();
    const Row& src = other.rows_[r];
    for (std::uint32_t c = 0; c < src.stored; ++c) Append(r, other.Get(r, c));
    rows_[r].length = src.length;
  }
  return *this;
}

void TArrayOfArrayOfString::Clear() {
  std::vector<Row>().swap(rows_);
  std::vector<Cell>().swap(cells_);
  arena_.clear();
  arenaUsed_ = arenaSize_ = 0;
  adopted_.clear();
  storeId_ = NewStoreId();
}

void TArrayOfArrayOfString::Reserve(std::size_t rows, std::size_t values) {
  if (rows > rows_.capacity()) {
    rows_.reserve(rows);
    platform::AdviseHugePages(rows_.data() + rows_.size(), (rows - rows_.size()) * sizeof(Row));
  }
  if (values > cells_.capacity()) {
    cells_.reserve(values);
    platform::AdviseHugePages(cells_.data() + cells_.size(),
                              (values - cells_.size()) * sizeof(Cell));
  }
}

void TArrayOfArrayOfString::SetRowCount(std::size_t rows) { rows_.resize(rows); }

void TArrayOfArrayOfString::SetRowLength(std::size_t row, std::size_t length) {
  Row& r = rows_[row];
  r.length = static_cast<std::uint32_t>(length);
  if (r.stored > length) r.stored = static_cast<std::uint32_t>(length);
}

const char16_t* TArrayOfArrayOfString::Store(std::u16string_view value) {
  if (value.empty()) return nullptr;
  if (value.size() > kChunkSize / 4) {
    // A long value gets a block of its own, so it cannot waste the rest of a chunk.
    auto block = std::make_unique_for_overwrite<char16_t[]>(value.size());
    std::memcpy(block.get(), value.data(), value.size() * sizeof(char16_t));
    const char16_t* data = block.get();
    // Keep the current chunk last, so that it goes on being filled.
    arena_.insert(arena_.empty() ? arena_.end() : arena_.end() - 1, std::move(block));
    return data;
  }
  if (arena_.empty() || arenaSize_ - arenaUsed_ < value.size()) {
    // arenaSize_ is 0 before the first chunk, even when long values came first.
    const std::size_t size = std::clamp(2 * arenaSize_, kChunkSize, kMaxChunkSize);
    // Only the used part of a chunk is ever read: zeroing it first would be wasted.
    arena_.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
    platform::AdviseHugePages(arena_.back().get(), size * sizeof(char16_t));
    arenaSize_ = size;
    arenaUsed_ = 0;
  }
  char16_t* dst = arena_.back().get() + arenaUsed_;
  std::memcpy(dst, value.data(), value.size() * sizeof(char16_t));
  arenaUsed_ += value.size();
  return dst;
}

void TArrayOfArrayOfString::Materialise(std::size_t row, std::size_t count) {
  Row& r = rows_[row];
  if (r.stored >= count) return;
  const bool atEnd = r.stored == 0 || r.first + r.stored == cells_.size();
  if (r.stored == 0) {
    r.first = cells_.size();
  } else if (!atEnd) {
    // The row's values are not at the end of cells_: move them there. Rows are normally
    // filled in order, so this is rare.
    const std::size_t first = cells_.size();
    cells_.reserve(first + count);
    for (std::uint32_t c = 0; c < r.stored; ++c) cells_.push_back(cells_[r.first + c]);
    r.first = first;
  }
  while (r.stored < count) {
    cells_.push_back(Cell{nullptr, 0});
    ++r.stored;
  }
}

void TArrayOfArrayOfString::Append(std::size_t row, std::u16string_view value) {
  const char16_t* data = Store(value);
  AppendRef(row, data, value.size());
}

void TArrayOfArrayOfString::AppendRefSlow(std::size_t row, const char16_t* data, std::size_t size) {
  // Values past `stored` are empty ones never stored; store them so the new value
  // lands at the row's end.
  Materialise(row, std::size_t(rows_[row].length) + 1);
  Row& r = rows_[row];
  cells_[r.first + r.length] = Cell{data, static_cast<std::uint32_t>(size)};
  ++r.length;
}

void TArrayOfArrayOfString::Set(std::size_t row, std::size_t col, std::u16string_view value) {
  Materialise(row, col + 1);
  const Row& r = rows_[row];
  cells_[r.first + col] = Cell{Store(value), static_cast<std::uint32_t>(value.size())};
}

char16_t* TArrayOfArrayOfString::AdoptBuffer(std::u16string&& text) {
  adopted_.push_back(std::move(text));
  return adopted_.back().data();
}

void TArrayOfArrayOfString::AppendRows(TArrayOfArrayOfString&& other) {
  if (!other.adopted_.empty()) throw std::logic_error("AppendRows: the rows own text buffers");
  const std::size_t offset = cells_.size();
  Reserve(rows_.size() + other.rows_.size(), cells_.size() + other.cells_.size());
  for (Row row : other.rows_) {
    row.first += offset;
    rows_.push_back(row);
  }
  cells_.insert(cells_.end(), other.cells_.begin(), other.cells_.end());
  // Arena chunks keep their place in memory when their owner changes. This table's
  // current chunk stays last, so that it goes on being filled.
  const auto at = arena_.empty() ? arena_.end() : arena_.end() - 1;
  arena_.insert(at, std::make_move_iterator(other.arena_.begin()),
                std::make_move_iterator(other.arena_.end()));
  other.Clear();
}

void TArrayOfArrayOfString::EraseRows(const std::vector<bool>& remove) {
  std::size_t out = 0;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (r < remove.size() && remove[r]) continue;
    rows_[out++] = rows_[r];
  }
  rows_.resize(out);
}

void TArrayOfArrayOfString::EraseRow(std::size_t row) { rows_.erase(rows_.begin() + row); }

TArrayOfArrayOfString::TRemovedRows TArrayOfArrayOfString::TakeRows(
    std::vector<std::size_t> places) {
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

bool TArrayOfArrayOfString::PutBackRows(TRemovedRows& rows) {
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
  std::vector<Row>().swap(rows.rows_);
  return true;
}

std::size_t TArrayOfArrayOfString::RemovedRowLength(const TRemovedRows& rows,
                                                    std::size_t i) const noexcept {
  if (rows.store_ != storeId_ || i >= rows.rows_.size()) return 0;
  return rows.rows_[i].length;
}

std::u16string_view TArrayOfArrayOfString::RemovedValue(const TRemovedRows& rows, std::size_t i,
                                                        std::size_t col) const noexcept {
  if (rows.store_ != storeId_ || i >= rows.rows_.size()) return {};
  const Row& r = rows.rows_[i];
  if (col >= r.stored) return {};
  const Cell& c = cells_[r.first + col];
  return {c.data, c.size};
}

std::size_t TArrayOfArrayOfString::RowMemoryBytes(std::size_t row) const noexcept {
  const Row& r = rows_[row];
  std::size_t bytes = sizeof(Row) + r.stored * sizeof(Cell);
  for (std::uint32_t c = 0; c < r.stored; ++c) bytes += cells_[r.first + c].size * sizeof(char16_t);
  return bytes;
}

std::vector<std::u16string> TArrayOfArrayOfString::RowValues(std::size_t row) const {
  std::vector<std::u16string> values;
  values.reserve(RowLength(row));
  for (std::size_t c = 0; c < RowLength(row); ++c) values.emplace_back(Get(row, c));
  return values;
}

std::vector<std::vector<std::u16string>> TArrayOfArrayOfString::ToVectors() const {
  std::vector<std::vector<std::u16string>> out;
  out.reserve(RowCount());
  for (std::size_t r = 0; r < RowCount(); ++r) out.push_back(RowValues(r));
  return out;
}

bool operator==(const TArrayOfArrayOfString& a, const TArrayOfArrayOfString& b) {
  if (a.RowCount() != b.RowCount()) return false;
  for (std::size_t r = 0; r < a.RowCount(); ++r) {
    if (a.RowLength(r) != b.RowLength(r)) return false;
    for (std::size_t c = 0; c < a.RowLength(r); ++c)
      if (a.Get(r, c) != b.Get(r, c)) return false;
  }
  return true;
}

}  // namespace zd
