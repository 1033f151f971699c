#pragma once
// The delimited text parser on a text already in memory, for the importer and for tests
// that compare its one- and two-thread paths. The text is UTF-8 (in the table's lossless
// form); separator and quote may be any character.

#include <cstddef>

#include "platform/StringTable.h"

namespace zd {

struct TTextParseOptions {
  bool LineMode = false;  // one value per line; separator and quote play no part
  char16_t Separator = u';';
  bool Quoting = true;
  char16_t Quote = u'"';
};

// Where the first record that starts at or after `target` starts, following the quoted
// fields from the start of the text exactly as the parser does (a line break inside a
// quoted field does not end a record); `size` when no record starts there.
std::size_t RecordStartFrom(const char* text, std::size_t size, std::size_t target,
                            const TTextParseOptions& options);

// Splits [begin, end) of the table's own text (`text`, as AdoptText gave it) into the
// table, which must have no rows: the values are written back into the text and the table
// refers to them there. With `splitAt` below `end - begin`, the records from the first one
// that starts at or after that position of the part are parsed on a second thread; the
// table comes out the same. Returns the number of control characters left out (outside
// quoted fields; line ends do not count).
std::size_t ParseText(TStringTable& table, char* text, std::size_t begin, std::size_t end,
                      const TTextParseOptions& options, std::size_t splitAt);

}  // namespace zd
