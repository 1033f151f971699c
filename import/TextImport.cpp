// The delimited text parser: a .csv file into a string table, or a .txt file with one
// value per line.
//
// A record ends at CR LF, a lone CR or a lone LF. A field whose first character is the
// quote character is quoted: up to its closing quote everything is text (separators and
// line breaks included), a doubled quote stands for one, and whatever follows the closing
// quote up to the end of the field is dropped; a quoted field never closed runs to the end
// of the file. Outside quoted fields a quote character is an ordinary character and the
// other control characters are dropped.
//
// The text is read whole and handed to the table, and every value is written back into
// that same buffer as it is found: a value is never longer than the characters it came
// from (separators, dropped control characters and quotes only go away), so the write
// cursor never overtakes the read cursor, and the table refers to the values where they
// lie. Opening a million records thus costs no allocation per value.

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "import/FileUtilsEx.h"
#include "import/ScriptUtils_IO.h"
#include "import/TextParser.h"
#include "import/TextSniff.h"
#include "import/TextTable.h"
#include "platform/threads.h"
#include "platform/utf.h"

namespace zd {

namespace {

constexpr char16_t kLF = u'\n';
constexpr char16_t kCR = u'\r';
constexpr char16_t kDefaultSeparator = u';';
// Texts from this many characters on are parsed in two parts on two threads.
constexpr std::size_t kTwoThreadSize = std::size_t{1} << 20;

bool IsUtf8Name(std::u16string_view name) {
  constexpr std::u16string_view kUtf8 = u"utf-8";
  if (name.size() != kUtf8.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
    if (c != kUtf8[i]) return false;
  }
  return true;
}

// Spaces and control characters around the quote text are typing slips, not quotes.
std::u16string_view TrimControls(std::u16string_view s) {
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  return s;
}

#ifdef __SSE2__
// Bit 2k of the mask is set where character k of the block equals any of the keys.
inline int SpecialMask(__m128i block, __m128i a, __m128i b, bool controls) {
  __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(block, a), _mm_cmpeq_epi16(block, b));
  if (controls) {
    hit = _mm_or_si128(
        hit, _mm_cmpeq_epi16(_mm_subs_epu16(block, _mm_set1_epi16(0x1F)), _mm_setzero_si128()));
  }
  return _mm_movemask_epi8(hit);
}
#endif

class TextParser {
 public:
  TextParser(TArrayOfArrayOfString& table, char16_t* text, std::size_t size)
      : table_(table), text_(text), size_(size) {}

  void ParseDelimited(char16_t separator, bool quoting, char16_t quote);
  void ParseLines();
  // The largest value count of a record (delimited mode).
  std::size_t Widest() const { return widest_; }

 private:
  // The pending field is text_[fieldStart_, write_): what has been kept of the field so
  // far, already moved to its final place and already unquoted.
  void AddField() {
    table_.AppendRef(row_, text_ + fieldStart_, write_ - fieldStart_);
    ++column_;
    fieldStart_ = write_;
  }

  // `last` is the position of the last character of the line end that closes the record
  // (size_ when the text ends).
  void EndRecord(std::size_t last) {
    AddField();
    widest_ = std::max(widest_, column_);
    column_ = 0;
    NextRow(last);
  }

  void EndLine(std::size_t last) {
    table_.AppendRef(row_, text_ + fieldStart_, write_ - fieldStart_);
    fieldStart_ = write_;
    NextRow(last);
  }

  // A line end that is the last character of the text opens no further row.
  void NextRow(std::size_t last) {
    if (last + 1 < size_) {
      ++row_;
      table_.AppendRow();
    } else {
      closed_ = true;
    }
  }

  // The position of the last character of the line end that starts at i (a CR followed
  // by an LF is one line end).
  std::size_t LineEndAt(std::size_t i) const {
    return text_[i] == kCR && i + 1 < size_ && text_[i + 1] == kLF ? i + 1 : i;
  }

  // Copies the quoted field's text from i (just after its opening quote) to the write
  // cursor, a doubled quote as one. Returns the position of the closing quote, or size_
  // when the field is never closed: it then runs to the end of the text.
  std::size_t CopyQuoted(std::size_t i, std::size_t& write, char16_t quote);

  TArrayOfArrayOfString& table_;
  char16_t* const text_;
  const std::size_t size_;
  std::size_t write_ = 0;
  std::size_t fieldStart_ = 0;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  std::size_t widest_ = 0;
  bool closed_ = false;  // the last record was closed by a line end at the very end
};

std::size_t TextParser::CopyQuoted(std::size_t i, std::size_t& write, char16_t quote) {
  char16_t* const text = text_;
#ifdef __SSE2__
  const __m128i quotes = _mm_set1_epi16(static_cast<short>(quote));
#endif
  while (i < size_) {
#ifdef __SSE2__
    // Inside quotes only the quote character means anything, so an unclosed quote costs
    // no more than any other text: eight characters at a time up to the next quote.
    while (i + 8 <= size_) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const int mask = SpecialMask(block, quotes, quotes, false);
      if (mask != 0) {
        const int plain = __builtin_ctz(static_cast<unsigned>(mask)) / 2;
        for (int k = 0; k < plain; ++k) text[write + k] = text[i + k];
        write += plain;
        i += plain;
        break;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(text + write), block);
      write += 8;
      i += 8;
    }
    if (i >= size_) break;
#endif
    const char16_t x = text[i];
    if (x != quote) {
      text[write++] = x;
      ++i;
      continue;
    }
    if (i + 1 < size_ && text[i + 1] == quote) {
      text[write++] = quote;
      i += 2;
      continue;
    }
    return i;
  }
  return size_;
}

void TextParser::ParseDelimited(char16_t separator, bool quoting, char16_t quote) {
  // Characters that are simply kept, for the one test that most characters need.
  std::array<bool, 128> plainAscii{};
  for (char16_t c = u' '; c < 128; ++c) {
    plainAscii[c] = c != separator && !(quoting && c == quote);
  }
  const char16_t wideQuote = quoting ? quote : 0;
  // The write cursor lives in a register through the loop; the members see it whenever a
  // field or record ends.
  char16_t* const text = text_;
  std::size_t write = 0;
#ifdef __SSE2__
  const __m128i separators = _mm_set1_epi16(static_cast<short>(separator));
  const __m128i quotes = _mm_set1_epi16(static_cast<short>(quoting ? quote : separator));
#endif
  for (std::size_t i = 0; i < size_; ++i) {
#ifdef __SSE2__
    // Eight plain characters at a time while they last. The block is loaded before it is
    // stored, and the write cursor is at or behind the read cursor, so the store only
    // covers characters already read.
    while (i + 8 <= size_) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const int mask = SpecialMask(block, separators, quotes, true);
      if (mask != 0) {
        // Copy the plain characters before the first special one; the loop body below
        // takes that one.
        const int plain = __builtin_ctz(static_cast<unsigned>(mask)) / 2;
        for (int k = 0; k < plain; ++k) text[write + k] = text[i + k];
        write += plain;
        i += plain;
        break;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(text + write), block);
      write += 8;
      i += 8;
    }
    if (i >= size_) break;
#endif
    const char16_t x = text[i];
    if (x < 128 ? plainAscii[x] : (x != separator && x != wideQuote)) {
      text[write++] = x;
      continue;
    }
    if (x == kLF || x == kCR) {
      i = LineEndAt(i);
      write_ = write;
      EndRecord(i);
      write = write_;
    } else if (x == separator) {
      write_ = write;
      AddField();
      write = write_;
    } else if (quoting && x == quote) {
      if (write != fieldStart_) {
        // A quote inside an unquoted field is an ordinary character.
        text[write++] = x;
        continue;
      }
      i = CopyQuoted(i + 1, write, quote);
      // What follows the closing quote up to the end of the field is dropped.
      while (i + 1 < size_ && text[i + 1] != separator && text[i + 1] != kCR &&
             text[i + 1] != kLF) {
        ++i;
      }
    }
    // Any other control character is dropped.
  }
  write_ = write;
  if (!closed_) EndRecord(size_);
}

void TextParser::ParseLines() {
  char16_t* const text = text_;
  std::size_t write = 0;
  for (std::size_t i = 0; i < size_; ++i) {
    const char16_t x = text[i];
    if (x >= u' ') {
      text[write++] = x;
    } else if (x == kCR || x == kLF) {
      i = LineEndAt(i);
      write_ = write;
      EndLine(i);
      write = write_;
    }
  }
  write_ = write;
  if (!closed_) EndLine(size_);
}

// Room for the rows and values of the text, guessed from its start, so that the table
// takes its storage in one piece instead of doubling it (which holds the old and the new
// storage at once). A guess rather than a count: counting would read the whole text once
// more, and capacity that is reserved but never touched costs no memory.
void ReserveFor(TArrayOfArrayOfString& table, std::u16string_view text, char16_t separator,
                bool lineMode) {
  constexpr std::size_t kSample = std::size_t{1} << 18;
  const std::u16string_view sample = text.substr(0, kSample);
  std::size_t breaks = 0;
  std::size_t separators = 0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const char16_t c = sample[i];
    breaks += (c == kLF && (i == 0 || sample[i - 1] != kCR)) + (c == kCR);
    separators += c == separator;
  }
  const double scale = 1.1 * static_cast<double>(text.size()) / static_cast<double>(sample.size());
  const auto rows = static_cast<std::size_t>(static_cast<double>(breaks) * scale) + 16;
  const auto values =
      static_cast<std::size_t>(static_cast<double>(breaks + (lineMode ? 0 : separators)) * scale) +
      16;
  table.Reserve(std::min(rows, text.size() + 1), std::min(values, text.size() + 1));
}

// The first position in [i, end) that holds one of the keys, or `end`.
std::size_t FindAny(const char16_t* text, std::size_t i, std::size_t end, char16_t a, char16_t b,
                    char16_t c) {
#ifdef __SSE2__
  const __m128i ka = _mm_set1_epi16(static_cast<short>(a));
  const __m128i kb = _mm_set1_epi16(static_cast<short>(b));
  const __m128i kc = _mm_set1_epi16(static_cast<short>(c));
  for (; i + 8 <= end; i += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(block, ka), _mm_cmpeq_epi16(block, kb)),
                     _mm_cmpeq_epi16(block, kc));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
  }
#endif
  for (; i < end; ++i) {
    if (text[i] == a || text[i] == b || text[i] == c) return i;
  }
  return end;
}

// Whether a quote at q opens a quoted field: nothing but dropped control characters lies
// between it and the start of its field.
bool AtFieldStart(const char16_t* text, std::size_t q, char16_t separator) {
  for (std::size_t j = q; j > 0; --j) {
    const char16_t c = text[j - 1];
    if (c == separator || c == kCR || c == kLF) return true;
    if (c >= u' ') return false;
  }
  return true;
}

}  // namespace

// Only quote characters need a look before the target, and the search for them goes eight
// characters at a time, so this costs a small part of parsing the text up to there.
std::size_t RecordStartFrom(const char16_t* text, std::size_t size, std::size_t target,
                            const TTextParseOptions& options) {
  const char16_t separator = options.Separator;
  const char16_t quote = options.Quote;
  // The parser takes a separator before a quote, so a quote that is also the separator
  // never quotes anything.
  const bool quoting = options.Quoting && !options.LineMode && quote != separator;
  const char16_t q = quoting ? quote : kCR;
  if (target == 0) return 0;
  // A line end that ends just before the target starts a record at the target.
  const std::size_t from = target - 1;
  std::size_t i = 0;
  for (;;) {
    std::size_t next = 0;
    if (i < from) {
      next = quoting ? FindAny(text, i, from, q, q, q) : from;
      if (next == from) {
        i = from;
        continue;
      }
    } else {
      next = FindAny(text, i, size, kCR, kLF, q);
      if (next == size) return size;
      if (text[next] == kCR || text[next] == kLF) {
        const bool pair = text[next] == kCR && next + 1 < size && text[next + 1] == kLF;
        return next + (pair ? 2 : 1);
      }
    }
    // A quote outside quoted fields.
    if (!AtFieldStart(text, next, separator)) {
      i = next + 1;
      continue;
    }
    std::size_t close = next + 1;
    for (;;) {
      close = FindAny(text, close, size, quote, quote, quote);
      if (close + 1 < size && text[close + 1] == quote) {
        close += 2;  // a doubled quote
        continue;
      }
      break;
    }
    if (close >= size) return size;  // never closed: the field runs to the end
    // The rest of the field after the closing quote is dropped unseen.
    i = FindAny(text, close + 1, size, separator, kCR, kLF);
  }
}

void ParseText(TArrayOfArrayOfString& table, char16_t* text, std::size_t size,
               const TTextParseOptions& options, std::size_t splitAt) {
  const std::u16string_view whole(text, size);
  ReserveFor(table, whole, options.Separator, options.LineMode);
  table.AppendRow();
  std::size_t split = splitAt >= size ? size : RecordStartFrom(text, size, splitAt, options);
  if (split == 0) split = size;
  auto parse = [&options](TextParser& parser) {
    if (options.LineMode) {
      parser.ParseLines();
    } else {
      parser.ParseDelimited(options.Separator, options.Quoting, options.Quote);
    }
  };

  TextParser first(table, text, split);
  std::size_t widest = 0;
  if (split < size) {
    // The records from the split on go into a table of their own on a second thread;
    // each part is parsed as if it were the whole text, which is exact because the split
    // lies where a record starts.
    TArrayOfArrayOfString rest;
    ReserveFor(rest, whole.substr(split), options.Separator, options.LineMode);
    rest.AppendRow();
    TextParser second(rest, text + split, size - split);
    std::exception_ptr failure;
    std::thread worker;
    try {
      worker = std::thread([&] {
        try {
          parse(second);
        } catch (...) {
          failure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread to be had: this one parses both parts.
    }
    try {
      parse(first);
    } catch (...) {
      if (worker.joinable()) worker.join();
      throw;
    }
    if (worker.joinable()) {
      worker.join();
    } else {
      parse(second);
    }
    if (failure) std::rethrow_exception(failure);
    table.AppendRows(std::move(rest));
    widest = std::max(first.Widest(), second.Widest());
  } else {
    parse(first);
    widest = first.Widest();
  }
  if (options.LineMode) return;
  for (std::size_t r = 0; r < table.RowCount(); ++r) {
    if (table.RowLength(r) < widest) table.SetRowLength(r, widest);
  }
}

std::u16string_view SeparatorTextOf(std::u16string_view separatorText) {
  return separatorText == kTabSeparatorName ? std::u16string_view(u"\t") : separatorText;
}

bool ImportTextTable(const std::u16string& fileName, TArrayOfArrayOfString& table,
                     std::u16string& errorText, bool lineMode, std::u16string_view quoteText,
                     std::u16string_view separatorText, std::u16string_view codePageName,
                     bool sniffSeparator, TTextImportInfo& info) {
  errorText.clear();
  table.Clear();
  info = TTextImportInfo();

  separatorText = SeparatorTextOf(separatorText);
  char16_t separator = separatorText.empty() ? kDefaultSeparator : separatorText[0];
  const std::u16string_view quoteChars = TrimControls(quoteText);
  const bool quoting = !quoteChars.empty();
  const char16_t quote = quoting ? quoteChars[0] : 0;

  std::u16string text;
  if (const platform::TResult read =
          ReadTextTableFile(fileName, IsUtf8Name(codePageName), text, info.Encoding);
      !read) {
    errorText = read.failure().Text();
    return false;
  }
  if (text.empty()) {
    errorText = u"Soubor je prázdný.";
    return false;
  }
  if (sniffSeparator) {
    info.SniffedSeparator = SniffSeparator(text, separator, quoting, quote);
    if (info.SniffedSeparator != 0) separator = info.SniffedSeparator;
  }
  if (lineMode && !separatorText.empty()) {
    const std::u16string_view first(text.data(),
                                    std::min(text.find_first_of(u"\r\n"), text.size()));
    info.FirstLineHoldsSeparator = first.find(separatorText) != std::u16string_view::npos;
  }

  try {
    const std::size_t size = text.size();
    char16_t* buffer = table.AdoptBuffer(std::move(text));
    const TTextParseOptions options{lineMode, separator, quoting, quote};
    // Two threads pay only once the text is large enough to outweigh starting one.
    const bool twoThreads = platform::WorkerThreads() >= 2 && size >= kTwoThreadSize;
    ParseText(table, buffer, size, options, twoThreads ? size / 2 : size);
    return true;
  } catch (const std::bad_alloc&) {
    errorText = u"Nedostatek paměti.";
  } catch (const std::exception& e) {
    errorText = platform::FromUtf8(e.what());
  }
  return false;
}

bool ImportTextTable(const std::u16string& fileName, TArrayOfArrayOfString& table,
                     std::u16string& errorText, bool lineMode, std::u16string_view quoteText,
                     std::u16string_view separatorText, std::u16string_view codePageName) {
  TTextImportInfo info;
  return ImportTextTable(fileName, table, errorText, lineMode, quoteText, separatorText,
                         codePageName, false, info);
}

}  // namespace zd
