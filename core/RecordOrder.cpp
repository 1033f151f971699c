#include "core/RecordOrder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/TextInterner.h"
#include "platform/collation.h"
#include "platform/locale.h"
#include "platform/settings.h"
#include "platform/textfold.h"
#include "platform/threads.h"
#include "platform/utf.h"

namespace zd {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x202F; }

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A number as the user writes it: a sign, digits (grouped by threes with the user's
// grouping separator or a space, or not at all), the user's decimal separator and more
// digits, an exponent. Nothing for any other text.
std::optional<double> ParseNumber(std::u16string_view text, char16_t decimal, char16_t grouping) {
  text = Trimmed(text);
  std::string plain;  // the C form: digits, '.', 'e', '-'
  std::size_t i = 0;
  if (i < text.size() && (text[i] == u'-' || text[i] == 0x2212 || text[i] == u'+')) {
    if (text[i] != u'+') plain += '-';
    ++i;
  }
  std::size_t digits = 0, run = 0;
  bool grouped = false;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsDigit(c)) {
      plain += char(c);
      ++digits;
      ++run;
    } else if ((c == grouping || IsBlank(c)) && i + 1 < text.size() && IsDigit(text[i + 1])) {
      // Groups of three after a first group of one to three digits.
      if (run == 0 || run > 3 || (grouped && run != 3)) return std::nullopt;
      grouped = true;
      run = 0;
    } else {
      break;
    }
  }
  if (digits == 0 || (grouped && run != 3)) return std::nullopt;
  if (i < text.size() && text[i] == decimal) {
    plain += '.';
    ++i;
    std::size_t fraction = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++fraction) plain += char(text[i]);
    if (fraction == 0) return std::nullopt;
  }
  if (i < text.size() && (text[i] == u'E' || text[i] == u'e')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) plain += char(text[i++]);
    std::size_t exponent = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++exponent) plain += char(text[i]);
    if (exponent == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // from_chars reads the C form whatever the process's locale says.
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The order of day, month and year in the user's short date form, and the characters
// between them ("d.M.yyyy": day, month, year).
struct DateForm {
  int order[3] = {0, 1, 2};  // 0 day, 1 month, 2 year, in the order written
};

DateForm DateFormOfSettings() {
  DateForm form;
  int n = 0;
  char16_t last = 0;
  for (char16_t c : platform::CurrentSettings().shortDateFormat) {
    const int part = c == u'd' ? 0 : c == u'M' ? 1 : c == u'y' ? 2 : -1;
    if (part >= 0 && c != last && n < 3) form.order[n++] = part;
    last = c;
  }
  if (n != 3) form = DateForm{};
  return form;
}

std::size_t ReadDigits(std::u16string_view text, std::size_t& i, int& value, std::size_t most) {
  std::size_t count = 0;
  value = 0;
  while (i < text.size() && IsDigit(text[i]) && count < most) {
    value = value * 10 + (text[i++] - u'0');
    ++count;
  }
  return count;
}

// A date with an optional time after it, as seconds from year 0; nothing for any other
// text. The parts go between one non-digit character each (a blank may follow it: "1. 2.
// 2024").
std::optional<double> ParseDate(std::u16string_view text, const DateForm& form) {
  text = Trimmed(text);
  int parts[3] = {};
  std::size_t i = 0;
  for (int n = 0; n < 3; ++n) {
    if (n > 0) {
      if (i >= text.size() || IsDigit(text[i]) || IsBlank(text[i])) return std::nullopt;
      ++i;
      while (i < text.size() && IsBlank(text[i])) ++i;
    }
    int value = 0;
    if (ReadDigits(text, i, value, form.order[n] == 2 ? 4 : 2) == 0) return std::nullopt;
    parts[form.order[n]] = value;
  }
  const int day = parts[0], month = parts[1], year = parts[2];
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  double seconds = 0;
  if (i < text.size()) {
    if (!IsBlank(text[i])) return std::nullopt;
    while (i < text.size() && IsBlank(text[i])) ++i;
    int clock[3] = {};
    for (int n = 0; n < 3 && i < text.size(); ++n) {
      if (n > 0) {
        if (text[i] != u':') return std::nullopt;
        ++i;
      }
      if (ReadDigits(text, i, clock[n], 2) == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    seconds = clock[0] * 3600.0 + clock[1] * 60.0 + clock[2];
  }
  return ((double(year) * 12 + (month - 1)) * 31 + (day - 1)) * 86400.0 + seconds;
}

// Reads the values of one column of the records, one at a time.
class ColumnReader {
 public:
  ColumnReader(const TDupDocument& doc, std::size_t column) : doc_(doc), column_(column) {}
  std::u16string_view operator()(std::uint32_t record) {
    const std::size_t row = doc_.RowOfRecord(record);
    if (column_ == 0 || row >= doc_.Table().RowCount()) return {};
    return doc_.Table().Text(row, column_ - 1, buffer_);
  }

 private:
  const TDupDocument& doc_;
  std::size_t column_;
  std::u16string buffer_;
};

// Keys of one kind for the records, or nothing when a value is not of that kind.
template <class Parse>
bool NumericKeys(const TDupDocument& doc, const std::vector<std::uint32_t>& records,
                 std::size_t column, Parse parse, std::vector<double>* keys,
                 std::vector<bool>* empty) {
  ColumnReader read(doc, column);
  bool any = false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::u16string_view text = read(records[i]);
    if (Trimmed(text).empty()) {
      if (empty) (*empty)[i] = true;
      continue;
    }
    const std::optional<double> value = parse(text);
    if (!value) return false;
    any = true;
    if (keys) (*keys)[i] = *value;
  }
  return any;
}

template <class Less>
void SortByKeys(std::vector<std::uint32_t>& records, const std::vector<bool>& empty, Less less) {
  std::vector<std::uint32_t> places(records.size());
  for (std::uint32_t i = 0; i < places.size(); ++i) places[i] = i;
  const auto filled = std::stable_partition(places.begin(), places.end(),
                                            [&](std::uint32_t i) { return !empty[i]; });
  std::stable_sort(places.begin(), filled, less);
  std::vector<std::uint32_t> sorted(records.size());
  for (std::size_t i = 0; i < places.size(); ++i) sorted[i] = records[places[i]];
  records = std::move(sorted);
}

// Each record's value by number, the values told apart by their stored bytes.
struct TDistinctValues {
  std::vector<std::uint32_t> valueOf;      // for each record
  std::vector<std::uint32_t> firstRecord;  // for each value, a record holding it
};

TDistinctValues NumberDistinctValues(const TDupDocument& doc, std::size_t column,
                                     const std::vector<std::uint32_t>& records) {
  TDistinctValues distinct;
  const std::size_t n = records.size();
  distinct.valueOf.resize(n);
  const TStringTable& table = doc.Table();
  std::vector<std::string_view> bytesOf;
  const auto textOf = [&bytesOf](std::uint32_t id) { return bytesOf[id]; };
  TGrowingByteNumbers numbers(textOf);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t row = doc.RowOfRecord(records[i]);
    const std::string_view bytes =
        row < table.RowCount() ? table.Utf8(row, column - 1) : std::string_view();
    const auto [id, added] = numbers.Find(bytes);
    if (added) {
      distinct.firstRecord.push_back(records[i]);
      bytesOf.push_back(bytes);
    }
    distinct.valueOf[i] = id;
  }
  return distinct;
}

// For each value, its place in the collation order asked for: equal keys share a place,
// and empty values come after every other either way.
std::vector<std::uint32_t> RanksOfValues(const TDupDocument& doc, std::size_t column,
                                         const std::vector<std::uint32_t>& firstRecord,
                                         bool descending) {
  const std::size_t values = firstRecord.size();
  // The keys are the costly part where values are nearly all different (e-mails): the
  // two halves of the values get theirs on two threads, each with its own collator.
  struct Half {
    std::unique_ptr<platform::TCollationKeys> collator;
    std::string keys;
    std::vector<std::size_t> ends;
  };
  Half halves[2];
  for (Half& half : halves) half.collator = std::make_unique<platform::TCollationKeys>();
  const std::size_t middle = values / 2;
  std::vector<std::uint64_t> prefix(values, 0);
  std::vector<bool> emptyValue(values, false);
  platform::RunOnTwoThreads([&](std::size_t h) {
    Half& half = halves[h];
    const std::size_t first = h == 0 ? 0 : middle, last = h == 0 ? middle : values;
    ColumnReader read(doc, column);
    half.ends.reserve(last - first);
    for (std::size_t v = first; v < last; ++v) {
      const std::u16string_view text = read(firstRecord[v]);
      if (text.empty()) emptyValue[v] = true;
      const std::size_t begin = half.keys.size();
      half.collator->AppendSortKey(text, half.keys);
      half.ends.push_back(half.keys.size());
      // The first eight bytes held as one number settle most comparisons.
      std::uint64_t head = 0;
      for (std::size_t b = 0; b < 8; ++b)
        head =
            (head << 8) |
            (begin + b < half.keys.size() ? static_cast<unsigned char>(half.keys[begin + b]) : 0);
      prefix[v] = head;
    }
  });
  std::string keys = std::move(halves[0].keys);
  const std::size_t shift = keys.size();
  keys += halves[1].keys;
  std::vector<std::size_t> ends(values + 1, 0);
  for (std::size_t v = 0; v < middle; ++v) ends[v + 1] = halves[0].ends[v];
  for (std::size_t v = middle; v < values; ++v) ends[v + 1] = shift + halves[1].ends[v - middle];
  auto keyOf = [&](std::uint32_t v) {
    return std::string_view(keys.data() + ends[v], ends[v + 1] - ends[v]);
  };
  // Sorted as (head, value) pairs side by side, so that most comparisons read memory in
  // order; the keys' tails are looked at only when the heads tie, past the head's bytes.
  struct Entry {
    std::uint64_t head;
    std::uint32_t value;
  };
  std::vector<Entry> byKey(values);
  for (std::uint32_t v = 0; v < values; ++v) byKey[v] = {prefix[v], v};
  prefix = {};
  auto tailOf = [&](std::uint32_t v) {
    return keyOf(v).substr(std::min<std::size_t>(8, keyOf(v).size()));
  };
  const auto before = [&](const Entry& a, const Entry& b) {
    if (a.head != b.head) return a.head < b.head;
    return tailOf(a.value) < tailOf(b.value);
  };
  // Each half sorted on a thread of its own, then merged.
  const auto half = byKey.begin() + std::ptrdiff_t(values / 2);
  platform::RunOnTwoThreads([&](std::size_t h) {
    if (h == 0)
      std::sort(byKey.begin(), half, before);
    else
      std::sort(half, byKey.end(), before);
  });
  std::inplace_merge(byKey.begin(), half, byKey.end(), before);
  // Ranks in the order asked for; empty values after every other, both ways.
  std::vector<std::uint32_t> rank(values, 0);
  std::uint32_t ranks = 0;
  for (std::size_t k = 0; k < values; ++k) {
    if (k > 0 && (byKey[k].head != byKey[k - 1].head ||
                  tailOf(byKey[k].value) != tailOf(byKey[k - 1].value)))
      ++ranks;
    rank[byKey[k].value] = ranks;
  }
  const std::uint32_t emptyRank = values == 0 ? 0 : ranks + 1;
  for (std::size_t v = 0; v < values; ++v) {
    if (emptyValue[v])
      rank[v] = emptyRank;
    else if (descending)
      rank[v] = ranks - rank[v];
  }
  return rank;
}

}  // namespace

TColumnKind KindOfColumn(const TDupDocument& doc, const std::vector<std::uint32_t>& records,
                         std::size_t column) {
  const auto& settings = platform::CurrentSettings();
  const char16_t decimal = settings.decimalSeparator, grouping = settings.groupingSeparator;
  if (NumericKeys(
          doc, records, column,
          [&](std::u16string_view text) { return ParseNumber(text, decimal, grouping); }, nullptr,
          nullptr))
    return TColumnKind::Number;
  const DateForm form = DateFormOfSettings();
  if (NumericKeys(
          doc, records, column, [&](std::u16string_view text) { return ParseDate(text, form); },
          nullptr, nullptr))
    return TColumnKind::Date;
  return TColumnKind::Text;
}

void SortRecordsByColumn(const TDupDocument& doc, std::size_t column, bool descending,
                         std::vector<std::uint32_t>& records) {
  if (column == 0) {
    std::sort(records.begin(), records.end());
    if (descending) std::reverse(records.begin(), records.end());
    return;
  }
  const std::size_t n = records.size();
  std::vector<bool> empty(n, false);
  const auto& settings = platform::CurrentSettings();
  const char16_t decimal = settings.decimalSeparator, grouping = settings.groupingSeparator;
  const DateForm form = DateFormOfSettings();
  std::vector<double> numbers(n, 0.0);
  const bool numeric =
      NumericKeys(
          doc, records, column,
          [&](std::u16string_view text) { return ParseNumber(text, decimal, grouping); }, &numbers,
          &empty) ||
      (std::fill(empty.begin(), empty.end(), false),
       NumericKeys(
           doc, records, column, [&](std::u16string_view text) { return ParseDate(text, form); },
           &numbers, &empty));
  if (numeric) {
    SortByKeys(records, empty, [&](std::uint32_t a, std::uint32_t b) {
      return descending ? numbers[b] < numbers[a] : numbers[a] < numbers[b];
    });
    return;
  }

  // Text: a column holds far fewer distinct values than records (surnames, towns), so
  // each distinct value gets one collation key and a rank, and the records are then
  // placed by rank in one stable counting pass. Values whose keys are equal share a rank,
  // so they keep their order as a stable sort would keep it.
  const TDistinctValues distinct = NumberDistinctValues(doc, column, records);
  const std::vector<std::uint32_t> rank =
      RanksOfValues(doc, column, distinct.firstRecord, descending);
  const std::uint32_t most = rank.empty() ? 0 : *std::max_element(rank.begin(), rank.end());
  std::vector<std::size_t> start(std::size_t(most) + 2, 0);
  for (std::size_t i = 0; i < n; ++i) ++start[rank[distinct.valueOf[i]] + 1];
  for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
  std::vector<std::uint32_t> sorted(n);
  for (std::size_t i = 0; i < n; ++i) sorted[start[rank[distinct.valueOf[i]]]++] = records[i];
  records = std::move(sorted);
}

// ---- Finding ----

namespace {

// Letters below this come from a table; a text with anything at or above it is folded by
// the character services.
constexpr char16_t kTableLimit = 0x0180;

struct FoldTable {
  std::array<char16_t, kTableLimit> to{};
  FoldTable() {
    std::u16string bare;
    for (char16_t c = 0; c < kTableLimit; ++c) {
      bare.clear();
      platform::AppendWithoutAccents(std::u16string_view(&c, 1), bare);
      const char32_t base = bare.size() == 1 ? bare[0] : c;
      const char32_t folded = platform::FoldCase(base);
      to[c] = folded < 0x10000 ? char16_t(folded) : char16_t(base);
    }
  }
};

const FoldTable& Table() {
  static const FoldTable table;
  return table;
}

void Fold(std::u16string_view text, std::u16string& out) {
  out.clear();
  const FoldTable& table = Table();
  for (char16_t c : text) {
    if (c >= kTableLimit) {
      // Combining marks, other scripts, surrogates: the slow way, for this text only.
      std::u16string bare;
      platform::AppendWithoutAccents(text, bare);
      out.clear();
      for (std::size_t i = 0; i < bare.size();) {
        std::size_t units = 1;
        const char32_t folded = platform::FoldCase(platform::CodePointAt(bare, i, units));
        if (folded < 0x10000) {
          out += char16_t(folded);
        } else {
          out += char16_t(0xD800 + ((folded - 0x10000) >> 10));
          out += char16_t(0xDC00 + ((folded - 0x10000) & 0x3FF));
        }
        i += units;
      }
      return;
    }
    out += table.to[c];
  }
}

}  // namespace

TTextFinder::TTextFinder(std::u16string_view text) {
  Fold(text, needle_);
  if (std::all_of(needle_.begin(), needle_.end(), [](char16_t c) { return c < 0x80; }))
    asciiNeedle_.assign(needle_.begin(), needle_.end());
}

bool TTextFinder::Matches(std::u16string_view cell) {
  if (needle_.empty() || cell.size() < needle_.size()) return false;
  Fold(cell, folded_);
  return folded_.find(needle_) != std::u16string::npos;
}

bool TTextFinder::MatchesUtf8(std::string_view bytes, std::u16string& buffer) {
  // A value has at least as many UTF-8 bytes as UTF-16 units.
  if (needle_.empty() || bytes.size() < needle_.size()) return false;
  const bool ascii =
      std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; });
  if (!ascii) {
    buffer.clear();
    platform::AppendFromUtf8Lossless(bytes, buffer);
    return Matches(buffer);
  }
  // Plain ASCII folds to plain ASCII, so it cannot hold a needle that is not.
  if (asciiNeedle_.empty()) return false;
  const FoldTable& table = Table();
  foldedAscii_.resize(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    foldedAscii_[i] = static_cast<char>(table.to[static_cast<unsigned char>(bytes[i])]);
  return foldedAscii_.find(asciiNeedle_) != std::string::npos;
}

std::optional<std::size_t> FindInRecords(const TDupDocument& doc,
                                         const std::vector<std::uint32_t>& records,
                                         std::size_t start, bool backward, TTextFinder& finder) {
  const std::size_t n = records.size();
  if (n == 0 || finder.Empty()) return std::nullopt;
  const std::size_t columns = doc.Columns().size();
  const TStringTable& table = doc.Table();
  std::u16string buffer;
  start = std::min(start, n - 1);
  for (std::size_t step = 0; step < n; ++step) {
    const std::size_t at = backward ? (start + n - step) % n : (start + step) % n;
    const std::size_t row = doc.RowOfRecord(records[at]);
    if (row >= table.RowCount()) continue;
    const std::size_t stored = std::min(table.StoredLength(row), columns - 1);
    for (std::size_t col = 0; col < stored; ++col)
      if (finder.MatchesUtf8(table.Utf8(row, col), buffer)) return at;
  }
  return std::nullopt;
}

}  // namespace zd
