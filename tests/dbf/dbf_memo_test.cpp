#include "dbf/dbf_memo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbf/dbf_builder.h"
#include "platform/codepage.h"
#include "platform/settings.h"

namespace zd::dbf {
namespace {

using testing::Be32;
using testing::Le32;
using testing::TableBuilder;
using testing::TempDir;

// A memo file: a header block, then blocks of blockSize bytes put at their numbers.
class MemoBuilder {
 public:
  MemoBuilder(std::size_t blockSize, std::string header)
      : size_(blockSize), bytes_(std::move(header)) {
    bytes_.resize(std::max<std::size_t>(bytes_.size(), 512), '\0');
  }
  MemoBuilder& At(std::size_t block, const std::string& data) {
    const std::size_t at = block * size_;
    if (bytes_.size() < at + data.size()) bytes_.resize(at + data.size(), '\0');
    bytes_.replace(at, data.size(), data);
    return *this;
  }
  MemoBuilder& PadTo(std::size_t length) {
    bytes_.resize(length, '\0');
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::size_t size_;
  std::string bytes_;
};

const std::string kSizedMarker("\xFF\xFF\x08\x00", 4);

std::string DbtHeader(std::uint16_t blockSize) {
  std::string h(512, '\0');
  TableBuilder::Put16(h, 20, blockSize);
  return h;
}
std::string FptHeader(std::uint16_t blockSize) {
  std::string h(512, '\0');
  h[6] = static_cast<char>(blockSize >> 8), h[7] = static_cast<char>(blockSize & 0xFF);
  return h;
}
std::string FoxMemo(const std::string& text) {
  return Be32(1) + Be32(std::uint32_t(text.size())) + text;
}
std::string Block(std::uint32_t n) {
  std::string s = std::to_string(n);
  return std::string(10 - s.size(), ' ') + s;
}

class DbfMemoTest : public ::testing::Test {
 protected:
  std::vector<std::u16string> Memos(std::uint8_t version, const std::string& memoExt,
                                    const std::string& memo, const std::vector<std::string>& fields,
                                    int width = 10, std::uint8_t langId = 0xC8) {
    TableBuilder builder({{"POZN", 'M', width}});
    builder.Version(version).LangId(langId);
    for (const auto& f : fields) builder.Record({f});
    const auto p = dir_.Write("m.dbf", builder.Bytes());
    if (!memoExt.empty()) dir_.Write("m" + memoExt, memo);
    TDbf table;
    testing::OpenPath(table, p);
    std::vector<std::u16string> texts;
    for (table.First(); !table.Eof(); table.Next()) texts.push_back(table.FieldText(0));
    return texts;
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  TempDir dir_;
};

TEST_F(DbfMemoTest, DbaseTerminatedMemos) {
  const std::string memo = MemoBuilder(512, DbtHeader(0))
                               .At(1, "Hello\x1A\x1A")
                               .At(2, std::string("A\x1A"
                                                  "B") +
                                          std::string(100, 'c') + "\x1A\x1A")
                               .At(3, "next\x1A" + std::string(1, '\0'))
                               .At(4, std::string(511, 'x') + "\x1A")
                               .At(5, "\x1A\x1A")
                               .Bytes();
  const auto texts =
      Memos(0x83, ".dbt", memo, {Block(1), Block(2), Block(4), "          ", "abc", Block(99)});
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[0], u"Hello");
  // The first 0x1A of block 2 is no end: the whole block, then block 3 up to its end.
  std::u16string whole =
      u"A\x1A"
      u"B" +
      std::u16string(100, u'c') + u"\x1A\x1A";
  whole.resize(512, u'\0');
  EXPECT_EQ(texts[1], whole + u"next");
  EXPECT_EQ(texts[2], std::u16string(511, u'x'));  // the end pair split across blocks
  EXPECT_EQ(texts[3], u"");
  EXPECT_EQ(texts[4], u"");
  EXPECT_EQ(texts[5], u"");  // beyond the end of the file
}

// A .dbt whose memos have no end bytes (a damaged file, or a careless writer): each memo
// ends where the table's next memo starts, deleted records' memos included, instead of
// running on to the end of the file.
TEST_F(DbfMemoTest, MemosWithoutEndBytesEndWhereTheNextMemoStarts) {
  const std::string memo = MemoBuilder(512, DbtHeader(0))
                               .At(1, std::string(512, 'a'))
                               .At(2, std::string(300, 'b'))
                               .At(3, std::string(512, 'c'))
                               .At(4, std::string(512, 'd'))
                               .At(5, std::string(700, 'e') + "\x1A\x1A")  // blocks 5 and 6
                               .At(7, std::string(10, 'f'))
                               .Bytes();
  TableBuilder builder({{"POZN", 'M', 10}});
  builder.Version(0x83);
  for (int block : {1, 2, 3, 4, 5, 7, 1}) builder.Record({Block(block)}, block == 3 ? '*' : ' ');
  const auto p = dir_.Write("m.dbf", builder.Bytes());
  dir_.Write("m.dbt", memo);
  TDbf table;
  testing::OpenPath(table, p);
  const std::u16string a(512, u'a');
  EXPECT_EQ(testing::ReadRows(table),
            (testing::Rows{{a},
                           {std::u16string(300, u'b') + std::u16string(212, u'\0')},
                           {std::u16string(512, u'd')},
                           {std::u16string(700, u'e')},
                           // The last memo runs to the end of its last block.
                           {std::u16string(10, u'f') + std::u16string(502, u'\0')},
                           {a}}));
}

// Records of a damaged table that all point at one large memo would make a text many
// times the size of the files; past a bound the memo file is reported as damaged.
TEST_F(DbfMemoTest, SharedMemoBlocksAreBoundedByWhatTheFilesHold) {
  auto table = [&](int records, std::size_t memoLength) {
    TableBuilder builder({{"POZN", 'M', 4}});
    builder.Version(0x30);
    for (int r = 0; r < records; ++r) builder.Record({Le32(1)});
    const auto p = dir_.Write("s.dbf", builder.Bytes());
    dir_.Write("s.fpt",
               MemoBuilder(64, FptHeader(64)).At(1, FoxMemo(std::string(memoLength, 'x'))).Bytes());
    return p;
  };
  {
    // A thousand records sharing a short memo is fine.
    TDbf small;
    testing::OpenPath(small, table(1000, 100));
    const testing::Rows rows = testing::ReadRows(small);
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows.back(), std::vector<std::u16string>{std::u16string(100, u'x')});
  }
  // 200 records sharing 200,000 bytes would be 40 MB of text from 200 KB of files.
  TDbf large;
  testing::OpenPath(large, table(200, 200000));
  const std::int64_t files = std::int64_t(std::filesystem::file_size(dir_.Path() / "s.dbf") +
                                          std::filesystem::file_size(dir_.Path() / "s.fpt"));
  EXPECT_EQ(large.MemoBudget(), TDbf::kMemoBudgetFactor * files + TDbf::kMemoBudgetAllowance);
  int read = 0;
  try {
    for (large.First(); !large.Eof(); large.Next(), ++read) (void)large.FieldText(0);
    ADD_FAILURE() << "no failure";
  } catch (const EDbfError& e) {
    EXPECT_EQ(e.Info().fault, TDbfFault::kMemoDamaged);
    EXPECT_EQ(e.Info().fieldName, u"POZN");
    EXPECT_EQ(e.Info().file, platform::FromPath(dir_.Path() / "s.fpt"));
    EXPECT_THAT(e.what(), ::testing::StartsWith("Memo file \""));
  }
  EXPECT_EQ(read, large.MemoBudget() / 200000);
}

TEST_F(DbfMemoTest, DbaseSizedMemosAndBlockSizes) {
  const std::string sized = kSizedMarker + Le32(13) + "Hello";
  EXPECT_EQ(Memos(0x8B, ".dbt", MemoBuilder(64, DbtHeader(64)).At(2, sized).Bytes(), {Block(2)}),
            std::vector<std::u16string>{u"Hello"});
  // Block size 0 in a dBase IV header reads as 512.
  EXPECT_EQ(Memos(0x8B, ".dbt", MemoBuilder(512, DbtHeader(0)).At(1, sized).Bytes(), {Block(1)}),
            std::vector<std::u16string>{u"Hello"});
  // dBase III always uses 512, whatever the header says.
  EXPECT_EQ(Memos(0x83, ".dbt", MemoBuilder(512, DbtHeader(64)).At(1, "abc\x1A\x1A").Bytes(),
                  {Block(1)}, 10, 0),
            std::vector<std::u16string>{u"abc"});
  // A negative length or one past the end takes what the file holds, never more.
  const std::string negative = kSizedMarker + Le32(3) + "tail";
  EXPECT_EQ(
      Memos(0x8B, ".dbt", MemoBuilder(512, DbtHeader(512)).At(1, negative).Bytes(), {Block(1)}),
      std::vector<std::u16string>{u"tail"});
  const std::string huge = kSizedMarker + Le32(0x7FFFFFF0) + "end";
  EXPECT_EQ(Memos(0x8B, ".dbt", MemoBuilder(512, DbtHeader(512)).At(1, huge).Bytes(), {Block(1)}),
            std::vector<std::u16string>{u"end"});
  // Blocks smaller than a block header.
  EXPECT_EQ(Memos(0x8B, ".dbt", MemoBuilder(4, DbtHeader(4)).At(200, sized).Bytes(), {Block(200)}),
            std::vector<std::u16string>{u"Hello"});
  EXPECT_EQ(
      Memos(0x8B, ".dbt", MemoBuilder(1, DbtHeader(1)).At(600, "xy\x1A\x1A").Bytes(), {Block(600)}),
      std::vector<std::u16string>{u"xy"});
}

TEST_F(DbfMemoTest, FoxProMemos) {
  std::string long600;
  for (int i = 0; i < 600; ++i) long600.push_back(static_cast<char>('a' + i % 26));
  const std::string memo =
      MemoBuilder(64, FptHeader(64)).At(8, FoxMemo(long600)).At(30, FoxMemo("")).Bytes();
  const auto texts = Memos(0x30, ".fpt", memo, {Le32(8), Le32(0), Le32(30)}, 4);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(platform::ToUtf8(texts[0]), long600);
  EXPECT_EQ(texts[1], u"");
  EXPECT_EQ(texts[2], u"");
  // Block size 0 reads as 512 and the file is left as it is.
  const std::string zero = MemoBuilder(512, FptHeader(0)).At(1, FoxMemo("nula")).Bytes();
  EXPECT_EQ(Memos(0x30, ".fpt", zero, {Le32(1)}, 4), std::vector<std::u16string>{u"nula"});
  EXPECT_EQ(TempDir::Read(dir_.Path() / "m.fpt"), zero);
  // A length with the top bit set takes the rest of the file.
  const std::string negative =
      MemoBuilder(64, FptHeader(64)).At(9, Be32(1) + Be32(0x80000000) + "rest").Bytes();
  EXPECT_EQ(Memos(0x30, ".fpt", negative, {Le32(9)}, 4), std::vector<std::u16string>{u"rest"});
  // Ten-character block numbers in FoxPro.
  EXPECT_EQ(Memos(0x30, ".fpt", zero, {Block(1)}, 10), std::vector<std::u16string>{u"nula"});
}

TEST_F(DbfMemoTest, MissingMemoFileGivesEmptyMemos) {
  EXPECT_EQ(Memos(0x83, "", "", {Block(1)}), std::vector<std::u16string>{u""});
  EXPECT_EQ(Memos(0x30, "", "", {Le32(1)}, 4), std::vector<std::u16string>{u""});
}

TEST_F(DbfMemoTest, MemoFileFoundWhateverTheCaseOfItsExtension) {
  EXPECT_EQ(Memos(0x83, ".DBT", MemoBuilder(512, DbtHeader(0)).At(1, "velka\x1A\x1A").Bytes(),
                  {Block(1)}),
            std::vector<std::u16string>{u"velka"});
}

TEST_F(DbfMemoTest, MemoTextFollowsTheTableCodePage) {
  const std::u16string czech = u"Poznámka: žluťoučký kůň úpěl ďábelské ódy";
  const std::string in852 = *platform::Encode(852, czech);
  EXPECT_EQ(Memos(0x83, ".dbt", MemoBuilder(512, DbtHeader(0)).At(1, in852 + "\x1A\x1A").Bytes(),
                  {Block(1)}, 10, 0x64),
            std::vector<std::u16string>{czech});
  // A UTF-8 character across the 512th and 513th bytes stays whole.
  const std::string utf8 = std::string(511, 'a') + "ř" + "b";
  TDbfGlobals::Instance().SetDefaultOpenCodePage(65001);
  const auto texts = Memos(
      0x30, ".fpt", MemoBuilder(512, FptHeader(512)).At(1, FoxMemo(utf8)).Bytes(), {Le32(1)}, 4, 0);
  TDbfGlobals::Instance().SetDefaultOpenCodePage(1250);
  EXPECT_EQ(texts, std::vector<std::u16string>{std::u16string(511, u'a') + u"řb"});
}

TEST_F(DbfMemoTest, BinaryAndGeneralFieldsReadEveryByteAsAnsi) {
  TableBuilder builder({{"DATA", 'B', 10}, {"OLE", 'G', 10}});
  builder.Version(0x8B).LangId(0x64).Record({Block(1), Block(1)});
  const auto p = dir_.Write("b.dbf", builder.Bytes());
  dir_.Write("b.dbt", MemoBuilder(512, DbtHeader(512))
                          .At(1, kSizedMarker + Le32(12) + std::string("\x9A\0", 2) + "x" + "\xFD")
                          .Bytes());
  TDbf table;
  testing::OpenPath(table, p);
  EXPECT_EQ(table.FieldText(0), std::u16string(u"š\0xý", 4));
  EXPECT_EQ(table.FieldText(1), std::u16string(u"š\0xý", 4));
}

}  // namespace
}  // namespace zd::dbf
