#include "core/TypoPairs.h"

#include <algorithm>
#include <array>
#include <exception>
#include <limits>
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
  // The bucket of each family of variants, by the two characters they start with (see
  // Families); unused families of a value with one edit allowed are kNoBucket.
  std::array<std::uint16_t, 6> buckets;
};

constexpr std::size_t kBucketBits = 12;
constexpr std::uint16_t kNoBucket = 0xFFFF;

std::uint16_t BucketOf(char32_t first, char32_t second) {
  return static_cast<std::uint16_t>(Mix((std::uint64_t{first} << 21) ^ second ^ 0x5A5A5A5A) >>
                                    (64 - kBucketBits));
}

// The variants of a value by the characters they start with. With positions 0, 1, 2, 3
// of the value as x0..x3 and S the set of deleted positions:
//   0: S leaves 0 and 1        -> x0 x1  (the value itself, and most variants)
//   1: S = {0} or {0, j>=3}    -> x1 x2
//   2: S = {1} or {1, j>=3}    -> x0 x2
//   3: S = {0, 2}              -> x1 x3
//   4: S = {1, 2}              -> x0 x3
//   5: S = {0, 1}              -> x2 x3
// Families 3 to 5 need two deletions.
constexpr std::array<std::array<int, 2>, 6> kFamilyStart = {
    {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {0, 3}, {2, 3}}};

std::size_t FamilySize(std::size_t family, std::size_t length, std::size_t edits) {
  if (edits == 1) return family == 0 ? length - 1 : family <= 2 ? 1 : 0;
  switch (family) {
    case 0:
      return 1 + (length - 2) + (length - 2) * (length - 3) / 2;
    case 1:
    case 2:
      return 1 + (length - 3);
    default:
      return 1;
  }
}

class TVariantHasher {
 public:
  void Start(std::u32string_view text, std::uint64_t digits) {
    prefix_.resize(text.size() + 1);
    prefix_[0] = 0;
    std::uint64_t power = 1;
    for (std::size_t k = 0; k < text.size(); ++k) {
      prefix_[k + 1] = prefix_[k] + (std::uint64_t{text[k]} + 1) * power;
      power *= kBase;
    }
    length_ = text.size();
    digits_ = digits;
  }
  std::uint64_t Whole() const { return Finish(prefix_[length_], length_); }
  std::uint64_t Without(std::size_t i) const {
    return Finish(prefix_[i] + (prefix_[length_] - prefix_[i + 1]) * kBaseInverse, length_ - 1);
  }
  std::uint64_t Without(std::size_t i, std::size_t j) const {
    return Finish(prefix_[i] + (prefix_[j] - prefix_[i + 1]) * kBaseInverse +
                      (prefix_[length_] - prefix_[j + 1]) * kBaseInverse * kBaseInverse,
                  length_ - 2);
  }

 private:
  std::uint64_t Finish(std::uint64_t h, std::size_t length) const {
    return Mix(h ^ Mix(digits_ + length));
  }
  std::vector<std::uint64_t> prefix_;
  std::size_t length_ = 0;
  std::uint64_t digits_ = 0;
};

// Entries are the upper half of a variant's hash above the value's index: sorted by
// the hash, the values that share a variant stand together.
template <class Emit>
void EmitFamily(const TVariantHasher& hasher, std::size_t family, std::size_t length,
                std::size_t edits, Emit&& emit) {
  const std::size_t n = length;
  switch (family) {
    case 0:
      emit(hasher.Whole());
      for (std::size_t i = 2; i < n; ++i) {
        emit(hasher.Without(i));
        if (edits < 2) continue;
        for (std::size_t j = i + 1; j < n; ++j) emit(hasher.Without(i, j));
      }
      break;
    case 1:
    case 2: {
      const std::size_t first = family == 1 ? 0 : 1;
      emit(hasher.Without(first));
      if (edits < 2) break;
      for (std::size_t j = 3; j < n; ++j) emit(hasher.Without(first, j));
      break;
    }
    case 3:
      emit(hasher.Without(0, 2));
      break;
    case 4:
      emit(hasher.Without(1, 2));
      break;
    case 5:
      emit(hasher.Without(0, 1));
      break;
  }
}

// Sorts entries by their upper 32 bits.
void SortByHash(std::vector<std::uint64_t>& entries, std::vector<std::uint64_t>& scratch) {
  scratch.resize(entries.size());
  std::vector<std::size_t> counts(1 << 16);
  for (int shift : {32, 48}) {
    std::fill(counts.begin(), counts.end(), 0);
    for (const std::uint64_t e : entries) ++counts[(e >> shift) & 0xFFFF];
    std::size_t sum = 0;
    for (std::size_t& c : counts) {
      const std::size_t k = c;
      c = sum;
      sum += k;
    }
    for (const std::uint64_t e : entries) scratch[counts[(e >> shift) & 0xFFFF]++] = e;
    entries.swap(scratch);
  }
}

using TPairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct TSearch {
  const std::u32string& points;
  const std::vector<TValue>& values;

  std::u32string_view Text(std::uint32_t id) const {
    const TValue& v = values[id];
    return std::u32string_view(points).substr(v.begin, v.length);
  }

  // One pass: the variants whose family bucket lies in [from, to).
  void Pass(std::uint16_t from, std::uint16_t to, std::vector<std::uint64_t>& entries,
            std::vector<std::uint64_t>& scratch, TPairs& out) const {
    entries.clear();
    TVariantHasher hasher;
    for (std::uint32_t id = 0; id < values.size(); ++id) {
      const TValue& v = values[id];
      bool started = false;
      const std::size_t edits = AllowedEdits(v.length);
      for (std::size_t f = 0; f < v.buckets.size(); ++f) {
        const std::uint16_t b = v.buckets[f];
        if (b == kNoBucket || b < from || b >= to) continue;
        if (!started) {
          hasher.Start(Text(id), v.digits);
          started = true;
        }
        EmitFamily(hasher, f, v.length, edits,
                   [&](std::uint64_t h) { entries.push_back((h & 0xFFFFFFFF00000000ULL) | id); });
      }
    }
    SortByHash(entries, scratch);
    std::vector<std::uint32_t> run;
    for (std::size_t begin = 0; begin < entries.size();) {
      std::size_t end = begin + 1;
      while (end < entries.size() && (entries[end] >> 32) == (entries[begin] >> 32)) ++end;
      if (end - begin > 1) {
        run.clear();
        for (std::size_t k = begin; k < end; ++k)
          run.push_back(static_cast<std::uint32_t>(entries[k]));
        std::sort(run.begin(), run.end());
        run.erase(std::unique(run.begin(), run.end()), run.end());
        for (std::size_t x = 0; x < run.size(); ++x) {
          for (std::size_t y = x + 1; y < run.size(); ++y) {
            if (TypoClose(Text(run[x]), Text(run[y]))) out.emplace_back(run[x], run[y]);
          }
        }
      }
      begin = end;
    }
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
  return SameDigits(a, b) && WithinDistance(a, b, edits);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> FindTypoPairs(
    const std::vector<std::u16string_view>& texts, bool foldCase, std::size_t threads,
    std::size_t passEntries) {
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
    TValue v{begin, static_cast<std::uint32_t>(length), digits, {}};
    const std::size_t edits = AllowedEdits(length);
    for (std::size_t f = 0; f < v.buckets.size(); ++f) {
      const std::size_t size = FamilySize(f, length, edits);
      if (size == 0) {
        v.buckets[f] = kNoBucket;
        continue;
      }
      v.buckets[f] = BucketOf(text[kFamilyStart[f][0]], text[kFamilyStart[f][1]]);
      bucketSize[v.buckets[f]] += size;
    }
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

  const TSearch search{points, values};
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
