#include "text/StrUtilsEx.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(StrUtilsExTest, DequoteStr) {
  const struct {
    std::u16string_view in;
    std::u16string_view out;
  } cases[] = {
      {u"", u""},
      {u"abc", u"abc"},
      {u" \"a\"", u" \"a\""},  // the quote must be the very first character
      {u"a\"b\"", u"a\"b\""},
      {u"\"\"", u""},
      {u"\"", u""},  // opening quote only
      {u"\"abc\"", u"abc"},
      {u"\"a\"\"b\"", u"a\"b"},  // a doubled quote counts once
      {u"\"abc\"def", u"abc"},   // after the closing quote everything goes
      {u"\"abc\"\"\"", u"abc\""},
      {u"\"abc", u"abc"},      // no closing quote: to the end
      {u"\"ab\"\"", u"ab\""},  // a doubled quote at the very end is still one quote
      {u"\"\"\"\"", u"\""},
      {u"\"a;b\" \"c\"", u"a;b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    EXPECT_EQ(DequoteStr(c.in, u'"'), c.out);
    // In place, as the parser uses it.
    std::u16string buffer(c.in);
    buffer.resize(DequoteTo(buffer.data(), buffer.size(), u'"', buffer.data()));
    EXPECT_EQ(buffer, c.out);
  }
  EXPECT_EQ(DequoteStr(u"'it''s' x", u'\''), u"it's");
  EXPECT_EQ(DequoteStr(u"\"a\"", u'\''), u"\"a\"");
}

}  // namespace
}  // namespace zd
