// ImportDbfTable on a generated table of 1,000,000 records (C, N, D and L fields,
// about 100 MB), written once into a temporary folder.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "dbf/DbfImport.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace {

// Writes a dBase table once per process into a temporary folder and times ImportDbfTable reading
// it, three iterations per repetition. TablePath lays out the header, one descriptor per kFields
// entry and kRecords fixed-width records drawn from a seeded generator, so each run reads
// identical bytes. Both the benchmark and main reach the file only through TablePath, and main
// deletes its folder after the runs.
constexpr int kRecords = 1'000'000;

// One field descriptor; width and decimals land in bytes 16 and 17 of its 32-byte slot.
struct BenchField {
  const char* name;
  char type;
  int width, decimals;
};
constexpr BenchField kFields[] = {
    {"JMENO", 'C', 30, 0},  {"ULICE", 'C', 30, 0}, {"OBEC", 'C', 20, 0},   {"PSC", 'N', 5, 0},
    {"CASTKA", 'N', 12, 2}, {"DATUM", 'D', 8, 0},  {"AKTIVNI", 'L', 1, 0},
};

// Cuts s to width or fills it with blanks, on the left when right is set: Pad("Brno", 6) gives
// "Brno  ", Pad("12", 5, true) gives "   12".
std::string Pad(std::string s, int width, bool right = false) {
  if (static_cast<int>(s.size()) >= width) return s.substr(0, static_cast<std::size_t>(width));
  const std::string blanks(static_cast<std::size_t>(width) - s.size(), ' ');
  return right ? blanks + s : s + blanks;
}

const std::filesystem::path& TablePath() {
  // The lambda runs on the first call only; later calls return the same path without rewriting the
  // file.
  static const std::filesystem::path path = [] {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("zdvojky-dbf-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto p = dir / "adresy.dbf";
    // One leading flag byte plus the widths: 1+30+30+20+5+12+8+1 = 107 bytes per record.
    int recordLength = 1;
    for (const auto& f : kFields) recordLength += f.width;
    const int nFields = static_cast<int>(std::size(kFields));
    // 32 + 32·7 + 1 = 257 bytes, the last of which is set to 0x0D below.
    const int headerLength = 32 + 32 * nFields + 1;
    std::string header(static_cast<std::size_t>(headerLength), '\0');
    header[0] = 0x03, header[1] = 124, header[2] = 1, header[3] = 1;
    // The record count goes in little-endian order, lowest byte first.
    for (int k = 0; k < 4; ++k) header[4 + k] = static_cast<char>((kRecords >> (8 * k)) & 0xFF);
    header[8] = static_cast<char>(headerLength & 0xFF),
    header[9] = static_cast<char>(headerLength >> 8);
    header[10] = static_cast<char>(recordLength & 0xFF),
    header[11] = static_cast<char>(recordLength >> 8);
    header[29] = static_cast<char>(0xC8);
    for (int i = 0; i < nFields; ++i) {
      const std::size_t at = 32 + 32 * static_cast<std::size_t>(i);
      header.replace(at, std::strlen(kFields[i].name), kFields[i].name);
      header[at + 11] = kFields[i].type;
      header[at + 16] = static_cast<char>(kFields[i].width);
      header[at + 17] = static_cast<char>(kFields[i].decimals);
    }
    header.back() = 0x0D;
    std::ofstream out(p, std::ios::binary);
    out << header;
    // A fixed seed keeps the generated contents the same from run to run.
    std::mt19937 random(42);
    const char* names[] = {"Novák Jan", "Svobodová Marie", "Dvořák Petr", "Černá Jana",
                           "Procházka Tomáš"};
    const char* streets[] = {"Náměstí Míru", "Křižíkova", "U Šalamounky", "Dlouhá", "Žitná"};
    const char* towns[] = {"Praha", "Brno", "Ostrava", "Plzeň", "České Budějovice"};
    std::string record;
    for (int r = 0; r < kRecords; ++r) {
      // Each record opens with a blank flag byte before its field values.
      record = " ";
      record += Pad(std::string(names[random() % 5]) + " " + std::to_string(random() % 1000), 30);
      record += Pad(std::string(streets[random() % 5]) + " " + std::to_string(random() % 200), 30);
      record += Pad(towns[random() % 5], 20);
      record += Pad(std::to_string(10000 + random() % 90000), 5, true);
      char amount[32];
      // Amounts run from 0.00 to 99999.99, so they always fit the 12-byte field.
      std::snprintf(amount, sizeof amount, "%.2f", (random() % 10000000) / 100.0);
      record += Pad(amount, 12, true);
      char date[16];
      // Days stop at 28 so that every month gives a real date.
      std::snprintf(date, sizeof date, "%04d%02d%02d", 1950 + int(random() % 70),
                    1 + int(random() % 12), 1 + int(random() % 28));
      record += date;
      record += random() % 2 ? "T" : "F";
      out << record;
    }
    // The file closes with the 0x1A end marker after the last record.
    out << '\x1A';
    return p;
  }();
  return path;
}

void BM_ImportDbfTable(benchmark::State& state) {
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string path = zd::platform::FromPath(TablePath());
  for (auto _ : state) {
    zd::TStringTable table;
    const bool ok = zd::ImportDbfTable(path, table, zd::platform::TReadEncoding::kAsFound).Ok();
    // The check expects one row more than kRecords, so the benchmark fails on a short import as
    // well as on an error.
    if (!ok || table.RowCount() != kRecords + 1) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(table);
  }
  // File size in millions of bytes, reported beside the timings.
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(TablePath())) / 1e6;
}
BENCHMARK(BM_ImportDbfTable)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // Calling TablePath here writes the table if no benchmark ran; the error_code overload keeps a
  // failed removal from throwing.
  std::filesystem::remove_all(TablePath().parent_path(), ec);
  return 0;
}
