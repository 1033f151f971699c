#pragma once
// Texts with a count in them, in the grammatical number the count asks for ("1 hodnota",
// "2 hodnoty", "5 hodnot"). The category of a count comes from ICU's plural rules of the
// language the texts are written in, Czech: the user's locale decides how the count is
// written, not which Czech form goes with it (under an English locale "2 hodnot" would
// still be wrong).

#include <cstdint>
#include <string>
#include <string_view>

namespace zd::platform {

// The forms of one text. '#' in a form stands for the count, written as CountToText writes
// it. `Other` is also the form of 0 and of 5 and more.
struct TPluralForms {
  std::u16string_view One;    // 1
  std::u16string_view Few;    // 2 to 4
  std::u16string_view Other;  // the rest
};

// The form for `count`, with every '#' replaced by the count.
std::u16string PluralText(std::uint64_t count, const TPluralForms& forms);

}  // namespace zd::platform
