#include "core/TypoPairs.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
#include <span>
#include <system_error>
#include <thread>

#include "platform/textfold.h"
#include "platform/utf.h"

namespace zd {

namespace {

constexpr std::size_t kShortest = 4;  // characters of the shorter value
constexpr std::size_t kLong = 8;      // from here on two edits are allowed

std::size_t AllowedEdits(std::size_t shorter) { return shorter >= kLong ? 2 : 1; }

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

// The variants are hashed as polynomials modulo 2^64 with an odd base, which has an
// inverse: dropping a character is then a matter of a few multiplications, whatever the
// length of the value.
constexpr std::uint64_t kBase = 0x100000001B3ULL;
constexpr std::uint64_t Inverse(std::uint64_t b) {
  std::uint64_t inv = b;  // correct to 3 bits; each step doubles them
  for (int i = 0; i < 6; ++i) inv *= 2 - b * inv;
  return inv;
}
constexpr std::uint64_t kBaseInverse = Inverse(kBase);
static_assert(kBase * kBaseInverse == 1);

bool SameDigits(std::u32string_view a, std::u32string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    while (i < a.size() && !platform::IsDecimalDigit(a[i])) ++i;
    while (j < b.size() && !platform::IsDecimalDigit(b[j])) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i] != b[j]) return false;
    ++i;
    ++j;
  }
}

// Whether the optimal string alignment distance is at most `limit`, on the diagonal band
// that such a distance allows.
bool WithinDistance(std::u32string_view a, std::u32string_view b, std::size_t limit) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max() / 4;
  thread_local std::vector<std::size_t> rows;
  rows.assign(3 * (m + 1), kFar);
  std::size_t* before = rows.data();   // row i - 2
  std::size_t* last = before + m + 1;  // row i - 1
  std::size_t* row = last + m + 1;     // row i
  for (std::size_t j = 0; j <= std::min(m, limit); ++j) last[j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    const std::size_t from = i > limit ? i - limit : 0;
    const std::size_t to = std::min(m, i + limit);
    // Only the band is written; the cells on either side of it must read as far, since
    // the next row looks one cell beyond.
    if (from > 0) row[from - 1] = kFar;
    if (to < m) row[to + 1] = kFar;
    if (from == 0) row[0] = i;
    std::size_t best = from == 0 ? i : kFar;
    for (std::size_t j = std::max<std::size_t>(from, 1); j <= to; ++j) {
      std::size_t d = std::min(last[j] + 1, row[j - 1] + 1);
      d = std::min(d, last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1));
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d = std::min(d, before[j - 2] + 1);
      row[j] = d;
      best = std::min(best, d);
    }
    if (best > limit) return false;
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[m] <= limit;
}

// One value as the search sees it.
struct TValue {
  std::size_t begin;  // in the code point buffer
  std::uint32_t length;
  std::uint64_t digits;  // hash of its digits in order
  // One bit for each character it holds (by a hash of the character). An edit changes
  // at most two bits, so values whose sets differ in more bits than twice the edits
  // allowed are told apart without aligning them: values that share half of a text
  // (the domain of an e-mail address) are many, look-alikes among them few.
  std::uint64_t letters;
};

std::uint64_t LettersOf(std::u32string_view text) {
  std::uint64_t bits = 0;
  for (const char32_t c : text) bits |= std::uint64_t{1} << ((c * 0x9E3779B1u) >> 26);
  return bits;
}

constexpr std::size_t kBucketBits = 12;

std::uint16_t BucketOf(char32_t first, char32_t second, std::uint64_t salt) {
  return static_cast<std::uint16_t>(
      Mix((std::uint64_t{first} << 21) ^ second ^ (salt << 42) ^ 0x5A5A5A5A) >> (64 - kBucketBits));
}

// A value is entered under keys; two values that may be look-alikes share a key. The keys
// of a value come in families, each of keys that begin with the same two characters, so
// that a pass can take the families of its buckets without hashing anything else.
//
// Values of 4 to 8 characters (one edit against a shorter one) are entered under all
// their variants with up to one deletion. With x0..x2 the first characters and S the
// deleted position:
//   family 0: the value itself, S >= 2  -> x0 x1
//   family 1: S = 0                     -> x1 x2
//   family 2: S = 1                     -> x0 x2
//
// Values of 8 characters or more (two edits) would have a square number of variants with
// two deletions. Instead: two look-alikes s and r become one text c once at most two
// characters are deleted from each. Cut c in halves at h = |c| / 2. Each edit deletes at
// most one character from each of s and r, on one side of the cut, except a swap across
// the cut, which deletes on the left in one value and on the right in the other; as two
// such swaps would edit a character twice, on one side of the cut neither value has lost
// more than one character. So both values hold that half of c with at most one character
// more, and are entered, for each possible length of c (|s| - 2 to |s|), under each half
// of c they may hold that way: the half as it stands and with one character deleted.
//   left half (k = |s| - |c|, the part s[0, h + a) with a <= min(k, 1) deletions):
//     family 3k + 3: a = 0, and a = 1 with S >= 2   -> x0 x1
//     family 3k + 4: a = 1, S = 0                   -> x1 x2
//     family 3k + 5: a = 1, S = 1                   -> x0 x2
//   right half (q = |s| - (|c| - h) - 1; the part s[q + 1 - a, |s|)):
//     family 3k + 12: a = 0 (and a = 1, S = q)      -> x(q+1) x(q+2)
//     family 3k + 13: a = 1, S = q + 1              -> xq x(q+2)
//     family 3k + 14: a = 1, S >= q + 2             -> xq x(q+1)
// A key names its half and the length of c, besides the digits of the value.

class TKeyHasher {
 public:
  void Start(std::u32string_view text, std::uint64_t digits) {
    prefix_.resize(text.size() + 1);
    inverse_.resize(text.size() + 1);
    prefix_[0] = 0;
    inverse_[0] = 1;
    std::uint64_t power = 1;
    for (std::size_t k = 0; k < text.size(); ++k) {
      prefix_[k + 1] = prefix_[k] + (std::uint64_t{text[k]} + 1) * power;
      power *= kBase;
      inverse_[k + 1] = inverse_[k] * kBaseInverse;
    }
    digits_ = digits;
  }
  // The text [from, to) without the character at `skip` (none when skip is outside),
  // hashed as if it stood on its own, under `tag`.
  std::uint64_t Range(std::size_t from, std::size_t to, std::size_t skip, std::uint64_t tag) const {
    std::uint64_t h = 0;
    std::size_t length = to - from;
    if (skip >= from && skip < to) {
      h = (prefix_[skip] - prefix_[from]) * inverse_[from] +
          (prefix_[to] - prefix_[skip + 1]) * inverse_[from + 1];
      --length;
    } else {
      h = (prefix_[to] - prefix_[from]) * inverse_[from];
    }
    return Mix(h ^ Mix(digits_ + length + (tag << 32)));
  }

 private:
  std::vector<std::uint64_t> prefix_;
  std::vector<std::uint64_t> inverse_;
  std::uint64_t digits_ = 0;
};

constexpr std::size_t kNoSkip = std::numeric_limits<std::size_t>::max();

// What a key of a family stands for besides its text: a variant of the whole value, or
// the left or the right half of a text c of that length. Equal keys of two values have
// the same tag, whichever family each came from, and so the same bucket.
std::uint64_t TagOf(std::size_t family, std::size_t n) {
  if (family < 3) return 0;
  const bool left = family < 12;
  const std::size_t k = (left ? family - 3 : family - 12) / 3;
  return 2 + 2 * (n - k) + (left ? 0 : 1);
}

// Calls visit(family, bucket) for each family of keys the value has.
template <class Visit>
void ForEachFamily(std::u32string_view text, Visit&& visit) {
  const std::size_t n = text.size();
  auto bucket = [&](std::size_t family, std::size_t a, std::size_t b) {
    visit(family, BucketOf(text[a], text[b], TagOf(family, n)));
  };
  if (n <= kLong) {
    bucket(0, 0, 1);
    bucket(1, 1, 2);
    bucket(2, 0, 2);
  }
  if (n < kLong) return;
  for (std::size_t k = 0; k <= 2; ++k) {
    const std::size_t half = (n - k) / 2;
    const std::size_t q = n - (n - k - half) - 1;
    bucket(3 * k + 3, 0, 1);
    bucket(3 * k + 12, q + 1, q + 2);
    if (k == 0) continue;
    bucket(3 * k + 4, 1, 2);
    bucket(3 * k + 5, 0, 2);
    bucket(3 * k + 13, q, q + 2);
    bucket(3 * k + 14, q, q + 1);
  }
}

// How many keys EmitFamily makes for the family of a value of n characters.
std::size_t FamilySize(std::size_t family, std::size_t n) {
  if (family < 3) return family == 0 ? n - 1 : 1;
  const bool left = family < 12;
  const std::size_t k = (left ? family - 3 : family - 12) / 3;
  const std::size_t kind = (left ? family - 3 : family - 12) % 3;
  const std::size_t half = (n - k) / 2;
  if (kind == 1) return 1;
  if (left) return kind == 0 && k > 0 ? half - 1 : 1;
  const std::size_t q = n - (n - k - half) - 1;
  return kind == 0 ? 1 : n - q - 2;
}

// Which key of a value an entry stands for, as far as the part of the value outside the
// key goes: 0 for the keys of short values, which leave nothing over; for long values,
// the key's half of c (left or right), k = |s| - |c|, and whether the value holds that
// half with a character more (a).
std::uint32_t KeyKind(bool right, std::size_t k, std::size_t a) {
  return static_cast<std::uint32_t>(1 + (k * 2 + (right ? 1 : 0)) * 2 + a);
}

// Calls emit(hash, kind) for each key of the family of a value of n characters.
template <class Emit>
void EmitFamily(const TKeyHasher& hasher, std::size_t family, std::size_t n, Emit&& emit) {
  if (family < 3) {
    switch (family) {
      case 0:
        emit(hasher.Range(0, n, kNoSkip, 0), 0);
        for (std::size_t i = 2; i < n; ++i) emit(hasher.Range(0, n, i, 0), 0);
        break;
      case 1:
        emit(hasher.Range(0, n, 0, 0), 0);
        break;
      default:
        emit(hasher.Range(0, n, 1, 0), 0);
        break;
    }
    return;
  }
  const bool left = family < 12;
  const std::size_t k = ((left ? family - 3 : family - 12) / 3);
  const std::size_t kind = (left ? family - 3 : family - 12) % 3;
  const std::size_t half = (n - k) / 2;
  const std::uint64_t tag = TagOf(family, n);
  const std::uint32_t whole = KeyKind(!left, k, 0);
  const std::uint32_t more = KeyKind(!left, k, 1);
  if (left) {
    switch (kind) {
      case 0:
        emit(hasher.Range(0, half, kNoSkip, tag), whole);
        if (k == 0) break;
        for (std::size_t i = 2; i < half; ++i) emit(hasher.Range(0, half + 1, i, tag), more);
        break;
      case 1:
        emit(hasher.Range(0, half + 1, 0, tag), more);
        break;
      default:
        emit(hasher.Range(0, half + 1, 1, tag), more);
        break;
    }
    return;
  }
  const std::size_t q = n - (n - k - half) - 1;
  switch (kind) {
    case 0:
      emit(hasher.Range(q + 1, n, kNoSkip, tag), whole);
      break;
    case 1:
      emit(hasher.Range(q, n, q + 1, tag), more);
      break;
    default:
      for (std::size_t j = q + 2; j < n; ++j) emit(hasher.Range(q, n, j, tag), more);
      break;
  }
}

// Sorts entries by their upper 32 bits, `digit` bits at a time: 16 for the millions of
// a pass, 8 for the few thousand keys of one run.
void SortByHash(std::vector<std::uint64_t>& entries, std::vector<std::uint64_t>& scratch,
                int digit = 16) {
  if (entries.size() < 64) {
    std::sort(entries.begin(), entries.end());
    return;
  }
  scratch.resize(entries.size());
  const std::uint64_t mask = (std::uint64_t{1} << digit) - 1;
  std::vector<std::size_t> counts(std::size_t{1} << digit);
  for (int shift = 32; shift < 64; shift += digit) {
    std::fill(counts.begin(), counts.end(), 0);
    for (const std::uint64_t e : entries) ++counts[(e >> shift) & mask];
    std::size_t sum = 0;
    for (std::size_t& c : counts) {
      const std::size_t k = c;
      c = sum;
      sum += k;
    }
    for (const std::uint64_t e : entries) scratch[counts[(e >> shift) & mask]++] = e;
    entries.swap(scratch);
  }
}

using TPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// An entry: the upper bits of a key's hash, the kind of key (KeyKind) and the value's
// index. Sorted, the values that share a key stand together.
constexpr std::uint64_t kHashBits = ~std::uint64_t{0} << 36;
constexpr std::uint32_t kKindMask = 0xF;

// The number of bits set, without a call into the runtime library on processors the
// build does not assume to count them.
std::size_t BitCount(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
}

struct TSearch {
  const std::u32string& points;
  const std::vector<TValue>& values;
  std::size_t largeRun;

  std::u32string_view Text(std::uint32_t id) const {
    const TValue& v = values[id];
    return std::u32string_view(points).substr(v.begin, v.length);
  }

  // One pass: the variants whose family bucket lies in [from, to).
  void Pass(std::uint16_t from, std::uint16_t to, std::vector<std::uint64_t>& entries,
            std::vector<std::uint64_t>& scratch, TPairs& out) const {
    entries.clear();
    TKeyHasher hasher;
    for (std::uint32_t id = 0; id < values.size(); ++id) {
      const TValue& v = values[id];
      const std::u32string_view text = Text(id);
      bool started = false;
      ForEachFamily(text, [&](std::size_t family, std::uint16_t bucket) {
        if (bucket < from || bucket >= to) return;
        if (!started) {
          hasher.Start(text, v.digits);
          started = true;
        }
        EmitFamily(hasher, family, v.length, [&](std::uint64_t h, std::uint32_t kind) {
          entries.push_back((h & kHashBits) | (std::uint64_t{kind} << 32) | id);
        });
      });
    }
    SortByHash(entries, scratch);
    std::vector<std::uint32_t> run;
    TSplit split;
    for (std::size_t begin = 0; begin < entries.size();) {
      std::size_t end = begin + 1;
      while (end < entries.size() && ((entries[end] ^ entries[begin]) & kHashBits) == 0) ++end;
      if (end - begin > 1) {
        run.clear();
        for (std::size_t k = begin; k < end; ++k)
          run.push_back(static_cast<std::uint32_t>(entries[k]));
        std::sort(run.begin(), run.end());
        run.erase(std::unique(run.begin(), run.end()), run.end());
        if (run.size() <= largeRun ||
            !SplitRun(std::span(entries.data() + begin, end - begin), split, out))
          CompareAll(run, out);
      }
      begin = end;
    }
  }

  void Compare(std::uint32_t x, std::uint32_t y, TPairs& out) const {
    const TValue& a = values[x];
    const TValue& b = values[y];
    const std::uint32_t shorter = std::min(a.length, b.length);
    const std::size_t edits = AllowedEdits(shorter);
    if (std::max(a.length, b.length) - shorter > edits || a.digits != b.digits) return;
    if (BitCount(a.letters ^ b.letters) > 2 * edits) return;
    if (TypoClose(Text(x), Text(y))) out.emplace_back(x, y);
  }

  void CompareAll(const std::vector<std::uint32_t>& run, TPairs& out) const {
    for (std::size_t x = 0; x < run.size(); ++x) {
      for (std::size_t y = x + 1; y < run.size(); ++y) Compare(run[x], run[y], out);
    }
  }

  struct TSplit {
    std::vector<std::uint64_t> keys;
    std::vector<std::uint64_t> scratch;
    std::vector<std::uint32_t> part;
    TKeyHasher hasher;
  };

  // The values of a large run share a half of c (the domain of e-mail addresses, say),
  // and most of them nothing else: comparing them all would take the square of their
  // number. Two look-alikes among them also hold the rest of c, each with the deletions
  // its half did not take (at most two, from at most two edits, of which at most one is
  // a swap across the middle of that rest); so the rest is cut in halves again, and
  // only values that share a half of the rest, whole or with one character deleted, are
  // compared. False when the run holds keys of short values, which have no rest.
  bool SplitRun(std::span<const std::uint64_t> run, TSplit& split, TPairs& out) const {
    std::vector<std::uint64_t>& keys = split.keys;
    keys.clear();
    for (std::size_t e = 0; e < run.size(); ++e) {
      // The values of a run lie all over memory; their lengths and texts are asked for
      // ahead, so that the waits overlap.
      if (e + 16 < run.size()) __builtin_prefetch(&values[static_cast<std::uint32_t>(run[e + 16])]);
      if (e + 8 < run.size())
        __builtin_prefetch(points.data() + values[static_cast<std::uint32_t>(run[e + 8])].begin);
      // The same value may come twice by one kind of key (a doubled letter): once will do.
      if (e > 0 &&
          static_cast<std::uint32_t>(run[e] >> 32) ==
              static_cast<std::uint32_t>(run[e - 1] >> 32) &&
          static_cast<std::uint32_t>(run[e]) == static_cast<std::uint32_t>(run[e - 1]))
        continue;
      const auto id = static_cast<std::uint32_t>(run[e]);
      const auto kind = static_cast<std::uint32_t>(run[e] >> 32) & kKindMask;
      if (kind == 0) return false;
      const std::size_t a = (kind - 1) % 2;
      const bool right = (kind - 1) / 2 % 2 == 1;
      const std::size_t k = (kind - 1) / 4;
      const std::size_t n = values[id].length;
      const std::size_t half = (n - k) / 2;
      std::size_t begin = 0;
      std::size_t end = n;
      std::size_t common = n - k - half;
      if (right) {
        end = n - common - a;
        common = half;
      } else {
        begin = half + a;
      }
      const std::size_t m = end - begin;  // common + k - a
      split.hasher.Start(Text(id).substr(begin, m), common);
      const std::size_t cut = common / 2;
      const std::size_t second = m - (common - cut);  // where the rest's right half starts
      auto key = [&](std::uint64_t h) { keys.push_back((h & 0xFFFFFFFF00000000ULL) | id); };
      key(split.hasher.Range(0, cut, kNoSkip, 1));
      key(split.hasher.Range(second, m, kNoSkip, 2));
      if (m == common) continue;
      for (std::size_t i = 0; i < cut; ++i) key(split.hasher.Range(0, cut + 1, i, 1));
      for (std::size_t j = second; j < m; ++j) key(split.hasher.Range(second - 1, m, j, 2));
    }
    SortByHash(keys, split.scratch, 8);
    std::vector<std::uint32_t>& part = split.part;
    for (std::size_t begin = 0; begin < keys.size();) {
      std::size_t end = begin + 1;
      while (end < keys.size() && (keys[end] >> 32) == (keys[begin] >> 32)) ++end;
      if (end - begin > 1) {
        part.clear();
        for (std::size_t k = begin; k < end; ++k)
          part.push_back(static_cast<std::uint32_t>(keys[k]));
        std::sort(part.begin(), part.end());
        part.erase(std::unique(part.begin(), part.end()), part.end());
        CompareAll(part, out);
      }
      begin = end;
    }
    return true;
  }
};

}  // namespace

void AppendCodePoints(std::u16string_view value, bool foldCase, std::u32string& out) {
  for (std::size_t i = 0; i < value.size();) {
    std::size_t units = 1;
    const char32_t c = platform::CodePointAt(value, i, units);
    out.push_back(foldCase ? platform::FoldCase(c) : c);
    i += units;
  }
}

std::vector<std::uint8_t> DifferingUnits(std::u16string_view value, std::u16string_view reference) {
  constexpr std::size_t kLongest = 1000;
  const std::size_t n = value.size();
  const std::size_t m = reference.size();
  if (n > kLongest || m > kLongest) return {};
  std::vector<std::uint32_t> d((n + 1) * (m + 1));
  auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return d[i * (m + 1) + j]; };
  for (std::size_t i = 0; i <= n; ++i) at(i, 0) = static_cast<std::uint32_t>(i);
  for (std::size_t j = 0; j <= m; ++j) at(0, j) = static_cast<std::uint32_t>(j);
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      std::uint32_t best = std::min(at(i - 1, j), at(i, j - 1)) + 1;
      best = std::min(best, at(i - 1, j - 1) + (value[i - 1] == reference[j - 1] ? 0 : 1));
      if (i > 1 && j > 1 && value[i - 1] == reference[j - 2] && value[i - 2] == reference[j - 1])
        best = std::min(best, at(i - 2, j - 2) + 1);
      at(i, j) = best;
    }
  }
  std::vector<std::uint8_t> marks(n, 0);
  for (std::size_t i = n, j = m; i > 0;) {
    if (j > 0 && value[i - 1] == reference[j - 1] && at(i, j) == at(i - 1, j - 1)) {
      --i;
      --j;
    } else if (j > 0 && at(i, j) == at(i - 1, j - 1) + 1) {
      marks[--i] = 1;
      --j;
    } else if (i > 1 && j > 1 && value[i - 1] == reference[j - 2] &&
               value[i - 2] == reference[j - 1] && at(i, j) == at(i - 2, j - 2) + 1) {
      marks[i - 1] = marks[i - 2] = 1;
      i -= 2;
      j -= 2;
    } else if (at(i, j) == at(i - 1, j) + 1) {
      marks[--i] = 1;
    } else {
      --j;  // a character of the reference that this value lacks
    }
  }
  return marks;
}

bool TypoClose(std::u32string_view a, std::u32string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (a.size() < kShortest) return false;
  const std::size_t edits = AllowedEdits(a.size());
  if (b.size() - a.size() > edits) return false;
  return WithinDistance(a, b, edits) && SameDigits(a, b);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> FindTypoPairs(
    const std::vector<std::u16string_view>& texts, bool foldCase, std::size_t threads,
    std::size_t passEntries, std::size_t largeRun) {
  std::u32string points;
  std::vector<TValue> values;
  // Indexes into `texts` of the values that take part: shorter ones match only themselves.
  std::vector<std::uint32_t> original;
  std::vector<std::size_t> bucketSize(std::size_t{1} << kBucketBits, 0);
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::size_t begin = points.size();
    AppendCodePoints(texts[t], foldCase, points);
    const std::size_t length = points.size() - begin;
    if (length < kShortest) {
      points.resize(begin);
      continue;
    }
    const std::u32string_view text = std::u32string_view(points).substr(begin, length);
    std::uint64_t digits = 0x9E3779B97F4A7C15ULL;
    for (const char32_t c : text) {
      if (platform::IsDecimalDigit(c)) digits = Mix(digits ^ c);
    }
    TValue v{begin, static_cast<std::uint32_t>(length), digits, LettersOf(text)};
    ForEachFamily(text, [&](std::size_t family, std::uint16_t bucket) {
      bucketSize[bucket] += FamilySize(family, length);
    });
    values.push_back(v);
    original.push_back(static_cast<std::uint32_t>(t));
  }

  // Consecutive buckets make a pass, up to the size of one pass (a bucket larger than
  // that is a pass of its own).
  std::vector<std::pair<std::uint16_t, std::uint16_t>> passes;
  for (std::size_t b = 0, from = 0, sum = 0; b < bucketSize.size(); ++b) {
    if (sum > 0 && sum + bucketSize[b] > passEntries) {
      passes.emplace_back(static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(b));
      from = b;
      sum = 0;
    }
    sum += bucketSize[b];
    if (b + 1 == bucketSize.size() && sum > 0)
      passes.emplace_back(static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(b + 1));
  }

  const TSearch search{points, values, largeRun};
  const std::size_t workers = std::max<std::size_t>(1, std::min(threads, passes.size()));
  std::vector<TPairs> found(workers);
  auto work = [&](std::size_t w) {
    std::vector<std::uint64_t> entries;
    std::vector<std::uint64_t> scratch;
    for (std::size_t p = w; p < passes.size(); p += workers)
      search.Pass(passes[p].first, passes[p].second, entries, scratch, found[w]);
  };
  std::vector<std::thread> helpers;
  std::vector<std::exception_ptr> failures(workers);
  try {
    for (std::size_t w = 1; w < workers; ++w) {
      helpers.emplace_back([&, w] {
        try {
          work(w);
        } catch (...) {
          failures[w] = std::current_exception();
        }
      });
    }
  } catch (const std::system_error&) {
    // No thread to be had: this one takes the passes of those that did not start.
    for (std::size_t w = helpers.size() + 1; w < workers; ++w) work(w);
  }
  try {
    work(0);
  } catch (...) {
    failures[0] = std::current_exception();
  }
  for (std::thread& t : helpers) t.join();
  for (const std::exception_ptr& f : failures) {
    if (f) std::rethrow_exception(f);
  }

  TPairs pairs;
  for (TPairs& part : found) pairs.insert(pairs.end(), part.begin(), part.end());
  for (auto& [a, b] : pairs) {
    a = original[a];
    b = original[b];
    if (a > b) std::swap(a, b);
  }
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return pairs;
}

}  // namespace zd
