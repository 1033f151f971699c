#pragma once
// Small text helpers of the document: numbers, file name parts, percentages.

#include <cstddef>
#include <string>
#include <string_view>

namespace zd {

std::u16string DecimalText(std::size_t value);

// The text after the last path separator (or a drive colon).
std::u16string FileNamePart(std::u16string_view path);
// From the last "." of the file name part to the end, dot included; empty without a dot.
std::u16string ExtensionOf(std::u16string_view path);
// The path without the extension of its file name part.
std::u16string WithoutExtension(std::u16string_view path);
// A-Z lower-cased, everything else unchanged.
std::u16string LowerAsciiLetters(std::u16string_view text);

// 100 * part / whole, rounded to the nearest integer with halves to the even neighbour.
std::size_t RoundedPercent(std::size_t part, std::size_t whole);

}  // namespace zd
