#pragma once
// Whole text files in and out: one file is one Unicode text.
//
// Reading takes the encoding from the byte order mark (FF FE UTF-16 little-endian, FE FF
// UTF-16 big-endian, EF BB BF UTF-8); without a mark the file is in the system's ANSI
// code page. Writing takes the encoding and whether to write its mark. Every operation
// reports failure only by returning false and keeps no state between calls.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

// Open modes, as callers pass them.
// Open an existing file for reading; other processes may read and write it meanwhile.
inline constexpr std::uint16_t kReadSharedMode = 64;
// Create the file or truncate it; read and write access; no other writer of ours may
// hold it while it is open.
inline constexpr std::uint16_t kCreateMode = 65535;

enum class TTextEncoding {
  kUtf16LE,  // mark FF FE
  kUtf16BE,  // mark FE FF
  kUtf8,     // mark EF BB BF
  kAnsi,     // the system's ANSI code page; no mark
};

// Reads the whole file and decodes it by its byte order mark (the mark is not part of
// the text). In UTF-8 a byte that forms no valid sequence is read as the ANSI code page's
// character for it. On failure `text` is left as it was. Files of 2 GiB or more fail.
bool ReadTextFile(std::u16string_view fileName, std::uint16_t mode, std::u16string& text);

// Like ReadTextFile; a file without a byte order mark is then read as UTF-8 when
// `forceUtf8` is set (bytes outside valid sequences as in ReadTextFile), or when its first
// 512 characters hold `charset=utf-8"` in any letter case (such bytes become U+FFFD).
bool ReadTextFileUTF8(std::u16string_view fileName, std::uint16_t mode, bool forceUtf8,
                      std::u16string& text);

// Reading a text table. The byte order mark decides; without one, UTF-8 when `forceUtf8`
// is set, or when the whole file is valid UTF-8 and holds a byte of 0x80 or above; the
// ANSI code page otherwise. In UTF-8 a byte that forms no valid sequence is read as the
// ANSI code page's character for it. `encoding` tells how the text was decoded. On
// failure `failure` says why in a sentence for the user (it may be empty when the reason
// is unknown) and `text` is left as it was.
bool ReadTextTableFile(std::u16string_view fileName, std::uint16_t mode, bool forceUtf8,
                       std::u16string& text, TTextEncoding& encoding, std::u16string& failure);

// Writes the text in the encoding (ANSI when none is given; a character the code page
// lacks becomes a substitute), preceded by the encoding's mark when `writePreamble` is
// set and it has one. The empty text writes nothing at all, not even a mark. The file is
// opened first, so in create mode it is truncated even when the write then fails.
bool WriteTextFile(std::u16string_view text, std::u16string_view fileName, std::uint16_t mode,
                   std::optional<TTextEncoding> encoding, bool writePreamble);

// WriteTextFile for a text that comes in pieces: the file gets the bytes WriteTextFile
// would write for all the pieces joined, without the joined text or its encoding ever
// being whole in memory. The pieces are encoded a few MiB at a time and written as the
// buffer fills. The file is opened (and in create mode truncated) on construction.
class TTextFileWriter {
 public:
  TTextFileWriter(std::u16string_view fileName, std::uint16_t mode,
                  std::optional<TTextEncoding> encoding, bool writePreamble);
  ~TTextFileWriter();
  TTextFileWriter(const TTextFileWriter&) = delete;
  TTextFileWriter& operator=(const TTextFileWriter&) = delete;

  // Appends a piece; after a failure further pieces are ignored.
  void Write(std::u16string_view piece);
  // Writes what is left and closes the file; the success flag of the whole write.
  bool Close();

 private:
  struct State;
  bool Flush(bool last);
  std::unique_ptr<State> state_;
};

}  // namespace zd
