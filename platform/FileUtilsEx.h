#pragma once
// Whole text files in and out: one file is one Unicode text.
//
// Reading takes the encoding from the byte order mark (FF FE UTF-16 little-endian, FE FF
// UTF-16 big-endian, EF BB BF UTF-8); without a mark the file is in the system's ANSI
// code page. Writing takes the encoding and whether to write its mark. Every operation
// returns why it failed and keeps no state between calls.
//
// A save never puts the file it replaces at risk: the bytes go to a new file beside it,
// which takes the old one's name only once all of them are on disk. The old file's
// permissions carry over, and a symbolic link keeps pointing where it did, now at the
// new content. A device or a FIFO (/dev/null, /dev/full) is written to directly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace zd {

enum class TTextEncoding {
  kUtf16LE,  // mark FF FE
  kUtf16BE,  // mark FE FF
  kUtf8,     // mark EF BB BF
  kAnsi,     // the system's ANSI code page; no mark
};

// Reading a text table, as UTF-8 in the string table's lossless form (see
// platform::ToUtf8Lossless). The byte order mark decides; without one, UTF-8 when
// `forceUtf8` is set, or when the whole file is valid UTF-8 and holds a byte of 0x80 or
// above; the ANSI code page otherwise. In UTF-8 a byte that forms no valid sequence is
// read as the ANSI code page's character for it. `encoding` tells how the text was
// decoded. The text is not decoded to UTF-16 on the way: a file that is valid UTF-8 is
// its own text, [begin, size) of its bytes (begin skips the mark), and an ANSI file is
// converted byte by byte where its code page allows. Its length is limited only by
// memory; on failure `text` is left as it was.
struct TTextBytes {
  std::unique_ptr<char[]> data;
  std::size_t begin = 0;
  std::size_t size = 0;
  bool surrogateForms = false;  // the text holds lone surrogates (from UTF-16)
  bool byteOrderMark = false;   // the file starts with one
};
platform::TResult ReadTextTableBytes(std::u16string_view fileName, bool forceUtf8, TTextBytes& text,
                                     TTextEncoding& encoding);

// Writes the text in the encoding (ANSI when none is given; a character the code page
// lacks becomes a substitute), preceded by the encoding's mark when `writePreamble` is
// set and it has one. The empty text writes nothing at all, not even a mark. The file is
// created or replaced; on failure a file that was there is left as it was.
platform::TResult WriteTextFile(std::u16string_view text, std::u16string_view fileName,
                                std::optional<TTextEncoding> encoding, bool writePreamble);

// WriteTextFile for a text that comes in pieces: the file gets the bytes WriteTextFile
// would write for all the pieces joined, without the joined text or its encoding ever
// being whole in memory. The pieces are encoded a few MiB at a time and written as the
// buffer fills. The file that was there is replaced only by a successful Close(); a
// writer destroyed without one leaves it as it was.
class TTextFileWriter {
 public:
  TTextFileWriter(std::u16string_view fileName, std::optional<TTextEncoding> encoding,
                  bool writePreamble);
  ~TTextFileWriter();
  TTextFileWriter(const TTextFileWriter&) = delete;
  TTextFileWriter& operator=(const TTextFileWriter&) = delete;

  // Appends a piece; after a failure further pieces are ignored.
  void Write(std::u16string_view piece);
  // Appends bytes already encoded as UTF-8; only for a UTF-8 writer.
  void WriteUtf8(std::string_view bytes);
  // Writes what is left, puts the file in place and says whether the whole write
  // succeeded.
  platform::TResult Close();

 private:
  struct State;
  bool Flush(bool last);
  // Writes the UTF-8 bytes given as such, on a second thread when there are two.
  void WriteRaw();
  // Waits for such a write; whether all went well so far.
  bool Settle();
  void Fail(platform::TFailure failure);
  std::unique_ptr<State> state_;
};

}  // namespace zd
