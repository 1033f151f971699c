#include "core/KeyNormalizer.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/ascii.h"
#include "platform/locale.h"
#include "platform/textfold.h"
#include "platform/utf.h"

namespace zd {

// Called once per key value of every record, so it stays one function with the cheap
// paths first (ASCII, no word order) and writes into `out` without working copies; the
// word-order path sorts the words in place at the end of `out`.
void TKeyNormalizer::Append(std::u16string_view value, std::u16string& out) {
  // Most values of a real list are plain ASCII: they have no accents, and their case is
  // mapped as they are copied, without a working copy.
  bool ascii = true;
  for (const char16_t c : value) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::u16string_view text = value;
  if (!ascii) {
    if (ignoreCase_) {
      lowered_.assign(value);
      platform::LowerCaseInPlace(lowered_);
      text = lowered_;
    }
    if (options_.IgnoreAccents) {
      folded_.clear();
      platform::AppendWithoutAccents(text, folded_);
      text = folded_;
    }
  }
  const bool lower = ascii && ignoreCase_;
  auto unit = [lower](char16_t c) { return lower ? platform::AsciiLower(c) : c; };

  if (!options_.AnyWordOrder) {
    if (!options_.IgnoreSpacing) {
      const std::size_t start = out.size();
      out.append(text);
      if (lower) platform::LowerCaseInPlace(out.data() + start, text.size());
      return;
    }
    for (std::size_t i = 0, units = 0; i < text.size(); i += units) {
      const char16_t c = text[i];
      if (c < 0x80) {
        units = 1;
        if (!ascii_.spacing[c]) out.push_back(unit(c));
      } else if (!platform::IsSpacingOrPunctuation(platform::CodePointAt(text, i, units))) {
        out.append(text.substr(i, units));
      }
    }
    return;
  }

  // The words go to the end of `out` as they come, then are put in order there.
  const std::size_t start = out.size();
  words_.clear();
  bool inWord = false;
  for (std::size_t i = 0, units = 0; i < text.size(); i += units) {
    const char16_t first = text[i];
    bool separator, spacing;
    if (first < 0x80) {
      units = 1;
      separator = ascii_.separator[first];
      spacing = ascii_.spacing[first];
    } else {
      const char32_t c = platform::CodePointAt(text, i, units);
      separator = platform::IsWordSeparator(c);
      spacing = !separator && platform::IsSpacingOrPunctuation(c);
    }
    if (separator) {
      inWord = false;
      continue;
    }
    // With ignore spacing, control and format characters go from inside words too.
    if (options_.IgnoreSpacing && spacing) continue;
    if (!inWord) {
      words_.push_back(Word{out.size(), out.size()});
      inWord = true;
    }
    if (units == 1) {
      out.push_back(unit(first));
    } else {
      out.append(text.substr(i, units));
    }
    words_.back().end = out.size();
  }
  if (words_.size() < 2) return;  // one word is in order, and already in place

  const std::u16string_view written = out;
  auto wordText = [&written](const Word& w) { return written.substr(w.begin, w.end - w.begin); };
  std::sort(words_.begin(), words_.end(), [&](const Word& a, const Word& b) {
    const std::u16string_view x = wordText(a), y = wordText(b);
    const int order = collator_ != nullptr ? collator_->Compare(x, y) : platform::CompareText(x, y);
    return order != 0 ? order < 0 : x < y;
  });
  folded_.assign(out, start, std::u16string::npos);
  out.resize(start);
  const std::u16string_view words = folded_;
  for (std::size_t w = 0; w < words_.size(); ++w) {
    if (w > 0 && !options_.IgnoreSpacing) out.push_back(u' ');
    out.append(words.substr(words_[w].begin - start, words_[w].end - words_[w].begin));
  }
}

namespace {

std::uint32_t TagOf(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

// Hashing is a good part of a lookup, and the values are short: eight bytes at a time,
// inline, rather than the library's general hash behind a call.
std::size_t TNormalizedValueMemo::Hash(std::u16string_view value) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
  std::size_t left = value.size() * sizeof(char16_t);
  std::uint64_t hash = left * kMultiplier;
  for (; left >= 8; left -= 8, bytes += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  if (left > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, left);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  }
  hash *= 0xBF58476D1CE4E5B9ull;
  return static_cast<std::size_t>(hash ^ (hash >> 32));
}

void TNormalizedValueMemo::Append(std::u16string_view value, std::size_t hash,
                                  std::u16string& out) {
  if (off_) {
    normalizer_->Append(value, out);
    return;
  }
  ++values_;
  const std::uint32_t tag = TagOf(hash);
  if (!slots_.empty()) {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.length == kEmpty) break;
      if (slot.tag == tag && slot.length == value.size() &&
          std::memcmp(store_.data() + slot.begin, value.data(), value.size() * 2) == 0) {
        out.append(store_, slot.begin + slot.length, slot.normalized);
        return;
      }
    }
  }

  if (entries_ >= kMaxEntries || store_.size() + 2 * value.size() + 64 > kMaxStore) {
    normalizer_->Append(value, out);
    return;
  }
  // The normalised form is made in the store and copied out: no working copy per value.
  Slot slot{tag, static_cast<std::uint32_t>(store_.size()),
            static_cast<std::uint32_t>(value.size()), 0};
  store_.append(value);
  const std::size_t start = store_.size();
  normalizer_->Append(value, store_);
  if (store_.size() > kMaxStore) {
    // A value whose form outgrew the room left: given, not kept.
    out.append(store_, start);
    store_.resize(slot.begin);
    return;
  }
  slot.normalized = static_cast<std::uint32_t>(store_.size() - start);
  out.append(store_, start, slot.normalized);
  ++entries_;
  if (entries_ * 2 > slots_.size()) Grow();
  Place(hash, slot);

  // A column of mostly distinct values (streets with numbers, e-mails) would only fill the
  // memo: when fewer than one value in four was met before, it is given up.
  if (entries_ == nextCheck_) {
    nextCheck_ *= 4;
    if (entries_ * 4 > values_ * 3) {
      off_ = true;
      std::u16string().swap(store_);
      std::vector<Slot>().swap(slots_);
    }
  }
}

void TNormalizedValueMemo::Place(std::size_t hash, const Slot& slot) {
  std::size_t i = hash & mask_;
  while (slots_[i].length != kEmpty) i = (i + 1) & mask_;
  slots_[i] = slot;
}

void TNormalizedValueMemo::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  const std::size_t capacity = std::max<std::size_t>(1024, old.size() * 2);
  slots_.assign(capacity, Slot{0, 0, kEmpty, 0});
  mask_ = capacity - 1;
  for (const Slot& slot : old) {
    if (slot.length != kEmpty)
      Place(Hash(std::u16string_view(store_).substr(slot.begin, slot.length)), slot);
  }
}

}  // namespace zd
