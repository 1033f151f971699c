#pragma once
// The matching options that make a key value say what a clerk meant: without accents,
// without spaces and punctuation, in any word order. Each key value goes through them
// once per detection, before it becomes part of the record's key text; the collation
// then compares the key texts as always.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/collation.h"
#include "platform/textfold.h"

namespace zd {

struct TMatchOptions {
  bool IgnoreAccents = false;  // č = c, ř = r, ů = u
  bool IgnoreSpacing = false;  // "Praha 1" = "Praha1" = "Praha-1"
  bool AnyWordOrder = false;   // "Jana Nováková" = "Nováková Jana"

  bool Any() const { return IgnoreAccents || IgnoreSpacing || AnyWordOrder; }
  friend bool operator==(const TMatchOptions&, const TMatchOptions&) = default;
};

// Turns key values into their normalised forms. Keeps its working buffers between
// values, so one normaliser should serve a whole detection. Words are put in order by
// `collator` when given (a normaliser on another thread needs a collator of its own),
// else by CompareText.
class TKeyNormalizer {
 public:
  TKeyNormalizer(TMatchOptions options, bool ignoreCase,
                 platform::TCollationKeys* collator = nullptr)
      : options_(options),
        ignoreCase_(ignoreCase),
        ascii_(platform::AsciiClasses()),
        collator_(collator) {}

  // Appends the normalised form of one value to `out`, in this order: lower case (with
  // ignore case), accents removed, then either the words sorted by the collation and
  // joined by one space (or by nothing with ignore spacing), or only the spaces,
  // punctuation, control and format characters removed. Words that the collation finds
  // equal are put in the order of their characters, so the result never depends on the
  // order in which such words were written.
  void Append(std::u16string_view value, std::u16string& out);

 private:
  struct Word {
    std::size_t begin;
    std::size_t end;
  };

  TMatchOptions options_;
  bool ignoreCase_;
  const platform::TAsciiClasses& ascii_;
  platform::TCollationKeys* collator_;
  std::u16string lowered_;
  std::u16string folded_;
  std::vector<Word> words_;
};

// Remembers the normalised form of each distinct value it is given, so that a column whose
// values repeat (towns, first names, surnames) normalises each text once per detection
// and copies it thereafter. Gives the normaliser's result exactly. When a column's values
// hardly repeat, it stops remembering and passes every value to the normaliser. One memo
// serves one key column on one thread.
class TNormalizedValueMemo {
 public:
  explicit TNormalizedValueMemo(TKeyNormalizer& normalizer) : normalizer_(&normalizer) {}

  // As TKeyNormalizer::Append.
  void Append(std::u16string_view value, std::u16string& out) { Append(value, Hash(value), out); }

  // The same in two steps, for callers that look up many values: Hash and Prefetch for
  // values a little ahead, so that their lookups find the memo's table in the cache, then
  // Append with the hash of the value.
  static std::size_t Hash(std::u16string_view value);
  void Prefetch(std::size_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
  }
  // After Prefetch, and a while before Append: the text that the lookup will compare.
  void PrefetchText(std::size_t hash) const {
    if (slots_.empty()) return;
    const Slot& slot = slots_[hash & mask_];
    if (slot.length != kEmpty) __builtin_prefetch(store_.data() + slot.begin);
  }
  void Append(std::u16string_view value, std::size_t hash, std::u16string& out);

  // Whether the memo still remembers values; when not, Append needs no hash.
  bool Remembering() const { return !off_; }

 private:
  // The store keeps its places in 32 bits; past this the memo stops taking new values and
  // only answers from those it holds.
  static constexpr std::size_t kMaxStore = std::size_t{1} << 30;
  static constexpr std::size_t kMaxEntries = std::size_t{1} << 20;
  // From this many distinct values on, the memo asks whether it pays.
  static constexpr std::size_t kFirstCheck = 4096;

  // Everything a lookup needs in one place: a table of millions of lookups is mostly
  // cache misses, one per lookup rather than one per field.
  struct Slot {
    std::uint32_t tag;         // upper hash bits, to skip most text comparisons
    std::uint32_t begin;       // the value in store_, its normalised form right after it
    std::uint32_t length;      // of the value; kEmpty for a free slot
    std::uint32_t normalized;  // length of the normalised form
  };
  static constexpr std::uint32_t kEmpty = UINT32_MAX;

  void Place(std::size_t hash, const Slot& slot);
  void Grow();

  TKeyNormalizer* normalizer_;
  std::u16string store_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t entries_ = 0;  // distinct values held
  std::size_t values_ = 0;   // values given so far
  std::size_t nextCheck_ = kFirstCheck;
  bool off_ = false;
};

}  // namespace zd
