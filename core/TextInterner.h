#pragma once
// Numbers for distinct texts, for grouping millions of keys.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/memory.h"
#include "platform/threads.h"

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
    platform::ReserveAdvised(slots_, capacity);
    slots_.assign(capacity, Slot{kNone, 0});
    mask_ = capacity - 1;
    platform::ReserveAdvised(texts_, maxTexts);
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

// Like TInterner, but a text is kept as the index of its first key, 4 bytes where a view
// takes 16: numbering holds tens of millions of them at once, and the views are made
// only for the distinct texts at the end.
template <class KeyAt>
class TFirstKeyInterner {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  TFirstKeyInterner(const KeyAt& keyAt, std::size_t maxTexts, std::size_t firstsRoom = 0)
      : keyAt_(keyAt) {
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, maxTexts * 2));
    platform::ReserveAdvised(slots_, capacity);
    slots_.assign(capacity, Slot{kNone, 0});
    mask_ = capacity - 1;
    platform::ReserveAdvised(firsts_, std::max(maxTexts, firstsRoom));
  }

  void Prefetch(std::size_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  // The number of key `key` (text `text`, hash `hash`).
  std::uint32_t Intern(std::size_t key, std::u16string_view text, std::size_t hash) {
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.id == kNone) {
        slot = Slot{static_cast<std::uint32_t>(firsts_.size()), tag};
        firsts_.push_back(static_cast<std::uint32_t>(key));
        return slot.id;
      }
      if (slot.tag == tag && keyAt_(firsts_[slot.id]) == text) return slot.id;
    }
  }

  // The first key of each text, by number, handed over; the interner is done with.
  std::vector<std::uint32_t> TakeFirsts() && { return std::move(firsts_); }

 private:
  struct Slot {
    std::uint32_t id;
    std::uint32_t tag;
  };
  const KeyAt& keyAt_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<std::uint32_t> firsts_;
};

// A hash of a short byte string, eight bytes at a time: names and towns are a few bytes
// long, where the library's hash spends most of its time on setting up.
inline std::uint64_t ShortHash(std::string_view bytes) {
  std::uint64_t h = bytes.size() * 0x9E3779B97F4A7C15u;
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t chunk;
    std::memcpy(&chunk, bytes.data() + at, 8);
    h = (h ^ chunk) * 0xBF58476D1CE4E5B9u;
    h ^= h >> 31;
  }
  if (at < bytes.size()) {
    std::uint64_t chunk = 0;
    std::memcpy(&chunk, bytes.data() + at, bytes.size() - at);
    h = (h ^ chunk) * 0xBF58476D1CE4E5B9u;
    h ^= h >> 31;
  }
  h *= 0x94D049BB133111EBu;
  return h ^ (h >> 29);
}

// Numbers for distinct byte strings in the order they first come, when their count is
// not known up front: the table starts small and doubles. The caller keeps the texts:
// `textOf(id)` gives back the text numbered `id`, and a text Find reports as new must be
// kept under that number before the next Find. A slot is 8 bytes.
template <class TextOf>
class TGrowingByteNumbers {
 public:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  explicit TGrowingByteNumbers(const TextOf& textOf) : textOf_(textOf) {
    slots_.assign(1024, Slot{0, kNone});
  }

  // The number of `bytes`, and whether it is new.
  std::pair<std::uint32_t, bool> Find(std::string_view bytes) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const std::uint64_t hash = ShortHash(bytes);
    const auto check = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      if (slots_[i].id == kNone) {
        slots_[i] = Slot{check, count_};
        return {count_++, true};
      }
      if (slots_[i].check == check && textOf_(slots_[i].id) == bytes) return {slots_[i].id, false};
    }
  }

 private:
  struct Slot {
    std::uint32_t check;  // the hash's upper half
    std::uint32_t id;
  };
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{0, kNone});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.id == kNone) continue;
      std::size_t i = ShortHash(textOf_(slot.id)) & mask;
      while (slots_[i].id != kNone) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }
  const TextOf& textOf_;
  std::vector<Slot> slots_;
  std::uint32_t count_ = 0;
};

// Calls `report` with how far a loop of `count` steps has come, in per cent from `from` to
// `to`, 32 times over the loop. A countdown decides when, so that a step costs a
// decrement, not a division. Without a report it does nothing.
class TLoopProgress {
 public:
  TLoopProgress(const std::function<void(std::size_t)>* report, std::size_t count, std::size_t from,
                std::size_t to)
      : report_(report), count_(std::max<std::size_t>(count, 1)), from_(from), to_(to) {
    step_ = std::max<std::size_t>(count_ / 32, 1);
    left_ = step_;
  }
  // Step `i` of the loop is done.
  void Step(std::size_t i) {
    if (report_ == nullptr || --left_ > 0) return;
    left_ = step_;
    (*report_)(from_ + (to_ - from_) * std::min(i + 1, count_) / count_);
  }

 private:
  const std::function<void(std::size_t)>* report_;
  std::size_t count_, from_, to_, step_, left_;
};

// Numbers the distinct texts among `count` texts: textOf[i] becomes the number of text
// keyAt(i), or kNone where skip(i); texts lists the distinct texts by number. With two
// threads each numbers the texts whose hash has one value of a bit no probe uses, in a
// table of its own; the second share's numbers follow the first's. `progress`, when
// given, is told on the calling thread how far the numbering has come, in per cent.
template <class KeyAt, class Skip>
void NumberDistinctTexts(std::size_t count, const KeyAt& keyAt, const Skip& skip,
                         std::size_t threads, std::vector<std::uint32_t>& textOf,
                         std::vector<std::u16string_view>& texts,
                         const std::function<void(std::size_t)>* progress = nullptr) {
  using Interner = TFirstKeyInterner<KeyAt>;
  constexpr std::size_t kPrefetchDistance = 16;
  constexpr std::size_t kShareBit = 31;  // above any slot index, below the tag
  constexpr std::size_t kTextsForTwoThreads = 100000;
  const std::size_t parts = threads >= 2 && count >= kTextsForTwoThreads ? 2 : 1;

  // Hashes of the two halves of the texts, each made by one thread.
  const std::size_t middle = parts == 2 ? count / 2 : count;
  std::vector<std::size_t> hashes[2];
  std::size_t shareSize[2][2] = {};  // [half][share]
  std::exception_ptr failure[2];
  // Hashing reads the texts in order, numbering looks them up at random: the hashing is
  // about a fifth of the time. Only the part done on the calling thread reports.
  constexpr std::size_t kHashed = 20;
  const auto hashHalf = [&](std::size_t half) {
    try {
      const std::size_t begin = half == 0 ? 0 : middle, end = half == 0 ? middle : count;
      TLoopProgress hashing(half == 0 ? progress : nullptr, end - begin, 0, kHashed);
      platform::ReserveAdvised(hashes[half], end - begin);
      hashes[half].resize(end - begin);
      for (std::size_t i = begin; i < end; ++i) {
        const std::size_t hash = TInterner<std::u16string_view>::Hash(keyAt(i));
        hashes[half][i - begin] = hash;
        if (!skip(i)) ++shareSize[half][(hash >> kShareBit) & 1];
        hashing.Step(i - begin);
      }
    } catch (...) {
      failure[half] = std::current_exception();
    }
  };
  const auto hashOf = [&](std::size_t i) {
    return i < middle ? hashes[0][i] : hashes[1][i - middle];
  };
  if (parts == 1) {
    hashHalf(0);
    if (failure[0]) std::rethrow_exception(failure[0]);
    Interner interner(keyAt, shareSize[0][0] + shareSize[0][1]);
    platform::ReserveAdvised(textOf, count);
    textOf.assign(count, Interner::kNone);
    TLoopProgress numbering(progress, count, kHashed, 100);
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kPrefetchDistance < count) interner.Prefetch(hashOf(i + kPrefetchDistance));
      if (!skip(i)) textOf[i] = interner.Intern(i, keyAt(i), hashOf(i));
      numbering.Step(i);
    }
    std::vector<std::size_t>().swap(hashes[0]);
    const std::vector<std::uint32_t> firsts = std::move(interner).TakeFirsts();
    texts.resize(firsts.size());
    for (std::size_t t = 0; t < firsts.size(); ++t) texts[t] = keyAt(firsts[t]);
    return;
  }
  platform::RunOnTwoThreads(hashHalf);
  for (const std::exception_ptr& f : failure) {
    if (f) std::rethrow_exception(f);
  }

  std::vector<std::uint32_t> shareTextOf[2];
  std::vector<std::uint32_t> shareFirsts[2];
  const auto numberShare = [&](std::size_t share) {
    try {
      // The first share's list of first keys has room for the second's, which is appended to
      // it: a list of millions is not copied over.
      const std::size_t shareTotal = shareSize[0][share] + shareSize[1][share];
      Interner interner(keyAt, shareTotal,
                        share == 0 ? shareTotal + shareSize[0][1] + shareSize[1][1] : 0);
      std::vector<std::uint32_t>& numbers = shareTextOf[share];
      platform::ReserveAdvised(numbers, count);
      numbers.assign(count, Interner::kNone);
      std::size_t ahead = 0;  // the next text of this share to prefetch
      const auto nextAhead = [&] {
        while (ahead < count && (((hashOf(ahead) >> kShareBit) & 1) != share || skip(ahead))) {
          ++ahead;
        }
      };
      nextAhead();
      for (std::size_t fetched = 0; fetched < kPrefetchDistance && ahead < count; ++fetched) {
        interner.Prefetch(hashOf(ahead++));
        nextAhead();
      }
      TLoopProgress numbering(share == 0 ? progress : nullptr, count, kHashed, 100);
      for (std::size_t i = 0; i < count; ++i) {
        numbering.Step(i);
        const std::size_t hash = hashOf(i);
        if (((hash >> kShareBit) & 1) != share || skip(i)) continue;
        if (ahead < count) {
          interner.Prefetch(hashOf(ahead++));
          nextAhead();
        }
        numbers[i] = interner.Intern(i, keyAt(i), hash);
      }
      shareFirsts[share] = std::move(interner).TakeFirsts();
    } catch (...) {
      failure[share] = std::current_exception();
    }
  };
  platform::RunOnTwoThreads(numberShare);
  for (const std::exception_ptr& f : failure) {
    if (f) std::rethrow_exception(f);
  }
  // The hashes are done with; their memory goes before the merge's.
  for (std::vector<std::size_t>& h : hashes) std::vector<std::size_t>().swap(h);
  const auto offset = static_cast<std::uint32_t>(shareFirsts[0].size());
  textOf = std::move(shareTextOf[0]);
  for (std::size_t i = 0; i < count; ++i) {
    if (shareTextOf[1][i] != Interner::kNone) textOf[i] = shareTextOf[1][i] + offset;
  }
  std::vector<std::uint32_t>().swap(shareTextOf[1]);
  std::vector<std::uint32_t>& firsts = shareFirsts[0];
  firsts.insert(firsts.end(), shareFirsts[1].begin(), shareFirsts[1].end());
  std::vector<std::uint32_t>().swap(shareFirsts[1]);
  platform::ReserveAdvised(texts, firsts.size());
  texts.resize(firsts.size());
  for (std::size_t t = 0; t < firsts.size(); ++t) texts[t] = keyAt(firsts[t]);
}

}  // namespace zd
