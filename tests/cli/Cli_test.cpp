// zdvojky-cli run as a user runs it, on small files.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "support/MemoryLimit.h"
#include "support/TempDir.h"

namespace {

struct Result {
  int status;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Arguments are passed to the shell as written: quote them there. `before` is a shell
  // command run first, in the same shell.
  Result Run(const std::string& args, const std::string& before = "") {
    const std::string errFile = (dir_ / "stderr.txt").string();
    const std::string command = before + "LC_ALL=cs_CZ.UTF-8 '" + std::string(ZDVOJKY_CLI) + "' " +
                                args + " 2>'" + errFile + "'";
    Result result;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      result.out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = Read(errFile);
    return result;
  }

  zd::test::TempDir tmp_;
  const std::filesystem::path dir_ = tmp_.Path();
};

const std::string kList =
    "\xEF\xBB\xBFjm\xC3\xA9no;obec\r\nJan;Brno\r\nEva;Praha\r\nJAN;brno\r\n\"Jan \"\"J\"\"\";\r\n";

TEST_F(CliTest, JsonHoldsTheWholeDocument) {
  const std::string file = Write("list.csv", kList);
  const Result r = Run("--json --key jméno --key 2 '" + file + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "{\"path\":\"" + file +
                       "\",\n"
                       "\"table\":[\n"
                       "[\"jméno\",\"obec\"],\n"
                       "[\"Jan\",\"Brno\"],\n"
                       "[\"Eva\",\"Praha\"],\n"
                       "[\"JAN\",\"brno\"],\n"
                       "[\"Jan \\\"J\\\"\",\"\"]],\n"
                       "\"columns\":[\"#\",\"jméno\",\"obec\"],\n"
                       "\"records\":[\n"
                       "[true,false,true,1],\n"
                       "[false,false,false,null],\n"
                       "[true,true,true,1],\n"
                       "[false,false,false,null]],\n"
                       "\"status\":[\"Záznamů: 4\",\"Duplicitních: 2\",\"\"]}\n");
}

// A workbook's sheet by number or by name (exact, else ignoring letter case); the JSON
// lists the sheet names.
// Values go into JSON as UTF-8 with what JSON must escape escaped; a lone surrogate (from
// a UTF-16 file) has no UTF-8 form and becomes U+FFFD.
TEST_F(CliTest, JsonEscapesValuesAndReplacesLoneSurrogates) {
  const struct {
    const char* label;
    std::string bytes;
    std::string table;
  } cases[] = {
      {"escapes", "\xEF\xBB\xBFh\r\n\"a\tb\r\nc\\d\x01\"\"e\"\r\n\xC5\xA1\r\n",
       "\"table\":[\n[\"h\"],\n[\"a\\tb\\r\\nc\\\\d\\u0001\\\"e\"],\n[\"\xC5\xA1\"]],"},
      {"lone surrogate",
       std::string("\xFF\xFE"
                   "h\0\r\0\n\0a\0\x00\xD8\r\0\n\0",
                   16),
       "\"table\":[\n[\"h\"],\n[\"a\xEF\xBF\xBD\"]],"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Result r = Run("--json --key 1 '" + Write("v.csv", c.bytes) + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(c.table), std::string::npos) << r.out;
  }
}

// A long table's rows come out whole, in order and escaped, on one thread and on two alike.
TEST_F(CliTest, JsonOfALongTableIsTheSameOnOneThreadAndTwo) {
  std::string list = "a;b\n";
  std::string table = "\"table\":[\n[\"a\",\"b\"]";
  for (int i = 0; i < 70000; ++i) {
    const std::string n = std::to_string(i);
    list += "x" + n + ";\"q\"\"" + n + "\"\n";
    table += ",\n[\"x" + n + "\",\"q\\\"" + n + "\"]";
  }
  table += "],";
  const std::string file = Write("long.csv", list);
  for (const char* threads : {"1", "2"}) {
    SCOPED_TRACE(threads);
    const Result r = Run("--json --key 1 '" + file + "'",
                         std::string("export ZDVOJKY_THREADS=") + threads + "; ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(table), std::string::npos);
  }
}

TEST_F(CliTest, WorkbookSheetsByNumberOrName) {
  const std::string book = std::string(ZDVOJKY_TESTS_DIR) + "/workbook/data/excel_values.xls";
  const std::string second =
      "{\"path\":\"" + book +
      "\",\n\"sheets\":[\"Adresy\",\"Druhý list\",\"Prázdný\",\"Vzorce\",\"Daleká data\"],\n"
      "\"table\":[\n[\"druhý\",\"\",\"\",\"\",\"\"],\n[\"\",\"\",\"\",\"\",\"E2\"]],";
  for (const char* sheet : {"2", "'Druhý list'", "'DRUHÝ LIST'"}) {
    SCOPED_TRACE(sheet);
    const Result r = Run(std::string("--json --no-header --sheet ") + sheet + " '" + book + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, second.size()), second);
  }
  const Result missing = Run("--sheet Třetí '" + book + "'");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("zdvojky-cli: --sheet Třetí: no sheet of that name (the workbook "
                             "has: Adresy, Druhý list, Prázdný, Vzorce, Daleká data)"),
            std::string::npos)
      << missing.err;
}

TEST_F(CliTest, ViewForAPersonShowsVisibleRecordsAndCounts) {
  const std::string file = Write("list.csv", kList);
  const Result r = Run("--key 1 --match-case '" + file + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "#\tjméno\tobec\nZáznamů: 4\nDuplicitních: 0\n");

  const Result all = Run("'" + file + "'");
  EXPECT_EQ(all.out,
            "#\tjméno\tobec\n1. [ ]\tJan\tBrno\n2. [ ]\tEva\tPraha\n3. [ ]\tJAN\tbrno\n"
            "4. [ ]\tJan \"J\"\t\nZáznamů: 4\n");
}

TEST_F(CliTest, DeleteAndOutputWriteTheRemainingTable) {
  const std::string file = Write("list.csv", kList);
  const std::string out = (dir_ / "out.csv").string();
  const Result r =
      Run("--key 1 --key obec --delete --output '" + out + "' --utf8 --json '" + file + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read(out),
            "\xEF\xBB\xBF\"jméno\";\"obec\"\r\n\"Jan\";\"Brno\"\r\n\"Eva\";\"Praha\"\r\n"
            "\"Jan \"\"J\"\"\";\"\"\r\n");
  EXPECT_NE(r.out.find("\"status\":[\"Záznamů: 3\",\"Duplicitních: 0\",\"\"]"), std::string::npos);

  // With --save-encoding ansi the file is in the ANSI code page of the locale (1250 for
  // Czech).
  Run("--sep , --quote \"'\" --save-encoding ansi --output '" + out + "' '" +
      Write("c.csv", "\xEF\xBB\xBFid,x\r\n1,\xC5\xA1\r\n") + "'");
  EXPECT_EQ(Read(out), "'id','x'\r\n'1','\x9A'\r\n");
}

// The output's format follows its extension; each reads back as the table it was
// written from.
TEST_F(CliTest, OutputFormatFollowsTheExtension) {
  const std::string file = Write("list.csv", kList);
  const auto tableOf = [](const std::string& json) {
    const std::size_t begin = json.find("\"table\"");
    return begin == std::string::npos ? json : json.substr(begin, json.find("\"columns\"") - begin);
  };
  const std::string kept = tableOf(Run("--json --key 1 --key obec --delete '" + file + "'").out);
  for (const char* name : {"out.xlsx", "out.ods"}) {
    SCOPED_TRACE(name);
    const std::string out = (dir_ / name).string();
    const std::string removed = (dir_ / (std::string("removed ") + name)).string();
    const Result r = Run("--key 1 --key obec --delete --output '" + out + "' --removed-output '" +
                         removed + "' '" + file + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tableOf(Run("--json '" + out + "'").out), kept);
    EXPECT_NE(Run("--json '" + removed + "'").out.find("\"JAN\",\"brno\""), std::string::npos);
  }

  // A .dbf only from a .dbf, refused before anything is written.
  const std::string refused = (dir_ / "out.dbf").string();
  const std::string xlsx = (dir_ / "again.xlsx").string();
  const Result r = Run("--output '" + xlsx + "' --removed-output '" + refused + "' '" + file + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tabulku DBF lze uložit jen z tabulky otevřené ze souboru DBF"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(refused));
  EXPECT_FALSE(std::filesystem::exists(xlsx));
  EXPECT_EQ(Run("--dbf-removed keep '" + file + "'").status, 2);

  // From a .dbf: the removed record left out, or kept and marked deleted.
  const std::filesystem::path data = std::filesystem::path(ZDVOJKY_TESTS_DIR) / "dbf" / "data";
  std::filesystem::copy_file(data / "db3_people.dbt", dir_ / "lide.dbt");
  // The first record once more at the end: a duplicate to remove.
  std::string table = Read((data / "db3_people.dbf").string());
  const std::size_t header =
      static_cast<unsigned char>(table[8]) | static_cast<unsigned char>(table[9]) << 8;
  const std::size_t length =
      static_cast<unsigned char>(table[10]) | static_cast<unsigned char>(table[11]) << 8;
  table.insert(header + 3 * length, table.substr(header, length));
  table[4] = 4;
  const std::string source = Write("lide.dbf", table);
  const std::string dropped = (dir_ / "drop.dbf").string();
  const std::string flagged = (dir_ / "flag.dbf").string();
  ASSERT_EQ(Run("--key 1 --delete --output '" + dropped + "' '" + source + "'").status, 0);
  ASSERT_EQ(
      Run("--key 1 --delete --dbf-removed flag --output '" + flagged + "' '" + source + "'").status,
      0);
  EXPECT_NE(Run("'" + dropped + "'").out.find("Záznamů: 2"), std::string::npos);
  EXPECT_NE(Run("'" + flagged + "'").out.find("Záznamů: 2"), std::string::npos);
  EXPECT_EQ(Read(flagged).size(), Read(source).size());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "drop.dbt"));
}

TEST_F(CliTest, SaveEncodingFollowsTheFileUnlessGiven) {
  const std::string out = (dir_ / "out.csv").string();
  const std::string utf8 = Write("u.csv", "jm\xC3\xA9no\nS\xC3\xB8ren\nJi\xC5\x99\xC3\xAD\n");
  const std::string ansi = Write("a.csv", "jm\xE9no\r\nJi\xF8\xED\r\n");
  const struct {
    const char* label;
    std::string args;
    std::string bytes;
    std::string err;
  } cases[] = {
      {"read as UTF-8", "'" + utf8 + "'",
       "\xEF\xBB\xBF\"jm\xC3\xA9no\"\r\n\"S\xC3\xB8ren\"\r\n\"Ji\xC5\x99\xC3\xAD\"\r\n", ""},
      {"read as 1250", "'" + ansi + "'", "\"jm\xE9no\"\r\n\"Ji\xF8\xED\"\r\n", ""},
      {"utf-8 asked for", "--save-encoding utf-8 '" + ansi + "'",
       "\xEF\xBB\xBF\"jm\xC3\xA9no\"\r\n\"Ji\xC5\x99\xC3\xAD\"\r\n", ""},
      {"ansi asked for", "--save-encoding ansi '" + utf8 + "'",
       "\"jm\xE9no\"\r\n\"S?ren\"\r\n\"Ji\xF8\xED\"\r\n",
       "1 hodnot obsahuje znaky, které v kódování Windows-1250 nelze uložit; byly nahrazeny "
       "(například „Søren“).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(out);
    const Result r = Run("--output '" + out + "' " + c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Read(out), c.bytes);
  }
  EXPECT_EQ(Run("--save-encoding latin2 '" + ansi + "'").status, 2);
}

// Three ways of writing one person in one town; the record with a note should stay, and
// the other two go to the file of removed records.
TEST_F(CliTest, MatchingOptionsKeepTheCompleteRecordAndSaveTheRemovedOnes) {
  const std::string file = Write("p.csv",
                                 "\xEF\xBB\xBFjméno;obec;pozn\r\n"
                                 "Nováková Jana;Praha 1;\r\n"
                                 "Eva;Brno;\r\n"
                                 "Jana Novakova;Praha,1;volat\r\n"
                                 "jana  NOVÁKOVÁ;praha-1;\r\n");
  const std::string removed = (dir_ / "removed.csv").string();
  const std::string options = "--key 1 --key 2 --ignore-accents --ignore-spacing --any-word-order ";

  const Result plain = Run("--json --key 1 --key 2 '" + file + "'");
  EXPECT_NE(plain.out.find("\"Duplicitních: 0\""), std::string::npos) << plain.out;

  const struct {
    const char* keep;
    const char* records;
  } cases[] = {
      {"first",
       "[true,false,true,1],\n[false,false,false,null],\n[true,true,true,1],\n"
       "[true,true,true,1]]"},
      {"last",
       "[true,true,true,1],\n[false,false,false,null],\n[true,true,true,1],\n"
       "[true,false,true,1]]"},
      {"complete",
       "[true,true,true,1],\n[false,false,false,null],\n[true,false,true,1],\n"
       "[true,true,true,1]]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep);
    const Result r = Run("--json " + options + "--keep " + c.keep + " '" + file + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("\"records\":[\n") + c.records), std::string::npos) << r.out;
  }

  const Result r = Run(options + "--keep complete --delete --utf8 --removed-output '" + removed +
                       "' '" + file + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Read(removed),
            "\xEF\xBB\xBF\"jméno\";\"obec\";\"pozn\"\r\n"
            "\"Nováková Jana\";\"Praha 1\";\"\"\r\n"
            "\"jana  NOVÁKOVÁ\";\"praha-1\";\"\"\r\n");

  // The encoding chosen for saving holds for the removed records too.
  const Result ansi =
      Run(options + "--keep complete --delete --save-encoding ansi --removed-output '" + removed +
          "' '" + file + "'");
  EXPECT_EQ(ansi.status, 0) << ansi.err;
  EXPECT_EQ(Read(removed),
            "\"jm\xE9no\";\"obec\";\"pozn\"\r\n"
            "\"Nov\xE1kov\xE1 Jana\";\"Praha 1\";\"\"\r\n"
            "\"jana  NOV\xC1KOV\xC1\";\"praha-1\";\"\"\r\n");
}

// A Cyrillic (1251) table whose removed record alone holds text the 1250 code page
// lacks: the file of removed records must not replace it unasked.
TEST_F(CliTest, RemovedRecordsGetTheEncodingTheirOwnTextNeeds) {
  // dBase III: two character fields of 4 bytes, language driver 0xC9 (code page 1251).
  std::string dbf(32, '\0');
  dbf[0] = 0x03;
  dbf[1] = 124, dbf[2] = 1, dbf[3] = 1;
  dbf[4] = 2;                // records
  dbf[8] = 32 + 2 * 32 + 1;  // header length
  dbf[10] = 1 + 4 + 4;       // record length
  dbf[29] = static_cast<char>(0xC9);
  for (const char* name : {"K", "V"}) {
    std::string field(32, '\0');
    field.replace(0, 1, name);
    field[11] = 'C';
    field[16] = 4;
    dbf += field;
  }
  dbf += "\x0D";
  dbf += " a   x   ";
  dbf += std::string(" a   ") + "\xE4\xE0  ";  // "да" in 1251
  dbf += "\x1A";
  const std::string file = Write("r.dbf", dbf);
  const std::string out = (dir_ / "kept.csv").string();
  const std::string removed = (dir_ / "removed.csv").string();

  const Result r = Run("--key K --delete --output '" + out + "' --removed-output '" + removed +
                       "' '" + file + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Read(out), "\"K\";\"V\"\r\n\"a\";\"x\"\r\n");
  EXPECT_EQ(Read(removed), "\xEF\xBB\xBF\"K\";\"V\"\r\n\"a\";\"да\"\r\n");

  const Result ansi = Run("--key K --delete --save-encoding ansi --removed-output '" + removed +
                          "' '" + file + "'");
  EXPECT_EQ(ansi.status, 0) << ansi.err;
  EXPECT_NE(ansi.err.find("1 hodnot obsahuje znaky"), std::string::npos) << ansi.err;
}

TEST_F(CliTest, SeparatorIsFoundOnlyWithoutSep) {
  const std::string file = Write("c.csv", "a,b\n1,\"x;y\"\n");
  EXPECT_EQ(Run("'" + file + "'").out, "#\ta\tb\n1. [ ]\t1\tx;y\nZáznamů: 1\n");
  EXPECT_EQ(Run("--sep ';' '" + file + "'").out, "#\ta,b\t\n1. [ ]\t1,\"x\ty\"\nZáznamů: 1\n");
  EXPECT_EQ(Run("--sep Tabulátor '" + Write("t.txt", "a\tb\n1\t2\n") + "'").out,
            "#\ta\tb\n1. [ ]\t1\t2\nZáznamů: 1\n");
}

TEST_F(CliTest, DroppedControlCharactersAreReportedOnStandardError) {
  const Result r = Run("'" + Write("z.csv", "a;b\x01\r\n1\x02\x03;\"\x04\"\r\n") + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Při čtení byly vynechány 3 řídicí znaky.\n");
  EXPECT_EQ(Run("'" + Write("c.csv", "a;b\r\n") + "'").err, "");
}

TEST_F(CliTest, OneRecordViewAndNumberedColumns) {
  const std::string file = Write("n.csv", "a;1\r\nb;2\r\nA;3\r\na;4\r\n");
  const Result r = Run("--no-header --key 1. --one 3 '" + file + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "#\t1.\t2.\n1. [ ]\ta\t1\n3. [x]\tA\t3\n4. [x]\ta\t4\nZáznamů: 4\n"
            "Duplicitních: 3\n");
}

struct FailureCase {
  const char* name;
  std::string args;
  int status;
  std::string errStart;
};

// The version is the project's, with the commit when built from a checkout; asking for it
// reads no file.
TEST_F(CliTest, VersionIsTheProjectsWithTheCommit) {
  const Result r = Run("--version none.csv");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(std::regex_match(
      r.out, std::regex("zdvojky-cli " ZDVOJKY_PROJECT_VERSION "( \\(commit [0-9a-f]{10}\\))?\n")))
      << r.out;
}

// The work splits in two halves on two threads only from some hundred thousand records
// and a megabyte of text on: a list that large gives the same bytes on one thread as on
// two, with plain keys and with normalised ones, and a .txt file that turns out to be
// delimited reads as the .csv it is.
TEST_F(CliTest, OneThreadAndTwoWriteTheSameBytes) {
  const char* surnames[] = {"Nováková",  "NOVÁK",  "Dvořák", "Černá", "svoboda",
                            "Procházka", "Kučera", "Veselá", "Horák", "\"Němec; ml.\""};
  const char* names[] = {"Jana", "jan", "Petr", "Eva", "Marie", "Tomáš", "Lucie"};
  const char* cities[] = {"Praha", "Brno", "Ostrava", "Plzeň", "praha", "České Budějovice"};
  std::string list = "\xEF\xBB\xBFpříjmení;jméno;obec;ulice\r\n";
  for (unsigned i = 0; i < 130000; ++i) {
    list += std::string(surnames[(i * 7919u) % 10]) + ";" + names[(i * 31u) % 7] + " " +
            std::to_string(i % 1500) + ";" + cities[(i * 13u) % 6] + ";Ulice " + std::to_string(i) +
            "\r\n";
  }
  ASSERT_GT(list.size(), std::size_t{2} << 20) << "too small to be split";
  const std::string csv = Write("big.csv", list);
  const std::string txt = Write("big.txt", list);
  const char* options[] = {"--key 1 --key 2 --key 3",
                           "--key 1 --key 2 --ignore-accents --any-word-order --keep last"};
  for (const char* option : options) {
    SCOPED_TRACE(option);
    std::string outputs[3];
    const std::string runs[3][2] = {{"1", csv}, {"2", csv}, {"2", txt}};
    for (int run = 0; run < 3; ++run) {
      const std::string out = (dir_ / ("out" + std::to_string(run) + ".csv")).string();
      const Result r =
          Run(std::string(option) + " --delete --output '" + out + "' '" + runs[run][1] + "'",
              "export ZDVOJKY_THREADS=" + runs[run][0] + "; ");
      ASSERT_EQ(r.status, 0) << r.err;
      outputs[run] = Read(out);
    }
    EXPECT_GT(outputs[0].size(), list.size() / 20);
    EXPECT_LT(outputs[0].size(), list.size()) << "some records go";
    EXPECT_TRUE(outputs[0] == outputs[1]) << "one thread and two differ";
    EXPECT_TRUE(outputs[1] == outputs[2]) << "the .txt file read otherwise";
  }
}

// Memory running out anywhere in the run, from reading the file to writing the output:
// the program says so and fails, and leaves no output file, neither part of the output
// nor a file of its own beside it. The address space is limited ever more loosely until
// the run succeeds; the smallest limits already fail in the dynamic loader, before the
// program runs.
TEST_F(CliTest, OutOfMemoryIsReportedAndLeavesNoOutput) {
  // The program under test is built with the same sanitizers as this test.
  if (!zd::test::AddressSpaceLimitWorks())
    GTEST_SKIP() << "no address space limit under a sanitizer";
  std::string list = "jméno;obec\n";
  for (int i = 0; i < 100000; ++i) {
    list += "Jana Nováková " + std::to_string(i % 5000) + ";Praha " + std::to_string(i) + "\n";
  }
  Write("big.csv", list);
  const std::filesystem::path output = dir_ / "out" / "list.csv";
  std::filesystem::create_directory(output.parent_path());
  const std::string args = "--key 1 --ignore-accents --any-word-order --delete --output '" +
                           output.string() + "' '" + (dir_ / "big.csv").string() + "'";
  bool outOfMemory = false;  // after the file was read, in detection, deletion or saving
  for (long limit = 20; limit <= 4096; limit += 10) {
    SCOPED_TRACE(testing::Message() << "ulimit -v " << limit << " MiB");
    const Result r = Run(args, "ulimit -v " + std::to_string(limit * 1024) + "; ");
    if (r.status == 0) {
      EXPECT_TRUE(outOfMemory) << "no limit ran out of memory after the open: start lower";
      EXPECT_TRUE(std::filesystem::exists(output));
      return;
    }
    EXPECT_TRUE(std::filesystem::is_empty(output.parent_path()));
    if (r.status == 127) continue;  // the dynamic loader failed
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("Nedostatek paměti."), std::string::npos) << r.err;
    outOfMemory = outOfMemory || r.err == "Nedostatek paměti.\n";
  }
  FAIL() << "no limit let the run finish";
}

// Printed by its name, in test lists and failure messages.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CliFailureTest : public CliTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CliFailureTest, ExitsWithStatusAndMessage) {
  Write("list.csv", kList);
  Write("list.xls", std::string("\0\1\2\3", 4));
  Write("list.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  std::string args = GetParam().args;
  for (std::size_t at; (at = args.find("DIR")) != std::string::npos;) {
    args.replace(at, 3, dir_.string());
  }
  std::string expected = GetParam().errStart;
  for (std::size_t at; (at = expected.find("DIR")) != std::string::npos;) {
    expected.replace(at, 3, dir_.string());
  }
  const Result r = Run(args);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.err.substr(0, expected.size()), expected);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliFailureTest,
    ::testing::Values(
        FailureCase{"missing_file", "DIR/none.csv", 1, "Soubor neexistuje!\n\nDIR/none.csv\n"},
        FailureCase{"unreadable_file", "DIR/list.xls", 1,
                    "Soubor se nepodařilo načíst!\n\nDIR/list.xls\n\nSoubor není sešit"},
        FailureCase{"not_a_table", "DIR/list.png", 1,
                    "Soubor se nepodařilo načíst!\n\nDIR/list.png\n\nSoubor není textová "
                    "tabulka, tabulka DBF ani sešit.\nPodle obsahu je to obrázek PNG.\n"},
        FailureCase{"unknown_option", "--frobnicate DIR/list.csv", 2,
                    "zdvojky-cli: unknown option: --frobnicate\nUsage: zdvojky-cli"},
        FailureCase{"no_file", "--json", 2, "zdvojky-cli: no FILE given\nUsage:"},
        FailureCase{"missing_value", "DIR/list.csv --sep", 2,
                    "zdvojky-cli: missing value for --sep"},
        FailureCase{"unknown_key_column", "--key Nic DIR/list.csv", 2,
                    "zdvojky-cli: --key Nic: no such column"},
        FailureCase{"key_number_out_of_range", "--key 3 DIR/list.csv", 2,
                    "zdvojky-cli: --key 3: no such column"},
        FailureCase{"unknown_keep", "--keep best DIR/list.csv", 2,
                    "zdvojky-cli: --keep takes first, last or complete: best"},
        FailureCase{"bad_record_number", "--one x DIR/list.csv", 2, "zdvojky-cli: record number"},
        // A sheet number is 16 bits wide: a larger one must not wrap round to another sheet.
        FailureCase{"sheet_number_too_large", "--sheet 65537 DIR/list.csv", 2,
                    "zdvojky-cli: sheet number must be a whole number from -32768 to 32767"},
        FailureCase{"record_out_of_range", "--key 1 --one 9 DIR/list.csv", 2,
                    "zdvojky-cli: no record 9"},
        FailureCase{
            "unwritable_output", "--output DIR/no/such/dir/out.csv DIR/list.csv", 1,
            "Soubor se nepodařilo uložit!\n\nDIR/no/such/dir/out.csv\n\nSložka neexistuje.\n"},
        FailureCase{"full_disk_output", "--output /dev/full DIR/list.csv", 1,
                    "Soubor se nepodařilo uložit!\n\n/dev/full\n\nNa disku není dost místa.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
