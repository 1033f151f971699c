#include "text/TextSniff.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <map>
#include <vector>

namespace zd {

namespace {

constexpr std::size_t kSniffedRecords = 20;

// The number of fields of each of the first `records` records.
std::vector<std::size_t> FieldCounts(std::u16string_view text, char16_t separator, bool quoting,
                                     char16_t quote, std::size_t records) {
  std::vector<std::size_t> counts;
  std::size_t fields = 1;
  bool atFieldStart = true;
  bool closedAtEnd = false;  // a line end that is the last character adds no record
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && counts.size() < records) {
    const char16_t x = text[i];
    if (x == u'\r' || x == u'\n') {
      if (x == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
      counts.push_back(fields);
      fields = 1;
      atFieldStart = true;
      ++i;
      closedAtEnd = i >= n;
      continue;
    }
    if (x == separator) {
      ++fields;
      atFieldStart = true;
      ++i;
      continue;
    }
    if (quoting && x == quote && atFieldStart) {
      // Up to the closing quote nothing counts; a doubled quote is text.
      ++i;
      while (i < n) {
        if (text[i] == quote) {
          if (i + 1 < n && text[i + 1] == quote) {
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      // After the closing quote the field runs on to the next separator or line end.
      ++i;
      atFieldStart = false;
      continue;
    }
    // Dropped control characters leave the field where it was.
    if (x >= u' ') atFieldStart = false;
    ++i;
  }
  if (counts.size() < records && !closedAtEnd) counts.push_back(fields);
  return counts;
}

}  // namespace

char16_t SniffSeparator(std::u16string_view text, char16_t chosen, bool quoting, char16_t quote) {
  text = text.substr(0, kSniffWindow);
  if (FieldCounts(text, chosen, quoting, quote, 1).front() >= 2) return 0;
  auto mostRecords = [&](char16_t separator) {
    std::map<std::size_t, std::size_t> records;
    for (std::size_t count : FieldCounts(text, separator, quoting, quote, kSniffedRecords)) {
      if (count >= 2) ++records[count];
    }
    std::size_t most = 0;
    for (const auto& [count, number] : records) most = std::max(most, number);
    return most;
  };
  // The chosen one takes part too, in its place among the candidates, or before them when
  // it is none of them: a file whose first line is a title keeps the separator its records
  // use.
  std::vector<char16_t> order(std::begin(kSniffedSeparators), std::end(kSniffedSeparators));
  if (std::find(order.begin(), order.end(), chosen) == order.end()) {
    order.insert(order.begin(), chosen);
  }
  char16_t best = 0;
  std::size_t bestRecords = 0;
  for (char16_t candidate : order) {
    if (quoting && candidate == quote) continue;
    const std::size_t most = mostRecords(candidate);
    if (most > bestRecords) {
      best = candidate;
      bestRecords = most;
    }
  }
  if (best == chosen) return 0;
  return best;
}

}  // namespace zd
