#include <gtest/gtest.h>

#include <random>

#include "FakeHost.h"
#include "core/DocumentText.h"
#include "platform/settings.h"

namespace zd {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

struct SaveCase {
  const char* name;
  std::string csv;  // UTF-8, opened with ";" and the double quote
  std::u16string separator;
  std::u16string quote;
  bool utf8;
  std::string bytes;
};

class SaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTest, WritesEveryRowQuotedAndSeparated) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const SaveCase& c = GetParam();
  test::TempDir dir;
  test::FakeHost host;
  TDupDocument document(host);
  document.OpenFile(dir.Write("in.csv", kBom + c.csv));
  ASSERT_TRUE(host.messages.empty());
  document.Separator = c.separator;
  document.Quote = c.quote;
  document.Utf8 = c.utf8;

  const std::filesystem::path out = dir.File("out.csv");
  document.SaveToFile(test::TempDir::U16(out));

  EXPECT_EQ(test::ReadBytes(out), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveTest,
    ::testing::Values(
        SaveCase{"apostrophe", "id;name\r\n7;Nov\r\n", u";", u"'", false,
                 "'id';'name'\r\n'7';'Nov'\r\n"},
        SaveCase{"blank_quote_text", "id;name\r\n", u";", u"  ", false, "id;name\r\n"},
        SaveCase{"quote_text_with_blanks", "id;name\r\n", u";", u" ' ", false,
                 " ' id ' ; ' name ' \r\n"},
        SaveCase{"empty_separator", "id;name\r\n", u"", u"\"", false, "\"id\"\"name\"\r\n"},
        SaveCase{"long_separator", "a;b;c\r\n", u" | ", u"\"", false, "\"a\" | \"b\" | \"c\"\r\n"},
        SaveCase{"ansi_1250", "Žluťoučký;kůň\r\n", u";", u"\"", false,
                 "\"\x8Elu\x9Dou\xE8k\xFD\";\"k\xF9\xF2\"\r\n"},
        SaveCase{"ansi_lacking_character", "a\xE2\x82\xAC;\xE4\xB8\xAD\r\n", u";", u"\"", false,
                 "\"a\x80\";\"?\"\r\n"},
        SaveCase{"utf8_with_mark", "Žluťoučký;kůň\r\n", u";", u"\"", true,
                 kBom + "\"Žluťoučký\";\"kůň\"\r\n"},
        SaveCase{"inner_quote_doubled", "\"a\"\"b\";\"x;y\"\r\n", u";", u"\"", false,
                 "\"a\"\"b\";\"x;y\"\r\n"},
        SaveCase{"other_quote_not_doubled", "\"a\"\"b\";it's\r\n", u";", u"'", false,
                 "'a\"b';'it''s'\r\n"},
        SaveCase{"blank_quote_nothing_doubled", "\"a\"\"b\"\r\n", u";", u" ", false, "a\"b\r\n"},
        SaveCase{"rows_of_unequal_length_padded", "a\r\nb;c\r\n", u";", u"\"", false,
                 "\"a\";\"\"\r\n\"b\";\"c\"\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Save, BeforeAnyFileWritesAnEmptyFileUnderThePlaceholderName) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  test::TempDir dir;
  test::FakeHost host;
  TDupDocument document(host);
  EXPECT_EQ(document.SuggestedSaveName(), u"Soubor ..");
  document.Utf8 = true;
  const std::filesystem::path out = dir.File("empty.csv");
  std::ofstream(out) << "old content";
  document.SaveToFile(test::TempDir::U16(out));
  EXPECT_EQ(test::ReadBytes(out), "");
}

TEST(Save, SuggestedNameDropsTheExtensionOfTheFileNameOnly) {
  const std::vector<std::pair<std::u16string, std::u16string>> cases = {
      {u"/data/list.csv", u"/data/list"},   {u"/data/a.b.txt", u"/data/a.b"},
      {u"/data.v1/list", u"/data.v1/list"}, {u"C:\\data\\list.dbf", u"C:\\data\\list"},
      {u"C:list.xls", u"C:list"},           {u"Soubor ...", u"Soubor .."},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(WithoutExtension(path), name) << "path";
}

// Saving and opening again with the same separator and quote gives the same table, also
// when values hold the quote character or the separator.
TEST(Save, RoundTripKeepsEveryValue) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string alphabet = u"ab \"';,ěščřžýáíé|";
  std::mt19937 random(7);
  test::TempDir dir;
  int round = 0;
  for (const bool utf8 : {false, true}) {
    for (const std::u16string& quote : {u"\"", u"'"}) {
      for (const std::u16string& separator : {u";", u",", u"|"}) {
        // A table written with the default options, then saved with these.
        std::vector<std::vector<std::u16string>> rows;
        for (int r = 0; r < 30; ++r) {
          std::vector<std::u16string> row;
          for (int c = 0; c < 4; ++c) {
            std::u16string value;
            const std::size_t length = random() % 7;
            for (std::size_t i = 0; i < length; ++i) value += alphabet[random() % alphabet.size()];
            row.push_back(value);
          }
          rows.push_back(row);
        }
        test::FakeHost host;
        TDupDocument writer(host);
        writer.Separator = separator;
        writer.Quote = quote;
        writer.Utf8 = utf8;
        // Build the file to open by saving through a first document: its table comes from
        // a file written with the same rules, checked against `rows` below.
        const std::string name = "rt" + std::to_string(round++) + ".csv";
        std::u16string text;
        for (const auto& row : rows) {
          for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) text += separator;
            text += quote;
            for (char16_t ch : row[c]) {
              text += ch;
              if (ch == quote[0]) text += ch;
            }
            text += quote;
          }
          text += u"\r\n";
        }
        writer.OpenFile(dir.Write(name, kBom + platform::ToUtf8(text)));
        ASSERT_TRUE(host.messages.empty());
        ASSERT_EQ(writer.Table().ToVectors(), rows) << "separator " << int(separator[0]);

        const std::u16string saved = test::TempDir::U16(dir.File("saved-" + name));
        writer.SaveToFile(saved);
        TDupDocument reader(host);
        reader.Separator = separator;
        reader.Quote = quote;
        reader.Utf8 = utf8;
        reader.OpenFile(saved);
        ASSERT_TRUE(host.messages.empty());
        EXPECT_EQ(reader.Table().ToVectors(), rows)
            << "utf8 " << utf8 << " quote " << int(quote[0]) << " separator " << int(separator[0]);
      }
    }
  }
}

}  // namespace
}  // namespace zd
