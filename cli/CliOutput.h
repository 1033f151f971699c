#pragma once
// What zdvojky-cli prints: the document as JSON, or the view for a person. Output is
// UTF-8, written in large pieces so that a million records print quickly.

#include <cstdio>
#include <string>
#include <string_view>

#include "core/DupDocument.h"

namespace zd::cli {

class TOutput {
 public:
  explicit TOutput(std::FILE* file) : file_(file) { buffer_.reserve(kChunk + 1024); }
  ~TOutput() { Flush(); }
  TOutput(const TOutput&) = delete;
  TOutput& operator=(const TOutput&) = delete;

  void Raw(std::string_view bytes);
  void Char(char c) { buffer_.push_back(c); }
  // UTF-8 of a UTF-16 text; unpaired surrogates become U+FFFD.
  void Text(std::u16string_view text, bool jsonEscape);
  // Valid UTF-8 as it stands, escaped for a JSON string.
  void JsonUtf8(std::string_view bytes);
  // False when a write failed.
  bool Flush();

 private:
  static constexpr std::size_t kChunk = 1 << 20;
  void JsonEscape(char32_t c);
  std::FILE* file_;
  std::string buffer_;
  bool failed_ = false;
};

void PrintJson(const TDupDocument& document, TOutput& out);
void PrintView(const TDupDocument& document, TOutput& out);

}  // namespace zd::cli
