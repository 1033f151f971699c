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

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "import/FileUtilsEx.h"
#include "import/ScriptUtils_IO.h"
#include "import/TextSniff.h"
#include "import/TextTable.h"
#include "platform/utf.h"

namespace zd {

namespace {

constexpr char16_t kLF = u'\n';
constexpr char16_t kCR = u'\r';
constexpr char16_t kDefaultSeparator = u';';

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

// Upper bounds of the rows and values the parse will store, so that the table can take
// its storage in one piece: growing a vector of millions of values by doubling would hold
// the old and the new storage at once, twice the memory the values need. A line end is a
// CR, an LF, or the pair CR LF, and every value ends at a separator or a line end.
// Separators and line ends inside quotes are counted too: the bound is then a little
// high, but the count is a plain sum that the compiler vectorises.
void CountBounds(std::u16string_view text, char16_t separator, bool lineMode, std::size_t& rows,
                 std::size_t& values) {
  std::size_t breaks = 0;
  std::size_t pairs = 0;
  std::size_t separators = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    breaks += (c == kCR) + (c == kLF);
    separators += c == separator;
  }
  for (std::size_t i = 1; i < n; ++i) pairs += (text[i] == kLF) & (text[i - 1] == kCR);
  const std::size_t lineEnds = breaks - pairs;
  rows = lineEnds + 1;
  values = (lineMode ? 0 : separators) + lineEnds + 1;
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

  for (std::size_t r = 0; r < table_.RowCount(); ++r) {
    if (table_.RowLength(r) < widest_) table_.SetRowLength(r, widest_);
  }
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

}  // namespace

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
  if (!ReadTextTableFile(fileName, kReadSharedMode, IsUtf8Name(codePageName), text, info.Encoding,
                         errorText)) {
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
    std::size_t rows = 0;
    std::size_t values = 0;
    CountBounds(text, separator, lineMode, rows, values);
    table.Reserve(rows, values);
    table.AppendRow();
    const std::size_t size = text.size();
    char16_t* buffer = table.AdoptBuffer(std::move(text));
    TextParser parser(table, buffer, size);
    if (lineMode) {
      parser.ParseLines();
    } else {
      parser.ParseDelimited(separator, quoting, quote);
    }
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
