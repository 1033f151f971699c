#pragma once
// The matching options that make a key value say what a clerk meant: without accents,
// without spaces and punctuation, in any word order. Each key value goes through them
// once per detection, before it becomes part of the record's key text; the collation
// then compares the key texts as always.

#include <string>
#include <string_view>
#include <vector>

#include "platform/collation.h"
#include "platform/textfold.h"

namespace zd {

struct TMatchOptions {
  bool IgnoreAccents = false;  // č = c, ř = r, ů = u
  bool IgnoreSpacing = false;  // "Praha 1" = "Praha1" = "Praha-1"
  bool AnyWordOrder = false;   // "Jana Nováková" = "Nováková Jana"

  bool Any() const { return IgnoreAccents || IgnoreSpacing || AnyWordOrder; }
  friend bool operator==(const TMatchOptions&, const TMatchOptions&) = default;
};

// Turns key values into their normalised forms. Keeps its working buffers between
// values, so one normaliser should serve a whole detection. Words are put in order by
// `collator` when given (a normaliser on another thread needs a collator of its own),
// else by CompareText.
class TKeyNormalizer {
 public:
  TKeyNormalizer(TMatchOptions options, bool ignoreCase,
                 platform::TCollationKeys* collator = nullptr)
      : options_(options),
        ignoreCase_(ignoreCase),
        ascii_(platform::AsciiClasses()),
        collator_(collator) {}

  // Appends the normalised form of one value to `out`, in this order: lower case (with
  // ignore case), accents removed, then either the words sorted by the collation and
  // joined by one space (or by nothing with ignore spacing), or only the spaces,
  // punctuation, control and format characters removed. Words that the collation finds
  // equal are put in the order of their characters, so the result never depends on the
  // order in which such words were written.
  void Append(std::u16string_view value, std::u16string& out);

 private:
  struct Word {
    std::size_t begin;
    std::size_t end;
  };

  TMatchOptions options_;
  bool ignoreCase_;
  const platform::TAsciiClasses& ascii_;
  platform::TCollationKeys* collator_;
  std::u16string lowered_;
  std::u16string folded_;
  std::vector<Word> words_;
};

}  // namespace zd
