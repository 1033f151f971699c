#include "platform/textfold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <array>
#include <cstdint>
#include <vector>

namespace zd::platform {

namespace {

// Removing accents by normalising every value would cost more than the rest of a
// detection. Instead each character of the Basic Multilingual Plane is folded once, on
// first use, and a value is the concatenation of its characters' folds. That equals the
// normalisation of the whole value wherever the next fold starts with a character that
// never combines with what precedes it (ICU's boundary test); the few characters that
// can (conjoining Hangul jamo, marks that are not of category M) and surrogates send
// their value down the whole-text path instead.
class AccentFolder {
 public:
  AccentFolder() {
    UErrorCode status = U_ZERO_ERROR;
    nfd_ = icu::Normalizer2::getNFDInstance(status);
    nfc_ = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
      nfd_ = nfc_ = nullptr;
      entries_.fill(kSingle);  // without normalisation data: every unit stays as it is
      for (std::uint32_t c = 0; c < 0x10000; ++c) entries_[c] |= c;
      return;
    }
    for (std::uint32_t c = 0; c < 0x10000; ++c) entries_[c] = Fold(static_cast<char16_t>(c));
  }

  void Append(std::u16string_view text, std::u16string& out) const {
    const std::size_t start = out.size();
    for (const char16_t c : text) {
      if (c < 0x80) {
        out.push_back(c);
        continue;
      }
      const std::uint32_t entry = entries_[c];
      if (entry & kSingle) {
        out.push_back(static_cast<char16_t>(entry));
      } else if (entry & kWholeText) {
        out.resize(start);
        AppendWhole(text, out);
        return;
      } else {
        out.append(pieces_, entry & kOffsetMask, (entry >> kLengthShift) & kLengthMask);
      }
    }
  }

 private:
  // An entry is one unit (kSingle), or a piece of pieces_ (offset and length, possibly
  // empty), or kWholeText.
  static constexpr std::uint32_t kSingle = 1u << 31;
  static constexpr std::uint32_t kWholeText = 1u << 30;
  static constexpr int kLengthShift = 24;
  static constexpr std::uint32_t kLengthMask = 0x3F;
  static constexpr std::uint32_t kOffsetMask = 0xFFFFFF;

  static bool IsMark(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }

  static icu::UnicodeString WithoutMarks(const icu::UnicodeString& text) {
    icu::UnicodeString result;
    for (int32_t i = 0; i < text.length();) {
      const UChar32 c = text.char32At(i);
      if (!IsMark(c)) result.append(c);
      i += U16_LENGTH(c);
    }
    return result;
  }

  std::uint32_t Fold(char16_t c) {
    if (U16_IS_SURROGATE(c)) return kWholeText;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = nfd_->normalize(icu::UnicodeString(c), status);
    const icu::UnicodeString piece = nfc_->normalize(WithoutMarks(decomposed), status);
    if (U_FAILURE(status)) return kWholeText;
    if (piece.length() > 0 && !nfc_->hasBoundaryBefore(piece.char32At(0))) return kWholeText;
    if (piece.length() == 1) return kSingle | piece.charAt(0);
    const auto offset = static_cast<std::uint32_t>(pieces_.size());
    const auto length = static_cast<std::uint32_t>(piece.length());
    if (length > kLengthMask || offset > kOffsetMask) return kWholeText;
    pieces_.append(reinterpret_cast<const char16_t*>(piece.getBuffer()), length);
    return offset | (length << kLengthShift);
  }

  void AppendWhole(std::u16string_view text, std::u16string& out) const {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
    const icu::UnicodeString folded =
        nfc_->normalize(WithoutMarks(nfd_->normalize(source, status)), status);
    if (U_FAILURE(status)) {
      out.append(text);
      return;
    }
    out.append(reinterpret_cast<const char16_t*>(folded.getBuffer()),
               static_cast<std::size_t>(folded.length()));
  }

  const icu::Normalizer2* nfd_ = nullptr;
  const icu::Normalizer2* nfc_ = nullptr;
  std::array<std::uint32_t, 0x10000> entries_{};
  std::u16string pieces_;
};

const AccentFolder& Folder() {
  static const AccentFolder folder;
  return folder;
}

constexpr std::uint32_t kSpacingMask = U_GC_Z_MASK | U_GC_P_MASK | U_GC_CC_MASK | U_GC_CF_MASK;

bool IsSpacingSlow(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & kSpacingMask) != 0;
}
bool IsSeparatorSlow(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  return u_isUWhiteSpace(cp) || (U_GET_GC_MASK(cp) & U_GC_P_MASK) != 0;
}

TAsciiClasses MakeAsciiClasses() {
  TAsciiClasses classes{};
  for (char32_t c = 0; c < 0x80; ++c) {
    classes.spacing[c] = IsSpacingSlow(c);
    classes.separator[c] = IsSeparatorSlow(c);
  }
  return classes;
}

}  // namespace

void AppendWithoutAccents(std::u16string_view text, std::u16string& out) {
  Folder().Append(text, out);
}

const TAsciiClasses& AsciiClasses() {
  static const TAsciiClasses classes = MakeAsciiClasses();
  return classes;
}

bool IsSpacingOrPunctuation(char32_t c) {
  return c < 0x80 ? AsciiClasses().spacing[c] : IsSpacingSlow(c);
}

bool IsWordSeparator(char32_t c) {
  return c < 0x80 ? AsciiClasses().separator[c] : IsSeparatorSlow(c);
}

char32_t FoldCase(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 0x20 : c;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

bool IsDecimalDigit(char32_t c) {
  if (c < 0x80) return c >= U'0' && c <= U'9';
  return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

}  // namespace zd::platform
