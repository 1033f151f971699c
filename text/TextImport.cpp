// The delimited text parser: a .csv file into a string table, or a .txt file with one
// value per line.
//
// A record ends at CR LF, a lone CR or a lone LF. A field whose first character is the
// quote character is quoted: up to its closing quote everything is text (separators and
// line breaks included) and a doubled quote stands for one; whatever follows the closing
// quote up to the end of the field belongs to the value too, a quote there being an
// ordinary character, so that no byte of a field is lost. A quoted field never closed runs
// to the end of the file. Outside quoted fields a quote character is an ordinary character
// and the other control characters are dropped, and counted, so that the user hears of
// them.
//
// The text is read whole and handed to the table, and every value is written back into
// that same buffer as it is found: a value is never longer than the characters it came
// from (separators, dropped control characters and quotes only go away), so the write
// cursor never overtakes the read cursor, and the table refers to the values where they
// lie. Opening a million records thus costs no allocation per value.

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/FileUtilsEx.h"
#include "platform/ImportFailure.h"
#include "platform/failure.h"
#include "platform/threads.h"
#include "platform/utf.h"
#include "text/TextImport.h"
#include "text/TextParser.h"
#include "text/TextSniff.h"
#include "text/TextTable.h"

namespace zd {

namespace {

constexpr char kLF = '\n';
constexpr char kCR = '\r';
constexpr char16_t kDefaultSeparator = u';';
// Texts from this many bytes on are parsed in two parts on two threads.
constexpr std::size_t kTwoThreadSize = std::size_t{1} << 20;

// A character the parser looks for (the separator or the quote), as its bytes. UTF-8
// never starts a character inside another one, so a match at a position is a character
// there, and no other byte of the text equals its first byte except at such a start.
struct TMark {
  explicit TMark(char16_t c) {
    const char16_t unit[1] = {c};
    size = platform::ToUtf8Lossless(std::u16string_view(unit, 1), bytes);
  }
  char Lead() const { return bytes[0]; }
  bool At(const char* text, std::size_t i, std::size_t n) const {
    if (size == 1) return i < n && text[i] == bytes[0];
    return i + size <= n && std::memcmp(text + i, bytes, size) == 0;
  }
  // Whether the mark ends just before position j.
  bool EndsAt(const char* text, std::size_t j) const {
    return j >= size && std::memcmp(text + j - size, bytes, size) == 0;
  }
  char bytes[4] = {};
  std::size_t size = 0;
};

// Where parsing stands. The pending field is [fieldStart, write) of the text: what has
// been kept of it so far, already moved to its final place and already unquoted. The
// write position never passes the read position: a value is never longer than the bytes
// it came from.
struct TParseState {
  std::size_t read = 0;
  std::size_t write = 0;
  std::size_t fieldStart = 0;
  std::size_t row = 0;
  std::size_t column = 0;
  std::size_t widest = 0;  // the largest value count of a record (delimited mode)
  bool closed = false;     // the last record was closed by a line end at the very end
};

// Copies bytes from st.read to st.write up to the first that equals `a` or `b` or, with
// `controls`, is a control byte, or up to `end`; that byte is not taken.
inline void SkipPlain(char* const text, std::size_t end, TParseState& st, char a, char b,
                      bool controls) {
  std::size_t read = st.read;
  std::size_t write = st.write;
#ifdef __SSE2__
  // Sixteen plain bytes at a time while they last. The block is loaded before it is
  // stored, and the write position is at or behind the read position, so the store only
  // covers bytes already read.
  const __m128i ka = _mm_set1_epi8(a);
  const __m128i kb = _mm_set1_epi8(b);
  const __m128i below = _mm_set1_epi8(0x1F);
  while (read + 16 <= end) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + read));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(block, ka), _mm_cmpeq_epi8(block, kb));
    if (controls) {
      hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_subs_epu8(block, below), _mm_setzero_si128()));
    }
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) {
      const int plain = __builtin_ctz(static_cast<unsigned>(mask));
      for (int k = 0; k < plain; ++k) text[write + k] = text[read + k];
      st.read = read + plain;
      st.write = write + plain;
      return;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(text + write), block);
    write += 16;
    read += 16;
  }
#endif
  for (; read < end; ++read) {
    const char x = text[read];
    if (x == a || x == b || (controls && static_cast<unsigned char>(x) < 0x20)) break;
    text[write++] = x;
  }
  st.read = read;
  st.write = write;
}

class TextParser {
 public:
  // Parses [0, size) of `text`, which lies at `base` in the table's text.
  TextParser(TStringTable& table, char* text, std::size_t size, std::size_t base)
      : table_(table), text_(text), size_(size), base_(base) {}

  void ParseDelimited(const TMark& separator, bool quoting, const TMark& quote);
  void ParseLines();
  std::size_t Widest() const { return widest_; }
  // Where the values end: the text from there on is no value's.
  std::size_t Written() const { return written_; }
  // Control characters outside quoted fields that were left out (line ends are not).
  std::size_t Dropped() const { return dropped_; }

 private:
  void AddField(TParseState& st) {
    table_.AppendRef(st.row, base_ + st.fieldStart, base_ + st.write);
    ++st.column;
    st.fieldStart = st.write;
  }

  // `last` is the position of the last byte of the line end that closes the record
  // (size_ when the text ends).
  void EndRecord(TParseState& st, std::size_t last) {
    AddField(st);
    st.widest = std::max(st.widest, st.column);
    st.column = 0;
    NextRow(st, last);
  }

  // A line end that is the last byte of the text opens no further row.
  void NextRow(TParseState& st, std::size_t last) {
    if (last + 1 < size_) {
      ++st.row;
      table_.AppendRow();
    } else {
      st.closed = true;
    }
  }

  // The position of the last byte of the line end that starts at i (a CR followed by an
  // LF is one line end).
  std::size_t LineEndAt(std::size_t i) const {
    return text_[i] == kCR && i + 1 < size_ && text_[i + 1] == kLF ? i + 1 : i;
  }

  // Copies the quoted field's text from st.read (just after its opening quote) to the
  // write position, a doubled quote as one. Leaves st.read at the closing quote, or at
  // size_ when the field is never closed: it then runs to the end of the text.
  void CopyQuoted(TParseState& st, const TMark& quote);
  // Copies what follows a closing quote up to the separator or line end that ends the
  // field (not taken); quotes there are ordinary characters.
  void CopyTail(TParseState& st, const TMark& separator);

  TStringTable& table_;
  char* const text_;
  const std::size_t size_;
  const std::size_t base_;
  std::size_t widest_ = 0;
  std::size_t written_ = 0;
  std::size_t dropped_ = 0;
};

void TextParser::CopyQuoted(TParseState& st, const TMark& quote) {
  for (;;) {
    // Inside quotes only the quote means anything, so an unclosed quote costs no more
    // than any other text.
    SkipPlain(text_, size_, st, quote.Lead(), quote.Lead(), false);
    if (st.read >= size_) return;
    if (!quote.At(text_, st.read, size_)) {
      text_[st.write++] = text_[st.read++];
      continue;
    }
    if (!quote.At(text_, st.read + quote.size, size_)) return;
    std::memmove(text_ + st.write, quote.bytes, quote.size);
    st.write += quote.size;
    st.read += 2 * quote.size;
  }
}

void TextParser::CopyTail(TParseState& st, const TMark& separator) {
  for (;;) {
    SkipPlain(text_, size_, st, separator.Lead(), separator.Lead(), true);
    if (st.read >= size_) return;
    const char x = text_[st.read];
    if (x == kCR || x == kLF || separator.At(text_, st.read, size_)) return;
    if (static_cast<unsigned char>(x) < 0x20) {
      ++st.read;
      ++dropped_;
    } else {
      text_[st.write++] = text_[st.read++];
    }
  }
}

void TextParser::ParseDelimited(const TMark& separator, bool quoting, const TMark& quote) {
  char* const text = text_;
  const char quoteLead = quoting ? quote.Lead() : separator.Lead();
  TParseState st;
  for (;;) {
    SkipPlain(text, size_, st, separator.Lead(), quoteLead, true);
    if (st.read >= size_) break;
    const char x = text[st.read];
    if (x == kLF || x == kCR) {
      const std::size_t last = LineEndAt(st.read);
      EndRecord(st, last);
      st.read = last + 1;
    } else if (separator.At(text, st.read, size_)) {
      AddField(st);
      st.read += separator.size;
    } else if (quoting && quote.At(text, st.read, size_)) {
      if (st.write != st.fieldStart) {
        // A quote inside an unquoted field is an ordinary character.
        for (std::size_t k = 0; k < quote.size; ++k) text[st.write++] = text[st.read++];
        continue;
      }
      st.read += quote.size;
      CopyQuoted(st, quote);
      if (st.read >= size_) break;
      st.read += quote.size;
      CopyTail(st, separator);
    } else if (static_cast<unsigned char>(x) < 0x20) {
      ++st.read;  // any other control character is dropped
      ++dropped_;
    } else {
      // The first byte of a character that only begins like the separator or the quote.
      text[st.write++] = text[st.read++];
    }
  }
  if (!st.closed) EndRecord(st, size_);
  widest_ = st.widest;
  written_ = st.write;
}

void TextParser::ParseLines() {
  char* const text = text_;
  TParseState st;
  for (;;) {
    SkipPlain(text, size_, st, kCR, kLF, true);
    if (st.read >= size_) break;
    const char x = text[st.read];
    if (x == kCR || x == kLF) {
      const std::size_t last = LineEndAt(st.read);
      table_.AppendRef(st.row, base_ + st.fieldStart, base_ + st.write);
      st.fieldStart = st.write;
      NextRow(st, last);
      st.read = last + 1;
    } else {
      ++st.read;  // other control characters are dropped
      ++dropped_;
    }
  }
  if (!st.closed) table_.AppendRef(st.row, base_ + st.fieldStart, base_ + st.write);
  written_ = st.write;
}

// Room for the rows and values of the text, guessed from its start, so that the table
// takes its storage in one piece instead of doubling it (which holds the old and the new
// storage at once). A guess rather than a count: counting would read the whole text once
// more, and capacity that is reserved but never touched costs no memory.
void ReserveFor(TStringTable& table, std::string_view text, char separator, bool lineMode) {
  constexpr std::size_t kSample = std::size_t{1} << 18;
  const std::string_view sample = text.substr(0, kSample);
  if (sample.empty()) return;
  std::size_t breaks = 0;
  std::size_t separators = 0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const char c = sample[i];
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

// The first position in [i, end) that holds one of the bytes, or `end`.
std::size_t FindAny(const char* text, std::size_t i, std::size_t end, char a, char b, char c) {
#ifdef __SSE2__
  const __m128i ka = _mm_set1_epi8(a);
  const __m128i kb = _mm_set1_epi8(b);
  const __m128i kc = _mm_set1_epi8(c);
  for (; i + 16 <= end; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, ka), _mm_cmpeq_epi8(block, kb)),
                     _mm_cmpeq_epi8(block, kc));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return i + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; i < end; ++i) {
    if (text[i] == a || text[i] == b || text[i] == c) return i;
  }
  return end;
}

// Whether a quote at q opens a quoted field: nothing but dropped control characters lies
// between it and the start of its field.
bool AtFieldStart(const char* text, std::size_t q, const TMark& separator) {
  for (std::size_t j = q; j > 0; --j) {
    if (separator.EndsAt(text, j)) return true;
    const char c = text[j - 1];
    if (c == kCR || c == kLF) return true;
    if (static_cast<unsigned char>(c) >= 0x20) return false;
  }
  return true;
}

// The first `units` characters of the text (or all of it), for a look at its start.
std::u16string DecodedStart(std::string_view text, std::size_t units) {
  // No character takes more than three bytes per UTF-16 unit; the cut goes back to the
  // start of a character.
  std::size_t cut = std::min(text.size(), 3 * units);
  while (cut < text.size() && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  std::u16string start;
  platform::AppendFromUtf8Lossless(text.substr(0, cut), start);
  if (start.size() > units) start.resize(units);
  return start;
}

// Whether the line end just before `at` is a bare LF.
bool EndsWithBareLf(std::string_view text, std::size_t at) {
  return at > 0 && at <= text.size() && text[at - 1] == kLF && (at < 2 || text[at - 2] != kCR);
}

}  // namespace

// Only quotes need a look before the target, and the search for them goes sixteen bytes
// at a time, so this costs a small part of parsing the text up to there.
std::size_t RecordStartFrom(const char* text, std::size_t size, std::size_t target,
                            const TTextParseOptions& options) {
  const TMark separator(options.Separator);
  const TMark quote(options.Quote);
  // The parser takes a separator before a quote, so a quote that is also the separator
  // never quotes anything.
  const bool quoting = options.Quoting && !options.LineMode && options.Quote != options.Separator;
  const char q = quoting ? quote.Lead() : kCR;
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
    // A quote outside quoted fields (or a character that only begins like one).
    if (!quote.At(text, next, size) || !AtFieldStart(text, next, separator)) {
      i = next + 1;
      continue;
    }
    std::size_t close = next + quote.size;
    for (;;) {
      close = FindAny(text, close, size, q, q, q);
      if (close >= size) break;
      if (!quote.At(text, close, size)) {
        ++close;
      } else if (quote.At(text, close + quote.size, size)) {
        close += 2 * quote.size;  // a doubled quote
      } else {
        break;
      }
    }
    if (close >= size) return size;  // never closed: the field runs to the end
    // The rest of the field after the closing quote holds no quoted text.
    i = close + quote.size;
    for (;;) {
      i = FindAny(text, i, size, separator.Lead(), kCR, kLF);
      if (i >= size || text[i] == kCR || text[i] == kLF || separator.At(text, i, size)) break;
      ++i;
    }
  }
}

std::size_t ParseText(TStringTable& table, char* text, std::size_t begin, std::size_t end,
                      const TTextParseOptions& options, std::size_t splitAt) {
  char* const part = text + begin;
  const std::size_t size = end - begin;
  const std::string_view whole(part, size);
  const TMark separator(options.Separator);
  const TMark quote(options.Quote);
  ReserveFor(table, whole, separator.Lead(), options.LineMode);
  table.AppendRow();
  std::size_t split = splitAt >= size ? size : RecordStartFrom(part, size, splitAt, options);
  if (split == 0) split = size;
  auto parse = [&](TextParser& parser) {
    if (options.LineMode) {
      parser.ParseLines();
    } else {
      parser.ParseDelimited(separator, options.Quoting, quote);
    }
  };

  TextParser first(table, part, split, begin);
  std::size_t widest = 0;
  std::size_t dropped = 0;
  std::size_t textUsed = end;
  if (split < size) {
    // The records from the split on go into a table of their own on a second thread;
    // each part is parsed as if it were the whole text, which is exact because the split
    // lies where a record starts. That table has no text of its own: its values lie in
    // this one's.
    TStringTable rest;
    ReserveFor(rest, whole.substr(split), separator.Lead(), options.LineMode);
    rest.AppendRow();
    TextParser second(rest, part + split, size - split, begin + split);
    platform::RunOnTwoThreads([&](std::size_t half) { parse(half == 0 ? first : second); });
    table.AppendRows(std::move(rest));
    widest = std::max(first.Widest(), second.Widest());
    dropped = first.Dropped() + second.Dropped();
    // What separators, quotes and line ends took is free now: a tenth of a typical file.
    table.ReleaseText(begin + first.Written(), begin + split);
    textUsed = begin + split + second.Written();
  } else {
    parse(first);
    widest = first.Widest();
    dropped = first.Dropped();
    textUsed = begin + first.Written();
  }
  if (!options.LineMode) {
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
      if (table.RowLength(r) < widest) table.SetRowLength(r, widest);
    }
  }
  table.ShrinkToFit(textUsed);
  return dropped;
}

std::u16string_view SeparatorTextOf(std::u16string_view separatorText) {
  return separatorText == kTabSeparatorName ? std::u16string_view(u"\t") : separatorText;
}

char16_t SeparatorCharOf(std::u16string_view separatorText) {
  separatorText = SeparatorTextOf(separatorText);
  return separatorText.empty() ? kDefaultSeparator : separatorText[0];
}

char16_t QuoteCharOf(std::u16string_view quoteText) {
  for (char16_t c : quoteText) {
    if (c > u' ') return c;
  }
  return 0;
}

platform::TResult ImportTextTable(const std::u16string& fileName, TStringTable& table,
                                  TTextLayout layout, std::u16string_view quoteText,
                                  std::u16string_view separatorText,
                                  platform::TReadEncoding encoding, bool sniffSeparator,
                                  TTextImportInfo& info) {
  bool lineMode = layout != TTextLayout::kDelimited;
  table.Clear();
  info = TTextImportInfo();
  info.ReadAsLines = lineMode;

  separatorText = SeparatorTextOf(separatorText);
  char16_t separator = SeparatorCharOf(separatorText);
  const char16_t quote = QuoteCharOf(quoteText);
  const bool quoting = quote != 0;

  TTextBytes bytes;
  if (const platform::TResult read = ReadTextTableBytes(
          fileName, encoding == platform::TReadEncoding::kUtf8, bytes, info.Encoding);
      !read) {
    return read;
  }
  const std::string_view body(bytes.data.get() + bytes.begin, bytes.size - bytes.begin);
  if (body.empty()) return platform::TFailure{u"Soubor je prázdný.", {}};
  try {
    if (sniffSeparator) {
      info.SniffedSeparator =
          SniffSeparator(DecodedStart(body, kSniffWindow), separator, quoting, quote);
      if (info.SniffedSeparator != 0) separator = info.SniffedSeparator;
    }
    if (lineMode && !separatorText.empty()) {
      std::u16string first;
      platform::AppendFromUtf8Lossless(body.substr(0, body.find_first_of("\r\n")), first);
      info.FirstLineHoldsSeparator = first.find(separatorText) != std::u16string_view::npos;
    }
    if (layout == TTextLayout::kLinesUnlessSplit &&
        (info.SniffedSeparator != 0 || info.FirstLineHoldsSeparator)) {
      lineMode = false;
      info.ReadAsLines = false;
    }
    const TTextParseOptions options{lineMode, separator, quoting, quote};
    info.ByteOrderMark = bytes.byteOrderMark;
    info.LfLineEnds = EndsWithBareLf(body, RecordStartFrom(body.data(), body.size(), 1, options));
    const std::size_t begin = bytes.begin;
    const std::size_t end = bytes.size;
    const bool surrogateForms = bytes.surrogateForms;
    char* text = table.AdoptText(std::move(bytes.data), end);
    if (surrogateForms) table.NoteSurrogateForms();
    // Two threads pay only once the text is large enough to outweigh starting one.
    const std::size_t size = end - begin;
    const bool twoThreads = platform::WorkerThreads() >= 2 && size >= kTwoThreadSize;
    info.DroppedControls =
        ParseText(table, text, begin, end, options, twoThreads ? size / 2 : size);
    return {};
  } catch (const std::exception& e) {
    table.Clear();
    return ImportFailure(e, u"Text souboru se nepodařilo rozdělit na záznamy.");
  }
}

platform::TResult ImportTextTable(const std::u16string& fileName, TStringTable& table,
                                  bool lineMode, std::u16string_view quoteText,
                                  std::u16string_view separatorText,
                                  platform::TReadEncoding encoding) {
  TTextImportInfo info;
  return ImportTextTable(fileName, table, lineMode ? TTextLayout::kLines : TTextLayout::kDelimited,
                         quoteText, separatorText, encoding, false, info);
}

}  // namespace zd
