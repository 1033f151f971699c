#pragma once
// Collation work for grouping many texts by equality under the user's collation (the one
// CompareText uses), done once per distinct text and as little of it as the collation
// allows.
//
// Most key texts of a real list are letters, digits, spaces and a little punctuation. For
// the collations listed in collation.cpp, each such character has one primary weight of
// its own, and two texts made only of them collate equal exactly when they are the same
// text: their identity is their key, and the collator is not asked. Everything else
// (ignorables such as the soft hyphen, combining marks, expansions such as ß, contractions
// such as the Czech ch, characters outside the checked repertoire) goes to the collator.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zd::platform {

class TCollationShortcut {
 public:
  enum class Kind : std::uint8_t {
    // Only plain characters and no contraction: equal to another plain text exactly when
    // identical, and equal to an Other text only when their PrimaryHash values meet.
    Plain,
    // Plain characters forming a contraction whose weights no plain character has: equal
    // to no plain text. Needs a sort key.
    Distinct,
    // Anything else. Needs a sort key and, to find plain texts it may equal, its
    // TCollationKeys::PrimaryHash.
    Other,
  };

  // The shortcut for the collation in force, or null when that collation has none (not
  // one of the checked collations, or no collation data). Built on first use per
  // settings; call it on the thread that changes the settings. The object is immutable
  // and may be shared by threads.
  static std::shared_ptr<const TCollationShortcut> ForCurrentCollation();

  Kind Classify(std::u16string_view text) const;

  // The primary weights of a Plain text, hashed as TCollationKeys::PrimaryHash hashes
  // them (the same value for the same weights), from a table instead of the collator.
  std::uint64_t PrimaryHash(std::u16string_view text) const;

  // The plain characters, in code order.
  std::u16string PlainCharacters() const;
  // Contractions made of plain characters, and whether each is Distinct.
  struct Contraction {
    std::u16string text;
    bool distinct;
  };
  const std::vector<Contraction>& Contractions() const { return contractions_; }

  // The characters that may be plain: ASCII letters, digits, the space and common
  // punctuation, and the accented Latin letters of Central and Western European
  // languages, all below kLimit. Which of them are plain depends on the collation.
  static constexpr char16_t kLimit = 0x0180;
  static bool Candidate(char16_t c);

 private:
  TCollationShortcut() = default;
  friend struct TCollationShortcutBuilder;

  static constexpr std::uint8_t kPlain = 1;
  static constexpr std::uint8_t kStartsContraction = 2;

  std::uint8_t flags_[kLimit] = {};
  // The primary hash after a character is h * multiplier + addend.
  std::uint64_t multiplier_[kLimit] = {};
  std::uint64_t addend_[kLimit] = {};
  std::vector<Contraction> contractions_;
};

// Sort keys and primary hashes by a private copy of the collator in force. One object
// serves one thread at a time; make it on the thread that changes the settings and hand
// it to a worker.
class TCollationKeys {
 public:
  TCollationKeys();
  ~TCollationKeys();
  TCollationKeys(const TCollationKeys&) = delete;
  TCollationKeys& operator=(const TCollationKeys&) = delete;

  // As AppendSortKey (locale.h).
  void AppendSortKey(std::u16string_view text, std::string& out);
  // As CompareText (locale.h).
  int Compare(std::u16string_view a, std::u16string_view b);

  // A hash of the text's primary weights: texts that compare equal hash equal. False when
  // the collator could not tell (no collation data, a failure): then any text may be equal.
  bool PrimaryHash(std::u16string_view text, std::uint64_t& hash);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zd::platform
