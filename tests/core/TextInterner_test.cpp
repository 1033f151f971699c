#include "core/TextInterner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace zd {
namespace {

// One thread or two (the two split the texts by a hash bit): the same texts share a number,
// different texts never do, and left-out texts get none.
TEST(NumberDistinctTexts, OneThreadAndTwoNumberTheSameTexts) {
  std::mt19937 random(5);
  std::vector<std::u16string> owned;
  for (int i = 0; i < 150000; ++i) {
    owned.push_back(u"key " + platform::FromUtf8(std::to_string(random() % 60000)));
    if (random() % 50 == 0) owned.back().clear();
  }
  const auto keyAt = [&](std::size_t i) { return std::u16string_view(owned[i]); };
  const auto skipEmpty = [&](std::size_t i) { return owned[i].empty(); };

  for (std::size_t threads : {1, 2}) {
    SCOPED_TRACE(threads);
    std::vector<std::uint32_t> textOf;
    std::vector<std::u16string_view> texts;
    NumberDistinctTexts(owned.size(), keyAt, skipEmpty, threads, textOf, texts);
    ASSERT_EQ(textOf.size(), owned.size());
    std::map<std::u16string_view, std::uint32_t> numberOf;
    for (std::size_t t = 0; t < texts.size(); ++t) {
      EXPECT_TRUE(numberOf.emplace(texts[t], static_cast<std::uint32_t>(t)).second);
    }
    for (std::size_t i = 0; i < owned.size(); ++i) {
      if (owned[i].empty()) {
        ASSERT_EQ(textOf[i], TInterner<std::u16string_view>::kNone) << i;
      } else {
        ASSERT_LT(textOf[i], texts.size()) << i;
        ASSERT_EQ(texts[textOf[i]], owned[i]) << i;
      }
    }
  }
}

// The whole detection on one thread and on two: every flag the same. Enough records for
// both the numbering of texts and the sort keys to be shared out.
TEST(DetectionThreads, OneThreadAndTwoGiveTheSameFlags) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::vector<std::u16string> surnames = {
      u"Novák",   u"NOVÁK",  u"Nov\u00ADák",  u"Chára", u"chára", u"Straße",
      u"Strasse", u"Dvořák", u"Dvor\u030Cák", u"Šíma",  u"Sima"};
  std::mt19937 random(11);
  std::vector<std::vector<std::u16string>> rows = {{u"příjmení", u"číslo"}};
  for (int i = 0; i < 120000; ++i) {
    rows.push_back({surnames[random() % surnames.size()],
                    platform::FromUtf8(std::to_string(random() % 20000))});
  }
  test::TempDir dir;
  const std::u16string file = test::WriteCsv(dir, "t.csv", rows);

  std::string flags[2];
  for (int threads : {1, 2}) {
    ::setenv("ZDVOJKY_THREADS", std::to_string(threads).c_str(), 1);
    test::FakeHost host;
    TDupDocument document(host);
    document.OpenFile(file);
    ASSERT_TRUE(host.messages.empty());
    document.AddKeyColumns({1, 2});
    flags[threads - 1] = test::Flags(document);
  }
  ::unsetenv("ZDVOJKY_THREADS");
  EXPECT_NE(flags[0].find('x'), std::string::npos);
  EXPECT_EQ(flags[0], flags[1]);
}

}  // namespace
}  // namespace zd
