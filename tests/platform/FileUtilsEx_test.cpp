#include "platform/FileUtilsEx.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/settings.h"
#include "platform/utf.h"
#include "support/MemoryLimit.h"
#include "support/TempDir.h"

namespace zd {
namespace {

namespace fs = std::filesystem;

class FileUtilsExTest : public ::testing::Test {
 protected:
  std::u16string Path(const char* name) const { return platform::FromPath(dir_ / name); }

  std::u16string WriteBytes(const std::string& bytes, const char* name = "f.txt") const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return Path(name);
  }

  std::string ReadBytes(const std::u16string& path) const {
    std::ifstream in(platform::ToPath(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // The text a table reads from the file, decoded; "old" stays when the read fails.
  static platform::TResult ReadTable(const std::u16string& path, bool forceUtf8,
                                     std::u16string& text, TTextEncoding& encoding) {
    TTextBytes bytes;
    TTextEncoding found = TTextEncoding::kAnsi;
    platform::TResult read = ReadTextTableBytes(path, forceUtf8, bytes, found);
    if (!read) return read;
    text.clear();
    platform::AppendFromUtf8Lossless({bytes.data.get() + bytes.begin, bytes.size - bytes.begin},
                                     text);
    encoding = found;
    return read;
  }
  static std::u16string ReadTable(const std::u16string& path, bool forceUtf8 = false) {
    std::u16string text;
    TTextEncoding encoding;
    EXPECT_TRUE(ReadTable(path, forceUtf8, text, encoding));
    return text;
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};  // ANSI 1250
  test::TempDir tmp_;
  const fs::path dir_ = tmp_.Path();
};

TEST_F(FileUtilsExTest, DecodesByByteOrderMarkOrAnsi) {
  const struct {
    const char* label;
    std::string bytes;
    std::u16string plain;   // as found
    std::u16string forced;  // forcing UTF-8
  } cases[] = {
      {"empty", "", u"", u""},
      {"only UTF-16LE mark", "\xFF\xFE", u"", u""},
      {"only UTF-8 mark", "\xEF\xBB\xBF", u"", u""},
      {"UTF-16LE",
       std::string("\xFF\xFE"
                   "a\0",
                   4),
       u"a", u"a"},
      {"UTF-16LE odd last byte",
       std::string("\xFF\xFE"
                   "a\0b",
                   5),
       u"a", u"a"},
      {"UTF-16BE", std::string("\xFE\xFF\0a\x01\x61", 6), u"a\u0161", u"a\u0161"},
      // FF FE wins over FE FF: the little-endian mark is looked for first.
      {"UTF-16LE before BE", std::string("\xFF\xFE\xFE\xFF", 4), u"\uFFFE", u"\uFFFE"},
      {"UTF-8", "\xEF\xBB\xBFp\xC5\x99\xC3\xAD", u"p\u0159\u00ED", u"p\u0159\u00ED"},
      // A byte outside any UTF-8 sequence is read as the ANSI character for it, forced
      // or after a mark: nothing of the file is lost.
      {"UTF-8 lone lead byte",
       "\xEF\xBB\xBF"
       "abc\xC3",
       u"abc\u0102", u"abc\u0102"},
      {"UTF-8 overlong", "\xEF\xBB\xBF\xC0\xAF", u"\u0154\u017B", u"\u0154\u017B"},
      {"UTF-8 surrogate", "\xEF\xBB\xBF\xED\xA0\x80", u"\u00ED\u00A0\u20AC", u"\u00ED\u00A0\u20AC"},
      {"UTF-8 with 1250 letters", "\xEF\xBB\xBF\xC5\x99\xE1", u"\u0159\u00E1", u"\u0159\u00E1"},
      {"partial mark is ANSI", "\xEF\xBB", u"\u010F\u00BB", u"\u010F\u00BB"},
      {"1250 text", "P\xF8\xED\x6C\x69\x9A \x9Elu\x9Dou\xE8k\xFD",
       u"P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD",
       u"P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD"},
      {"controls kept", std::string("a\0\r\n\x1A", 5), std::u16string(u"a\0\r\n\x1A", 5),
       std::u16string(u"a\0\r\n\x1A", 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::u16string path = WriteBytes(c.bytes);
    EXPECT_EQ(ReadTable(path), c.plain);
    EXPECT_EQ(ReadTable(path, true), c.forced);
  }
}

TEST_F(FileUtilsExTest, ForcedUtf8DecodesTheFileBytesNotTheAnsiText) {
  // 1257 has no character for A1, so the ANSI text of C5 A1 cannot be turned back into
  // these bytes; in UTF-8 they are š.
  platform::ScopedSettings baltic("lt_LT.UTF-8");
  EXPECT_EQ(ReadTable(WriteBytes("\xC5\xA1"), true), u"\u0161");
}

TEST_F(FileUtilsExTest, TextTablesDetectUnmarkedUtf8) {
  const struct {
    const char* label;
    std::string bytes;
    bool forced;
    std::u16string text;
    TTextEncoding encoding;
  } cases[] = {
      {"UTF-8 without a mark", "p\xC5\x99\xC3\xAD;Nov\xC3\xA1k", false, u"p\u0159\u00ED;Nov\u00E1k",
       TTextEncoding::kUtf8},
      {"1250", "P\xF8\xEDli\x9A", false, u"P\u0159\u00EDli\u0161", TTextEncoding::kAnsi},
      {"plain ASCII stays ANSI", "abc;d", false, u"abc;d", TTextEncoding::kAnsi},
      // The rule has no exception for 1250 text that happens to be valid UTF-8 (Ă followed
      // by a caron): it reads as UTF-8.
      {"1250 bytes that form valid UTF-8", "\xC3\xA1", false, u"\u00E1", TTextEncoding::kUtf8},
      {"valid up to the last byte", "\xC5\x99\xE1", false, u"\u0139\u2122\u00E1",
       TTextEncoding::kAnsi},
      {"forced UTF-8 keeps 1250 bytes", "\xC5\x99\xE1", true, u"\u0159\u00E1",
       TTextEncoding::kUtf8},
      {"forced on plain ASCII", "abc", true, u"abc", TTextEncoding::kUtf8},
      {"a mark decides",
       "\xEF\xBB\xBF"
       "a\xE1",
       false, u"a\u00E1", TTextEncoding::kUtf8},
      {"UTF-16 mark", std::string("\xFE\xFF\x01\x59", 4), true, u"\u0159", TTextEncoding::kUtf16BE},
      {"empty", "", false, u"", TTextEncoding::kAnsi},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::u16string text = u"old";
    TTextEncoding encoding = TTextEncoding::kUtf16LE;
    ASSERT_TRUE(ReadTable(WriteBytes(c.bytes), c.forced, text, encoding));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(encoding, c.encoding);
  }
}

TEST_F(FileUtilsExTest, TextTableReadFailuresSayWhy) {
  const std::u16string locked = WriteBytes("x", "locked.csv");
  fs::permissions(platform::ToPath(locked), fs::perms::none);
  const bool rootReadsAnyway = std::ifstream(platform::ToPath(locked)).is_open();
  const struct {
    const char* label;
    std::u16string path;
    std::u16string failure;
  } cases[] = {
      {"missing", Path("missing.csv"), u"Soubor nebyl nalezen."},
      {"directory", platform::FromPath(dir_), u"Cesta nevede k souboru, ale ke složce."},
      {"no permission", locked, rootReadsAnyway ? u"" : u"Ke čtení souboru chybí oprávnění."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.failure.empty()) continue;
    std::u16string text = u"before";
    TTextEncoding encoding;
    const platform::TResult read = ReadTable(c.path, false, text, encoding);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.Failure().Reason, c.failure);
    EXPECT_FALSE(read.Failure().Detail.empty()) << "the system's own text";
    EXPECT_EQ(text, u"before");
  }
}

// No length limit of its own: a file of 4 GiB and more is read as far as memory allows,
// and where it does not, the failure says so before anything else happens.
TEST_F(FileUtilsExTest, LargeFilesAreLimitedOnlyByMemory) {
  if (!test::AddressSpaceLimitWorks()) GTEST_SKIP() << "no address space limit here";
  const fs::path big = dir_ / "big.txt";
  { std::ofstream(big, std::ios::binary) << "a"; }
  std::error_code error;
  fs::resize_file(big, (std::uintmax_t{1} << 32) + 10, error);  // sparse: no disk space needed
  if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
  const auto run = test::RunWithinMemory(std::size_t{64} << 20, [&] {
    TTextBytes bytes;
    TTextEncoding encoding;
    const platform::TResult read =
        ReadTextTableBytes(platform::FromPath(big), false, bytes, encoding);
    platform::TFileBytes whole;
    const platform::TResult wholeRead = platform::ReadWholeFile(platform::FromPath(big), whole);
    return !read && read.Failure().Reason == platform::kOutOfMemoryText &&
           read.Failure().Detail == u"4294967307 bytes for the file" && !wholeRead &&
           wholeRead.Failure().Reason == platform::kOutOfMemoryText && !bytes.data;
  });
  EXPECT_EQ(run, test::TLimitedRun::kDone);
}

TEST_F(FileUtilsExTest, ReadSharedReadsAFileOpenForWriting) {
  const std::u16string path = WriteBytes("abc");
  std::ofstream writer(platform::ToPath(path), std::ios::binary | std::ios::app);
  writer << "def" << std::flush;
  EXPECT_EQ(ReadTable(path), u"abcdef");
}

TEST_F(FileUtilsExTest, FileHeadsAndWholeFiles) {
  const std::u16string path = WriteBytes("abcdef");
  std::string head;
  std::uint64_t size = 0;
  ASSERT_TRUE(platform::ReadFileHead(path, 4, head, size));
  EXPECT_EQ(head, "abcd");
  EXPECT_EQ(size, 6u);
  ASSERT_TRUE(platform::ReadFileHead(path, 100, head, size));
  EXPECT_EQ(head, "abcdef");
  std::string whole;
  ASSERT_TRUE(platform::ReadWholeFile(path, whole));
  EXPECT_EQ(whole, "abcdef");
  for (const std::u16string& bad : {Path("missing"), platform::FromPath(dir_), std::u16string()}) {
    head = "before";
    EXPECT_FALSE(platform::ReadFileHead(bad, 4, head, size));
    EXPECT_FALSE(platform::ReadWholeFile(bad, whole));
    EXPECT_EQ(head, "before");
    EXPECT_EQ(whole, "abcdef");
  }
}

TEST_F(FileUtilsExTest, WritesEncodingAndMark) {
  const struct {
    const char* label;
    std::u16string text;
    std::optional<TTextEncoding> encoding;
    bool preamble;
    std::string bytes;
  } cases[] = {
      {"UTF-8 with mark", u"ab", TTextEncoding::kUtf8, true,
       "\xEF\xBB\xBF"
       "ab"},
      {"UTF-8 without mark", u"\u0159", TTextEncoding::kUtf8, false, "\xC5\x99"},
      {"ANSI has no mark", u"ab", TTextEncoding::kAnsi, true, "ab"},
      {"no encoding is ANSI", u"\u0159\u00E1", std::nullopt, true, "\xF8\xE1"},
      {"missing letter substituted", u"a\u4E2D", std::nullopt, false, "a?"},
      {"UTF-16LE", u"a\u0159", TTextEncoding::kUtf16LE, true,
       std::string("\xFF\xFE"
                   "a\0\x59\x01",
                   6)},
      {"UTF-16BE", u"a", TTextEncoding::kUtf16BE, true, std::string("\xFE\xFF\0a", 4)},
      {"empty text, not even a mark", u"", TTextEncoding::kUtf8, true, ""},
      {"lone surrogate in UTF-8", u"a\xD800", TTextEncoding::kUtf8, false, "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A longer file first: the new content replaces all of it.
    const std::u16string path = WriteBytes(std::string(100, 'x'));
    EXPECT_TRUE(WriteTextFile(c.text, path, c.encoding, c.preamble));
    EXPECT_EQ(ReadBytes(path), c.bytes);
  }
}

TEST_F(FileUtilsExTest, WrittenTextReadsBackTheSame) {
  const std::u16string text = u"jm\u00E9no;p\u0159\u00EDjmen\u00ED\r\n\U0001F600;\"x\"\r\n";
  for (TTextEncoding encoding :
       {TTextEncoding::kUtf8, TTextEncoding::kUtf16LE, TTextEncoding::kUtf16BE}) {
    const std::u16string path = Path("round.txt");
    ASSERT_TRUE(WriteTextFile(text, path, encoding, true));
    EXPECT_EQ(ReadTable(path), text) << static_cast<int>(encoding);
  }
}

TEST_F(FileUtilsExTest, WritingFailsWhereItCannotWrite) {
  EXPECT_FALSE(WriteTextFile(u"a", Path("no/such/dir.txt"), std::nullopt, true));
  EXPECT_FALSE(WriteTextFile(u"a", platform::FromPath(dir_), std::nullopt, true));

  // Another writer holds the file: it is neither truncated nor written.
  const std::u16string path = WriteBytes("keep");
  const int other = ::open(platform::ToPath(path).c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(WriteTextFile(u"new", path, TTextEncoding::kUtf8, true));
  ::close(other);
  EXPECT_EQ(ReadBytes(path), "keep");
  EXPECT_TRUE(WriteTextFile(u"new", path, TTextEncoding::kUtf8, false));
  EXPECT_EQ(ReadBytes(path), "new");
}

// The piecewise writer against WriteTextFile of the joined text, byte for byte: surrogate
// pairs split between pieces and across the writer's buffer, lone surrogates, characters
// the ANSI code page lacks, a text of nothing but empty pieces.
TEST_F(FileUtilsExTest, PiecewiseWriterWritesWhatTheWholeTextWrites) {
  const std::u16string alphabet = u"a;\"\r\n\u00E9\u0159\u20AC\u4E2D\U0001F600\xD800\xDC00";
  std::mt19937 random(14);
  std::vector<std::vector<std::u16string>> texts;
  texts.push_back({});
  texts.push_back({u"", u""});
  for (int n = 0; n < 30; ++n) {
    std::vector<std::u16string> pieces;
    for (std::size_t count = random() % 8; count > 0; --count) {
      std::u16string piece;
      for (std::size_t length = random() % 6; length > 0; --length) {
        piece += alphabet[random() % alphabet.size()];
      }
      pieces.push_back(piece);
    }
    texts.push_back(pieces);
  }
  // Longer than the writer's buffer, with a pair across its end and a lone high surrogate
  // at the end of the next one.
  std::u16string big(2500000, u'x');
  big[(1 << 20) - 1] = 0xD83D;
  big[1 << 20] = 0xDE00;
  big[(2 << 20) - 1] = 0xD83D;
  texts.push_back({big.substr(0, 700000), big.substr(700000, 1000000), big.substr(1700000)});

  const std::optional<TTextEncoding> encodings[] = {
      std::nullopt, TTextEncoding::kUtf8, TTextEncoding::kUtf16LE, TTextEncoding::kUtf16BE};
  for (std::size_t t = 0; t < texts.size(); ++t) {
    std::u16string whole;
    for (const std::u16string& piece : texts[t]) whole += piece;
    for (const auto& encoding : encodings) {
      for (const bool mark : {false, true}) {
        ASSERT_TRUE(WriteTextFile(whole, Path("whole.txt"), encoding, mark));
        TTextFileWriter writer(Path("pieces.txt"), encoding, mark);
        for (const std::u16string& piece : texts[t]) writer.Write(piece);
        ASSERT_TRUE(writer.Close());
        ASSERT_EQ(ReadBytes(Path("pieces.txt")), ReadBytes(Path("whole.txt")))
            << "text " << t << ", encoding " << (encoding ? static_cast<int>(*encoding) : -1)
            << ", mark " << mark;
      }
    }
  }
}

// UTF-8 bytes given as such go to the file a buffer at a time, on a second thread while
// the next buffer fills; pieces given as text between them must still land in order.
TEST_F(FileUtilsExTest, PiecewiseUtf8BytesKeepTheirOrderAcrossBuffers) {
  std::u16string whole;
  TTextFileWriter writer(Path("pieces.txt"), TTextEncoding::kUtf8, true);
  for (int n = 0; n < 300000; ++n) {
    const std::u16string line =
        u"Řádek " + platform::FromUtf8(std::to_string(n)) + u";Žluťoučký kůň\n";
    whole += line;
    // Mostly bytes, now and then a run of text pieces, as a save with a re-encoded row does.
    if (n % 50000 < 3) {
      writer.Write(line);
    } else {
      writer.WriteUtf8(platform::ToUtf8(line));
    }
  }
  ASSERT_TRUE(writer.Close());
  ASSERT_TRUE(WriteTextFile(whole, Path("whole.txt"), TTextEncoding::kUtf8, true));
  ASSERT_EQ(ReadBytes(Path("pieces.txt")), ReadBytes(Path("whole.txt")));
}

TEST_F(FileUtilsExTest, PiecewiseWriterFailsWhereItCannotWrite) {
  TTextFileWriter nowhere(Path("no/such/dir.txt"), std::nullopt, true);
  nowhere.Write(u"a");
  EXPECT_FALSE(nowhere.Close());

  // Another writer holds the file: it is neither truncated nor written.
  const std::u16string path = WriteBytes("keep");
  const int other = ::open(platform::ToPath(path).c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  TTextFileWriter held(path, TTextEncoding::kUtf8, true);
  held.Write(u"new");
  EXPECT_FALSE(held.Close());
  ::close(other);
  EXPECT_EQ(ReadBytes(path), "keep");
}

// Saving never truncates the file it replaces: a write that fails halfway must leave the
// old file whole. A file size limit is the seam: past it every write fails with EFBIG,
// much as a disk that fills up does, but only for this process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(FileUtilsExTest, FailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
  const std::string old(100000, 'o');
  const std::u16string big(3000000, u'n');  // more than one buffer of the piecewise writer
  const struct {
    const char* label;
    std::function<platform::TResult(const std::u16string&)> save;
  } writers[] = {
      {"whole",
       [&](const std::u16string& path) {
         return WriteTextFile(big, path, TTextEncoding::kUtf8, true);
       }},
      {"pieces",
       [&](const std::u16string& path) {
         TTextFileWriter writer(path, TTextEncoding::kUtf8, true);
         for (std::size_t at = 0; at < big.size(); at += 70000) writer.Write(big.substr(at, 70000));
         return writer.Close();
       }},
      {"bytes",
       [&](const std::u16string& path) {
         TTextFileWriter writer(path, TTextEncoding::kUtf8, true);
         const std::string bytes = platform::ToUtf8(big.substr(0, 70000));
         for (std::size_t at = 0; at < big.size(); at += 70000) writer.WriteUtf8(bytes);
         return writer.Close();
       }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.label);
    const std::u16string path = WriteBytes(old, "list.csv");
    platform::TResult result;
    {
      FileSizeLimit limit(1 << 20);
      result = w.save(path);
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.Failure().Text(), u"Soubor je příliš velký.");
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  }

  // A writer given up before Close leaves the old file too.
  const std::u16string path = WriteBytes(old, "list.csv");
  {
    TTextFileWriter abandoned(path, TTextEncoding::kUtf8, true);
    abandoned.Write(u"new");
  }
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileUtilsExTest, SavingKeepsLinksAndPermissions) {
  fs::create_directories(dir_ / "real");
  const std::u16string real = WriteBytes("old", "real/list.csv");
  fs::permissions(platform::ToPath(real), fs::perms(0640));
  // Relative, as links usually are, and through a second link.
  fs::create_symlink("real/list.csv", dir_ / "link.csv");
  fs::create_symlink("link.csv", dir_ / "link2.csv");

  ASSERT_TRUE(WriteTextFile(u"new", Path("link2.csv"), TTextEncoding::kUtf8, false));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.csv"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link2.csv"));
  EXPECT_EQ(ReadBytes(real), "new");
  EXPECT_EQ(fs::status(platform::ToPath(real)).permissions(), fs::perms(0640));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);

  // A link to nowhere gets its file where it points.
  fs::create_symlink("real/new.csv", dir_ / "dangling.csv");
  ASSERT_TRUE(WriteTextFile(u"made", Path("dangling.csv"), TTextEncoding::kUtf8, false));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.csv"));
  EXPECT_EQ(ReadBytes(Path("real/new.csv")), "made");

  // A new file gets the usual permissions: what the process's mask leaves of rw-rw-rw-.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_TRUE(WriteTextFile(u"x", Path("fresh.csv"), TTextEncoding::kUtf8, false));
  EXPECT_EQ(fs::status(dir_ / "fresh.csv").permissions(), fs::perms(0666 & ~mask));
}

TEST_F(FileUtilsExTest, DevicesAreWrittenAsTheyAre) {
  ASSERT_TRUE(WriteTextFile(u"x", u"/dev/null", TTextEncoding::kUtf8, true));
  const platform::TResult full = WriteTextFile(u"x", u"/dev/full", TTextEncoding::kUtf8, true);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.Failure().Text(), u"Na disku není dost místa.");
  TTextFileWriter writer(u"/dev/full", TTextEncoding::kUtf8, true);
  writer.Write(u"x");
  EXPECT_EQ(writer.Close().Failure().Text(), u"Na disku není dost místa.");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A folder that takes no new file, with a file in it that may be written: the save goes
// into the file itself.
TEST_F(FileUtilsExTest, ReadOnlyFolderWithAWritableFileIsWrittenInPlace) {
  fs::create_directories(dir_ / "shared");
  const std::u16string path = WriteBytes("old", "shared/list.csv");
  fs::permissions(dir_ / "shared", fs::perms(0555));
  const bool rootWritesAnyway = std::ofstream(dir_ / "shared" / "probe").is_open();
  if (rootWritesAnyway) {
    fs::remove(dir_ / "shared" / "probe");
    fs::permissions(dir_ / "shared", fs::perms(0755));
    GTEST_SKIP() << "permissions do not bind this user";
  }
  EXPECT_TRUE(WriteTextFile(u"new", path, TTextEncoding::kUtf8, false));
  EXPECT_EQ(ReadBytes(path), "new");
  const platform::TResult newFile =
      WriteTextFile(u"new", Path("shared/other.csv"), TTextEncoding::kUtf8, false);
  EXPECT_EQ(newFile.Failure().Text(), u"Do souboru nebo složky nemáte právo zapisovat.");
  fs::permissions(dir_ / "shared", fs::perms(0755));
}

}  // namespace
}  // namespace zd
