#include "core/KeyNormalizer.h"

#include <algorithm>

#include "platform/locale.h"
#include "platform/textfold.h"

namespace zd {

namespace {

// The code point at `i` and the number of units it takes; an unpaired surrogate stands
// for itself.
char32_t CodePointAt(std::u16string_view text, std::size_t i, std::size_t& units) {
  const char16_t c = text[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
      text[i + 1] <= 0xDFFF) {
    units = 2;
    return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  units = 1;
  return c;
}

}  // namespace

void TKeyNormalizer::Append(std::u16string_view value, std::u16string& out) {
  std::u16string_view text = value;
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

  if (!options_.AnyWordOrder) {
    if (!options_.IgnoreSpacing) {
      out.append(text);
      return;
    }
    for (std::size_t i = 0, units = 0; i < text.size(); i += units) {
      if (!platform::IsSpacingOrPunctuation(CodePointAt(text, i, units))) {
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
    const char32_t c = CodePointAt(text, i, units);
    if (platform::IsWordSeparator(c)) {
      inWord = false;
      continue;
    }
    // With ignore spacing, control and format characters go from inside words too.
    if (options_.IgnoreSpacing && platform::IsSpacingOrPunctuation(c)) continue;
    if (!inWord) {
      words_.push_back(Word{out.size(), out.size()});
      inWord = true;
    }
    out.append(text.substr(i, units));
    words_.back().end = out.size();
  }
  if (words_.size() < 2) return;  // one word is in order, and already in place

  const std::u16string_view written = out;
  auto wordText = [&written](const Word& w) { return written.substr(w.begin, w.end - w.begin); };
  std::sort(words_.begin(), words_.end(), [&](const Word& a, const Word& b) {
    const std::u16string_view x = wordText(a), y = wordText(b);
    const int order = platform::CompareText(x, y);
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

}  // namespace zd
