#pragma once
// Numbers for distinct texts, for grouping millions of keys.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace zd {

// Gives each distinct text a number, in order of first appearance. The texts are views
// into the caller's buffers, which must outlive the interner. The capacity is fixed up
// front: at most `maxTexts` distinct texts.
template <class View>
class TInterner {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  explicit TInterner(std::size_t maxTexts) {
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, maxTexts * 2));
    slots_.assign(capacity, Slot{kNone, 0});
    mask_ = capacity - 1;
    texts_.reserve(maxTexts);
  }

  static std::size_t Hash(View text) { return std::hash<View>{}(text); }

  // The slot a hash starts at, fetched ahead: a table of millions of texts is mostly
  // cache misses, which overlap when the next lookups are announced early.
  void Prefetch(std::size_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  std::uint32_t Intern(View text, std::size_t hash) {
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.id == kNone) {
        slot = Slot{static_cast<std::uint32_t>(texts_.size()), tag};
        texts_.push_back(text);
        return slot.id;
      }
      if (slot.tag == tag && texts_[slot.id] == text) return slot.id;
    }
  }

  std::size_t Size() const { return texts_.size(); }
  View Text(std::uint32_t id) const { return texts_[id]; }
  // Every text, by number.
  const std::vector<View>& Texts() const { return texts_; }

 private:
  struct Slot {
    std::uint32_t id;
    std::uint32_t tag;  // upper hash bits, to skip most text comparisons
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<View> texts_;
};

}  // namespace zd
