#pragma once
// An array of plain entries for tables of millions of rows.
//
// A std::vector grows by copying into a new block twice as large, so while it grows it
// holds both copies, and trimming its spare room afterwards copies it once more. From a
// few pages on this array lives in pages of its own, which grow and shrink by moving
// page tables: growing never holds two copies, and ShrinkToFit gives the unused tail
// back without copying anything. Small arrays stay in ordinary heap blocks.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/memory.h"

namespace zd::platform {

template <class T>
class TPageArray {
  static_assert(std::is_trivially_copyable_v<T>, "entries are moved as bytes");

 public:
  TPageArray() = default;
  TPageArray(const TPageArray& other) { *this = other; }
  TPageArray(TPageArray&& other) noexcept { Swap(other); }
  TPageArray& operator=(const TPageArray& other) {
    if (this == &other) return *this;
    TPageArray copy;
    copy.Allocate(other.size_);
    if (other.size_ > 0) std::memcpy(copy.data_, other.data_, other.size_ * sizeof(T));
    copy.size_ = other.size_;
    Swap(copy);
    return *this;
  }
  TPageArray& operator=(TPageArray&& other) noexcept {
    TPageArray gone(std::move(other));
    Swap(gone);
    return *this;
  }
  ~TPageArray() { Free(); }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return capacity_; }
  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  T& back() noexcept { return data_[size_ - 1]; }
  const T& back() const noexcept { return data_[size_ - 1]; }
  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + size_; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }

  void push_back(const T& value) {
    if (size_ == capacity_) Reallocate(std::max<std::size_t>(2 * capacity_, 16));
    data_[size_++] = value;
  }
  void reserve(std::size_t count) {
    if (count > capacity_) Reallocate(count);
  }
  // New entries are value-initialised.
  void resize(std::size_t count) {
    reserve(count);
    for (std::size_t i = size_; i < count; ++i) data_[i] = T{};
    size_ = count;
  }
  void erase(std::size_t at) {
    std::memmove(data_ + at, data_ + at + 1, (size_ - at - 1) * sizeof(T));
    --size_;
  }
  // Releases all memory.
  void clear() noexcept {
    Free();
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  // Capacity down to the entries in use (to whole pages, when in pages of its own).
  void ShrinkToFit() {
    if (size_ < capacity_) Reallocate(size_);
  }

 private:
  // From this size on the array has pages of its own.
  static constexpr std::size_t kPagedBytes = std::size_t{64} << 10;

  static bool Paged(std::size_t count) { return count * sizeof(T) >= kPagedBytes; }
  static std::size_t PagedCapacity(std::size_t count) {
    return WholePages(count * sizeof(T)) / sizeof(T);
  }

  void Swap(TPageArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  // An empty array with room for `count` entries.
  void Allocate(std::size_t count) {
    if (count == 0) return;
    if (Paged(count)) {
      data_ = static_cast<T*>(MapPages(count * sizeof(T)));
      capacity_ = PagedCapacity(count);
    } else {
      data_ = static_cast<T*>(std::malloc(count * sizeof(T)));
      if (data_ == nullptr) throw std::bad_alloc();
      capacity_ = count;
    }
  }

  void Free() noexcept {
    if (data_ == nullptr) return;
    if (Paged(capacity_)) {
      UnmapPages(data_, capacity_ * sizeof(T));
    } else {
      std::free(data_);
    }
  }

  // Room for `count` entries (at least size_).
  void Reallocate(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T) / 2) throw std::bad_alloc();
    if (Paged(capacity_) && Paged(count)) {
      data_ = static_cast<T*>(RemapPages(data_, capacity_ * sizeof(T), count * sizeof(T)));
      capacity_ = PagedCapacity(count);
      return;
    }
    TPageArray moved;
    moved.Allocate(count);
    if (size_ > 0) std::memcpy(moved.data_, data_, size_ * sizeof(T));
    moved.size_ = size_;
    Swap(moved);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace zd::platform
