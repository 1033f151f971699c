#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <random>

#include "FakeHost.h"
#include "core/DocumentText.h"
#include "platform/FileUtilsEx.h"
#include "platform/settings.h"
#include "platform/utf.h"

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

// Printed by its name, in test lists and failure messages.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTest, WritesEveryRowQuotedAndSeparated) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const SaveCase& c = GetParam();
  test::TempDir dir;
  test::FakeHost host;
  TDupDocument document(host);
  document.OpenFile(test::WriteFile(dir, "in.csv", kBom + c.csv));
  ASSERT_TRUE(host.messages.empty());
  document.Separator = c.separator;
  document.Quote = c.quote;

  const std::filesystem::path out = dir.File("out.csv");
  ASSERT_TRUE(document.SaveToFile(test::TempDir::U16(out),
                                  c.utf8 ? TSaveEncoding::kUtf8 : TSaveEncoding::kAnsi));

  EXPECT_EQ(test::ReadBytes(out), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveTest,
    ::testing::Values(
        SaveCase{"apostrophe", "id;name\r\n7;Nov\r\n", u";", u"'", false,
                 "'id';'name'\r\n'7';'Nov'\r\n"},
        SaveCase{"blank_quote_text", "id;name\r\n", u";", u"  ", false, "id;name\r\n"},
        // Saving writes the quote and the separator that reading takes from the texts, so
        // that the file reads back into the same values.
        SaveCase{"quote_text_with_blanks", "id;name\r\n", u";", u" ' ", false, "'id';'name'\r\n"},
        SaveCase{"empty_separator", "id;name\r\n", u"", u"\"", false, "\"id\";\"name\"\r\n"},
        SaveCase{"long_separator", "a;b;c\r\n", u", ", u"\"", false, "\"a\",\"b\",\"c\"\r\n"},
        SaveCase{"tab_item", "a;b\r\n", u"Tabulátor", u"\"", false, "\"a\"\t\"b\"\r\n"},
        SaveCase{"line_breaks_and_tab_kept", "\"a\r\nb\";\"c\nd\te\"\r\n", u";", u"\"", true,
                 kBom + "\"a\r\nb\";\"c\nd\te\"\r\n"},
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

// Saves the document row by row and writes its whole saved text at once, in both
// encodings: the two files must hold the same bytes. The UTF-8 save is left in the
// folder as "streamed.csv".
void ExpectStreamedSaveEqualsWholeText(const TDupDocument& document, const test::TempDir& dir) {
  for (const bool utf8 : {false, true}) {
    const std::filesystem::path streamed = dir.File("streamed.csv");
    const std::filesystem::path whole = dir.File("whole.csv");
    ASSERT_TRUE(document.SaveToFile(test::TempDir::U16(streamed),
                                    utf8 ? TSaveEncoding::kUtf8 : TSaveEncoding::kAnsi));
    ASSERT_TRUE(WriteTextFile(document.SaveText(), test::TempDir::U16(whole),
                              utf8 ? std::optional(TTextEncoding::kUtf8) : std::nullopt, true));
    EXPECT_EQ(test::ReadBytes(streamed), test::ReadBytes(whole)) << "utf8 " << utf8;
  }
}

// Saving goes row by row through a buffer; the file must hold exactly what writing the
// whole saved text at once gives, in both encodings, also for values with quote
// characters, characters the ANSI code page lacks and rows of unequal length.
TEST(Save, StreamedFileEqualsTheWholeTextWritten) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string alphabet = u"ab \"';ěš\u20AC\u4E2D\U0001F600";
  std::mt19937 random(11);
  test::TempDir dir;
  for (int round = 0; round < 12; ++round) {
    std::string csv;
    for (std::size_t r = 1 + random() % 40; r > 0; --r) {
      std::u16string line;
      for (std::size_t c = 1 + random() % 5; c > 0; --c) {
        if (!line.empty()) line += u';';
        for (std::size_t i = random() % 9; i > 0; --i) {
          const char16_t ch = alphabet[random() % alphabet.size()];
          if (ch == u';' || ch == u'"') continue;  // keep the columns as written
          line += ch;
        }
      }
      csv += platform::ToUtf8(line) + "\r\n";
    }
    test::FakeHost host;
    TDupDocument document(host);
    document.OpenFile(test::WriteFile(dir, "in.csv", kBom + csv));
    ASSERT_TRUE(host.messages.empty());
    document.Quote = round % 3 == 0 ? u"'" : u"\"";
    document.Separator = round % 2 == 0 ? u";" : u" | ";
    SCOPED_TRACE(testing::Message() << "round " << round);
    ASSERT_NO_FATAL_FAILURE(ExpectStreamedSaveEqualsWholeText(document, dir));
  }
}

// A UTF-16 file may hold lone surrogates. The table keeps them, and saving writes what
// encoding the UTF-16 text gives: one replacement character each in UTF-8, and a pair
// whose halves meet only once a dropped control character goes is one character.
TEST(Save, LoneSurrogatesFromUtf16SurviveOpenAndSave) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  test::TempDir dir;
  const std::u16string text =
      u"a\xD800"
      u"b;\xDC00\r\n\"\xDBFF\"\"\";\xD83D\x01\xDE00\r\n\xDFFF;\xD83D\xDE00\xD800\r\n";
  std::string bytes = "\xFF\xFE";
  for (const char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  test::FakeHost host;
  TDupDocument document(host);
  document.OpenFile(test::WriteFile(dir, "in.csv", bytes));
  ASSERT_TRUE(host.messages.empty());
  using Rows = std::vector<std::vector<std::u16string>>;
  EXPECT_EQ(document.Table().ToVectors(), (Rows{{u"a\xD800"
                                                 u"b",
                                                 u"\xDC00"},
                                                {u"\xDBFF\"", u"\xD83D\xDE00"},
                                                {u"\xDFFF", u"\xD83D\xDE00\xD800"}}));
  ASSERT_NO_FATAL_FAILURE(ExpectStreamedSaveEqualsWholeText(document, dir));
  EXPECT_EQ(test::ReadBytes(dir.File("streamed.csv")),
            kBom +
                "\"a\xEF\xBF\xBD"
                "b\";\"\xEF\xBF\xBD\"\r\n"
                "\"\xEF\xBF\xBD\"\"\";\"\xF0\x9F\x98\x80\"\r\n"
                "\"\xEF\xBF\xBD\";\"\xF0\x9F\x98\x80\xEF\xBF\xBD\"\r\n");
}

TEST(Save, BeforeAnyFileWritesAnEmptyFileUnderThePlaceholderName) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  test::TempDir dir;
  test::FakeHost host;
  TDupDocument document(host);
  EXPECT_EQ(document.SuggestedSaveName(), u"Soubor ..");
  document.Utf8 = true;
  const std::filesystem::path out = dir.File("empty.csv");
  std::ofstream(out) << "old content";
  ASSERT_TRUE(document.SaveToFile(test::TempDir::U16(out)));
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

TEST(Save, EncodingFollowsHowTheFileWasReadNotTheUtf8Box) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  test::TempDir dir;
  const struct {
    const char* label;
    std::string bytes;
    bool utf8Box;
    TSaveEncoding preferred;
  } cases[] = {
      {"UTF-8 mark", kBom + "a;b\r\n", false, TSaveEncoding::kUtf8},
      {"UTF-16 mark",
       std::string("\xFF\xFE"
                   "a\0",
                   4),
       false, TSaveEncoding::kUtf8},
      {"detected UTF-8", "\xC5\x99;b\n", false, TSaveEncoding::kUtf8},
      {"the UTF-8 option", "a;b\r\n", true, TSaveEncoding::kUtf8},
      {"1250", "\xF8;b\r\n", false, TSaveEncoding::kAnsi},
      {"ASCII", "a;b\r\n", false, TSaveEncoding::kAnsi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::FakeHost host;
    TDupDocument document(host);
    document.Utf8 = c.utf8Box;
    document.OpenFile(test::WriteFile(dir, "in.csv", c.bytes));
    ASSERT_TRUE(host.messages.empty());
    EXPECT_EQ(document.PreferredSaveEncoding(), c.preferred);
    // The box is for reading: ticking it now changes nothing about the save.
    document.Utf8 = !c.utf8Box;
    EXPECT_EQ(document.PreferredSaveEncoding(), c.preferred);
    const std::filesystem::path out = dir.File("out.csv");
    ASSERT_TRUE(document.SaveToFile(test::TempDir::U16(out)));
    EXPECT_EQ(test::ReadBytes(out).starts_with(kBom), c.preferred == TSaveEncoding::kUtf8);
  }
}

TEST(Save, AnsiLossCountsTheValuesTheCodePageCannotHold) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  test::TempDir dir;
  test::FakeHost host;
  TDupDocument document(host);
  document.OpenFile(test::WriteFile(dir, "in.csv",
                                    kBom + "jméno;město\r\nSøren;Århus\r\nŘíha;Brno\r\n"
                                           "Ωmega;x\r\n"));
  const TAnsiLoss loss = document.AnsiLoss();
  EXPECT_EQ(loss.Values, 3u);
  EXPECT_EQ(loss.Example, u"Søren");
  EXPECT_EQ(document.AnsiLoss(true).Values, 1u);
  EXPECT_EQ(TDupDocument::AnsiEncodingName(), u"Windows-1250");

  // Saved in ANSI anyway, they get the code page's substitutes.
  const std::filesystem::path out = dir.File("out.csv");
  ASSERT_TRUE(document.SaveToFile(test::TempDir::U16(out), TSaveEncoding::kAnsi));
  const std::string bytes = test::ReadBytes(out);
  EXPECT_FALSE(bytes.starts_with(kBom));
  EXPECT_NE(bytes.find("\"\xD8\xED"
                       "ha\";\"Brno\""),
            std::string::npos);
}

// For any table, saving and opening again with the same separator and quote gives the same
// table: values with the quote character, the separator, line breaks of every kind, TABs,
// other control characters, empty values and letters of any script; in UTF-8 always, in
// the ANSI code page when it holds every character.
TEST(Save, RoundTripKeepsEveryValue) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string czech = u"ab \"';,|ěščřžýáíéŮ";
  const std::u16string any =
      u"ab \"';,|\r\n\t\x01\x1F"
      u"ěščřžýáíé"
      u"øΩЖ中\U0001F600";
  std::mt19937 random(7);
  test::TempDir dir;
  int round = 0;
  int checked = 0;
  for (const TSaveEncoding encoding : {TSaveEncoding::kAnsi, TSaveEncoding::kUtf8}) {
    for (const std::u16string quote : {u"\"", u"'"}) {
      for (const std::u16string separator : {u";", u",", u"|", u"Tabulátor"}) {
        for (int variant = 0; variant < 4; ++variant) {
          const std::u16string& alphabet =
              encoding == TSaveEncoding::kAnsi && variant % 2 == 0 ? czech : any;
          const std::size_t columns = 1 + random() % 4;
          std::vector<std::vector<std::u16string>> rows;
          for (int r = 0; r < 1 + static_cast<int>(random() % 30); ++r) {
            std::vector<std::u16string> row;
            for (std::size_t c = 0; c < columns; ++c) {
              std::u16string value;
              const std::size_t length = random() % 8;
              for (std::size_t i = 0; i < length; ++i) {
                const char16_t ch = alphabet[random() % alphabet.size()];
                value += ch;
                // A surrogate goes with its partner: a lone one is no character.
                if (ch >= 0xD800 && ch <= 0xDBFF) value += alphabet[alphabet.find(ch) + 1];
                if (ch >= 0xDC00 && ch <= 0xDFFF) value.pop_back();
              }
              row.push_back(value);
            }
            rows.push_back(row);
          }
          // The table comes from a UTF-16 file written by the rules, so it holds exactly
          // `rows` (checked below).
          const std::string name = "rt" + std::to_string(round++) + ".csv";
          const char16_t sep = separator == u"Tabulátor" ? u'\t' : separator[0];
          std::u16string text;
          for (const auto& row : rows) {
            for (std::size_t c = 0; c < row.size(); ++c) {
              if (c > 0) text += sep;
              text += quote;
              for (char16_t ch : row[c]) {
                text += ch;
                if (ch == quote[0]) text += ch;
              }
              text += quote;
            }
            text += u"\r\n";
          }
          std::string bytes = "\xFF\xFE";
          for (char16_t ch : text) {
            bytes += static_cast<char>(ch & 0xFF);
            bytes += static_cast<char>(ch >> 8);
          }
          test::FakeHost host;
          TDupDocument writer(host);
          writer.Separator = separator;
          writer.Quote = quote;
          writer.OpenFile(test::WriteFile(dir, name, bytes));
          ASSERT_TRUE(host.messages.empty());
          ASSERT_EQ(writer.Table().ToVectors(), rows) << "round " << round;
          if (encoding == TSaveEncoding::kAnsi && writer.AnsiLoss(true).Values > 0) continue;

          const std::filesystem::path out = dir.File("saved-" + name);
          ASSERT_TRUE(writer.SaveToFile(test::TempDir::U16(out), encoding));
          // An ANSI file whose bytes happen to be valid UTF-8 reads as UTF-8; real text in
          // 1250 practically never does, random short values can.
          const std::string saved = test::ReadBytes(out);
          if (encoding == TSaveEncoding::kAnsi && platform::FromUtf8Strict(saved) &&
              std::any_of(saved.begin(), saved.end(), [](char b) { return b & 0x80; })) {
            continue;
          }
          TDupDocument reader(host);
          reader.Separator = separator;
          reader.Quote = quote;
          reader.OpenFile(test::TempDir::U16(out));
          ASSERT_TRUE(host.messages.empty());
          EXPECT_EQ(reader.Table().ToVectors(), rows)
              << "round " << round << " quote " << int(quote[0]) << " separator " << int(sep);
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 40);
}

}  // namespace
}  // namespace zd

namespace zd {
namespace {

// Saving over the opened file when the write fails halfway: the file on disk is the one
// that was opened, and the document says why. A file size limit makes every write past
// it fail, much as a disk that fills up does, but only for this process.
TEST(Save, FailedSaveOverTheOpenedFileLeavesItAsItWas) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  test::TempDir dir;
  test::FakeHost host;
  TDupDocument document(host);
  std::string csv = "jméno;město\r\n";
  for (int i = 0; i < 100000; ++i) csv += "Novák" + std::to_string(i) + ";Brno\r\n";
  const std::u16string path = test::WriteFile(dir, "in.csv", csv);
  document.OpenFile(path);
  ASSERT_TRUE(host.messages.empty());

  rlimit unlimited{};
  ::getrlimit(RLIMIT_FSIZE, &unlimited);
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = unlimited;
  limit.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const platform::TResult saved = document.SaveToFile(path, TSaveEncoding::kUtf8);
  ::setrlimit(RLIMIT_FSIZE, &unlimited);
  std::signal(SIGXFSZ, previous);

  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.Failure().Text(), u"Soubor je příliš velký.");
  EXPECT_EQ(test::ReadBytes(platform::ToPath(path)), csv);
}

}  // namespace
}  // namespace zd

namespace zd {
namespace {

// Saved in the form it was read in, a delimited text file gives back the same bytes
// (every value quoted) and reads back into the same table.
TEST(Save, InPlaceKeepsTheFileForm) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  const struct {
    const char* label;
    std::string bytes;
    std::string saved;
    std::u16string_view encodingName;
  } cases[] = {
      {"UTF-8 without a mark, LF", "jm\xC3\xA9no;x\nA;\"b\"\"c\"\n",
       "\"jm\xC3\xA9no\";\"x\"\n\"A\";\"b\"\"c\"\n", u"UTF-8"},
      {"UTF-8 with a mark, CR LF", kBom + "a;b\r\nc;d\r\n", kBom + "\"a\";\"b\"\r\n\"c\";\"d\"\r\n",
       u"UTF-8"},
      {"1250, commas found", "jm\xE9no,x\r\nJi\xF8\xED,y\r\n",
       "\"jm\xE9no\",\"x\"\r\n\"Ji\xF8\xED\",\"y\"\r\n", u"Windows-1250"},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0a\0;\0b\0\n", 10),
       std::string("\xFE\xFF\0\"\0a\0\"\0;\0\"\0b\0\"\0\n", 18), u"UTF-16 BE"},
      {"a TAB-separated .txt", "a\tb\r\nc\td\r\n", "\"a\"\t\"b\"\r\n\"c\"\t\"d\"\r\n",
       u"Windows-1250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    test::FakeHost host;
    TDupDocument document(host);
    const std::string name =
        std::string(c.label).find(".txt") != std::string::npos ? "t.txt" : "t.csv";
    const std::u16string path = test::WriteFile(dir, name, c.bytes);
    ASSERT_TRUE(document.OpenFile(path, true));
    const auto table = document.Table().ToVectors();
    ASSERT_TRUE(document.TextFormat());
    EXPECT_EQ(TDupDocument::EncodingName(*document.TextFormat()), c.encodingName);
    ASSERT_TRUE(document.SaveToFile(path, *document.TextFormat()));
    EXPECT_EQ(test::ReadBytes(dir.File(name)), c.saved);
    ASSERT_TRUE(document.OpenFile(path, true));
    EXPECT_EQ(document.Table().ToVectors(), table);
  }
}

TEST(Save, SavedToMakesTheDocumentThatFile) {
  platform::ScopedSettings settings("cs_CZ.UTF-8");
  test::TempDir dir;
  test::FakeHost host;
  TDupDocument document(host);
  host.document = &document;
  ASSERT_TRUE(document.OpenFile(test::WriteCsv(dir, "a.csv", test::kTwoGroupsSample)));
  document.AddKeyColumns({1});
  document.DeleteCheckedRecords();
  ASSERT_TRUE(document.Modified());
  const std::u16string other = test::TempDir::U16(dir.File("b.csv"));
  const TTextFileFormat format = document.SaveFormat(TSaveEncoding::kAnsi);
  ASSERT_TRUE(document.SaveToFile(other, format));
  document.SavedTo(other, format);
  EXPECT_EQ(document.PathText(), other);
  EXPECT_EQ(host.title, u"b.csv - Zdvojky");
  EXPECT_FALSE(document.Modified());
  EXPECT_EQ(document.TextFormat(), format);
  EXPECT_EQ(document.ResultText(), u"Uloženo do b.csv (Windows-1250).");
  // The history stays: undo makes the document differ from the file it now is.
  document.Undo();
  EXPECT_TRUE(document.Modified());

  document.CloseFile();
  EXPECT_EQ(document.PathText(), u"Soubor ...");
  EXPECT_EQ(host.title, u"Zdvojky");
  EXPECT_FALSE(document.HasFile());
  EXPECT_FALSE(document.CanUndo());
  EXPECT_TRUE(document.Records().empty());
  EXPECT_TRUE(document.KeyColumns().empty());
  EXPECT_EQ(document.CountText(), u"");
}

}  // namespace
}  // namespace zd
