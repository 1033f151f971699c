#pragma once
// Internal to the platform library: the ICU objects its source files share.

#include <unicode/coll.h>

#include <string>
#include <string_view>

namespace zd::platform::detail {

// The collator of CompareText (locale.cpp), or null without collation data.
const icu::Collator* UserCollator();

// AppendSortKey by a given collator; without one, by code units in the order of the
// comparison without collation data.
void AppendSortKey(const icu::Collator* collator, std::u16string_view text, std::string& out);

}  // namespace zd::platform::detail
