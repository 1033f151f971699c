// The delimited text parser: a .csv file into a string table, or a .txt file with one
// value per line.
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
#include "import/StrUtilsEx.h"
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
// the old and the new storage at once, twice the memory the values need. Every line end
// involves a CR, and every value ends at a separator or a line end. Separators inside
// quotes are counted too: the bound is then a little high, but the count is a plain sum
// that the compiler vectorises.
void CountBounds(std::u16string_view text, char16_t separator, bool lineMode, std::size_t& rows,
                 std::size_t& values) {
  std::size_t crs = 0;
  std::size_t separators = 0;
  for (char16_t c : text) {
    crs += c == kCR;
    separators += c == separator;
  }
  rows = crs + 1;
  values = (lineMode ? 0 : separators) + crs + 1;
}

class TextParser {
 public:
  TextParser(TArrayOfArrayOfString& table, char16_t* text, std::size_t size)
      : table_(table), text_(text), size_(size) {}

  void ParseDelimited(char16_t separator, bool quoting, char16_t quote);
  void ParseLines();

 private:
  // The pending field is text_[fieldStart_, write_): what has been kept of the field so
  // far, already moved to its final place.
  void AddField() {
    std::size_t length = write_ - fieldStart_;
    char16_t* field = text_ + fieldStart_;
    if (quoting_ && length != 0 && field[0] == quote_) {
      length = DequoteTo(field, length, quote_, field);
    }
    table_.AppendRef(row_, field, length);
    ++column_;
    write_ = fieldStart_ + length;
    fieldStart_ = write_;
  }

  // `at` is the position of the line end that closes the record (size_ after the text).
  void EndRecord(std::size_t at) {
    AddField();
    widest_ = std::max(widest_, column_);
    column_ = 0;
    NextRow(at);
  }

  void EndLine(std::size_t at) {
    table_.AppendRef(row_, text_ + fieldStart_, write_ - fieldStart_);
    fieldStart_ = write_;
    NextRow(at);
  }

  // A line end that is the last character of the text opens no further row.
  void NextRow(std::size_t at) {
    if (at + 1 < size_) {
      ++row_;
      table_.AppendRow();
    }
  }

  bool EndsWithCrLf() const {
    return size_ >= 2 && text_[size_ - 2] == kCR && text_[size_ - 1] == kLF;
  }

  TArrayOfArrayOfString& table_;
  char16_t* const text_;
  const std::size_t size_;
  bool quoting_ = false;
  char16_t quote_ = 0;
  std::size_t write_ = 0;
  std::size_t fieldStart_ = 0;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  std::size_t widest_ = 0;
};

void TextParser::ParseDelimited(char16_t separator, bool quoting, char16_t quote) {
  quoting_ = quoting;
  quote_ = quote;
  // Decided before the loop: the loop rewrites the text behind itself.
  const bool endsWithCrLf = EndsWithCrLf();
  // Characters that are simply kept, for the one test that most characters need.
  std::array<bool, 128> plainAscii{};
  for (char16_t c = u' '; c < 128; ++c) {
    plainAscii[c] = c != separator && !(quoting && c == quote);
  }
  const char16_t wideQuote = quoting ? quote : 0;
  // The flag runs through the whole text, across line ends: a stray quote character
  // turns every later separator into text until the next one.
  bool inQuotes = false;
  // The write cursor lives in a register through the loop; the members see it whenever a
  // field or record ends.
  char16_t* const text = text_;
  std::size_t write = 0;
#ifdef __SSE2__
  const __m128i separators = _mm_set1_epi16(static_cast<short>(separator));
  const __m128i quotes = _mm_set1_epi16(static_cast<short>(quoting ? quote : separator));
  const __m128i lastControl = _mm_set1_epi16(0x1F);
  const __m128i zero = _mm_setzero_si128();
#endif
  for (std::size_t i = 0; i < size_; ++i) {
#ifdef __SSE2__
    // Eight plain characters at a time while they last. The block is loaded before it is
    // stored, and the write cursor is at or behind the read cursor, so the store only
    // covers characters already read.
    while (i + 8 <= size_) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i special = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi16(block, separators), _mm_cmpeq_epi16(block, quotes)),
          _mm_cmpeq_epi16(_mm_subs_epu16(block, lastControl), zero));
      const int mask = _mm_movemask_epi8(special);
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
    if (x == kLF) {
      // text[i - 1] is still as read: the write cursor only reaches it with its own value.
      if (i > 0 && text[i - 1] == kCR) {
        write_ = write;
        EndRecord(i);
        write = write_;
      }
    } else if (x == kCR) {
      if (i + 1 < size_ && text[i + 1] != kLF) {
        write_ = write;
        EndRecord(i);
        write = write_;
      }
    } else if (x == separator) {
      if (inQuotes) {
        text[write++] = x;
      } else {
        write_ = write;
        AddField();
        write = write_;
      }
    } else if (quoting && x == quote) {
      // The quote characters stay in the pending field; AddField removes them.
      inQuotes = !inQuotes;
      text[write++] = x;
    }
    // Any other control character is dropped.
  }
  write_ = write;
  if (!endsWithCrLf) EndRecord(size_);

  for (std::size_t r = 0; r < table_.RowCount(); ++r) {
    if (table_.RowLength(r) < widest_) table_.SetRowLength(r, widest_);
  }
}

void TextParser::ParseLines() {
  const bool endsWithCrLf = EndsWithCrLf();
  char16_t* const text = text_;
  std::size_t write = 0;
  for (std::size_t i = 0; i < size_; ++i) {
    const char16_t x = text[i];
    if (x >= u' ') {
      text[write++] = x;
    } else if ((x == kLF && i > 0 && text[i - 1] == kCR) ||
               (x == kCR && i + 1 < size_ && text[i + 1] != kLF)) {
      write_ = write;
      EndLine(i);
      write = write_;
    }
  }
  write_ = write;
  if (!endsWithCrLf) EndLine(size_);
}

}  // namespace

bool ImportTextTable(const std::u16string& fileName, TArrayOfArrayOfString& table,
                     std::u16string& errorText, bool lineMode, std::u16string_view quoteText,
                     std::u16string_view separatorText, std::u16string_view codePageName) {
  errorText.clear();
  table.Clear();

  const char16_t separator = separatorText.empty() ? kDefaultSeparator : separatorText[0];
  const std::u16string_view quoteChars = TrimControls(quoteText);
  const bool quoting = !quoteChars.empty();
  const char16_t quote = quoting ? quoteChars[0] : 0;

  // A file that cannot be read counts as an empty one: both fail without details.
  std::u16string text;
  if (IsUtf8Name(codePageName)) {
    ReadTextFileUTF8(fileName, kReadSharedMode, true, text);
  } else {
    ReadTextFile(fileName, kReadSharedMode, text);
  }
  if (text.empty()) return false;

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

}  // namespace zd
