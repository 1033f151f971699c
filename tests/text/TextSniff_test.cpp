/*
 * Checks SniffSeparator on short texts. Each case gives the text, the separator already chosen and
 * the one expected back, where 0 means no proposal. The cases expect these outcomes: the candidate
 * that splits most of the first records alike wins, and a tie goes to the earlier one. Separators
 * and line breaks inside quotes do not count. The answer is 0 when the chosen separator already
 * splits the records. Two more tests fix the look-ahead at twenty records and make quotes plain
 * text when quoting is off.
 */
#include "text/TextSniff.h"

#include <gtest/gtest.h>

#include <string>

namespace zd {
namespace {

TEST(TextSniffTest, FindsTheSeparatorTheFirstRecordsShare) {
  const struct {
    const char* label;
    std::u16string_view text;
    char16_t expected;
    // Semicolon unless a case names another one.
    char16_t chosen = u';';
  } cases[] = {
      {"commas", u"a,b,c\n1,2,3\n", u','},
      {"TABs", u"a\tb\r\n1\t2", u'\t'},
      {"bars", u"a|b\r1|2", u'|'},
      {"the chosen one is in the first record", u"a;b,c\n1,2", 0},
      {"the chosen one only inside quotes", u"\"x;y\",z\n1,2", u','},
      {"none of them", u"abc\ndef", 0},
      {"a tie goes to the earlier", u"a,b|c\n1,2|3", u','},
      {"most records win", u"id|name,surname|city\n1|Jan|Brno\n2|Eva|Ústí\n3|Ota|Cheb", u'|'},
      {"a candidate need not be in the first record", u"a\tb\n1,2\n3,4\n5,6", u','},
      {"a title line first", u"# export 2024-01-01\nid,name\n1,Jan\n2,Eva", u','},
      {"semicolons after a comma file", u"\"Jm\u00E9no\";\"Obec\"\nJan;Praha", u';', u','},
      {"the chosen one still splits most records after a title",
       u"Adresy, stav k 1. 1.\nid;name\n1;Jan\n2;Eva", 0},
      {"a tie among candidates goes to the earlier", u"x\na;b\n1,2", u';', u'|'},
      {"one inside quotes in the first record", u"\"a,b\"\tc\n1\t2", u'\t'},
      {"quoted line break", u"\"a\nb\",c\n1,2\n", u','},
      {"only the first record", u"a,b", u','},
      {"chosen TAB", u"a,b\n", u',', u'\t'},
      {"separators that are not candidates", u"a:b\n1:2", 0, u','},
      {"a chosen one that is no candidate keeps its records", u"t,x\na:b\n1:2", 0, u':'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(SniffSeparator(c.text, c.chosen, true, u'"'), c.expected);
  }
}

// Twenty comma records (the header plus 19) beat 100 bar records only because nothing after the
// twentieth record is looked at.
TEST(TextSniffTest, LooksAtTwentyRecordsOnly) {
  // With commas the header and the next 19 records have two fields; with bars only the
  // header and the records after the twentieth have three.
  std::u16string text = u"a,b|c|d\n";
  for (int i = 0; i < 19; ++i) text += u"1,2\n";
  for (int i = 0; i < 100; ++i) text += u"1|2|3\n";
  EXPECT_EQ(SniffSeparator(text, u';', true, u'"'), u',');
}

TEST(TextSniffTest, QuotingOffMakesQuotesPlain) {
  // Without quoting, the semicolon inside the quotes lies in the first record. So, as in the case
  // where the chosen one is in the first record, nothing is proposed.
  EXPECT_EQ(SniffSeparator(u"\"a;b\",c\n1,2", u';', false, 0), 0);
  EXPECT_EQ(SniffSeparator(u"\"a;b\",c\n1,2", u';', true, u'"'), u',');
}

}  // namespace
}  // namespace zd
