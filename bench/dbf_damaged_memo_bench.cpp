// ImportDbfTable on two damaged tables whose memo files once made the import run away
// with time and memory:
//   shared: a FoxPro table of 2,000 records that all point at one 500,000-byte memo
//           (510 KB of files); the import stops with the memo file reported as damaged.
//   noend:  a dBase III table of 1,200 records pointing at blocks 1 to 1,200 of a .dbt
//           without end bytes (628 KB of files); every memo ends at the next one.
// Peak memory is a matter of the whole process: write the files with
//   dbf_damaged_memo_bench --write-to DIR
// and measure zdvojky-cli --json DIR/shared.dbf (and noend.dbf) under /usr/bin/time -v.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbf/DbfImport.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace {

constexpr int kSharedRecords = 2000;
constexpr std::uint32_t kSharedMemoLength = 500000;
constexpr int kNoEndRecords = 1200;
constexpr std::size_t kBlockSize = 512;

void PutLe(std::string& b, std::size_t at, std::uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

std::string BigEndian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF),
          static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

// A table of one memo field M, `width` bytes wide, holding the given field values.
void WriteTable(const std::filesystem::path& p, std::uint8_t version, int width,
                const std::vector<std::string>& values) {
  const int headerLength = 32 + 32 + 1;
  std::string b(static_cast<std::size_t>(headerLength), '\0');
  b[0] = static_cast<char>(version), b[1] = 124, b[2] = 1, b[3] = 1;
  PutLe(b, 4, static_cast<std::uint32_t>(values.size()), 4);
  PutLe(b, 8, headerLength, 2);
  PutLe(b, 10, static_cast<std::uint32_t>(1 + width), 2);
  std::memcpy(&b[32], "POZN", 4);
  b[43] = 'M';
  b[48] = static_cast<char>(width);
  b.back() = 0x0D;
  for (const std::string& v : values) b += ' ' + v;
  b += '\x1A';
  std::ofstream(p, std::ios::binary) << b;
}

void WriteFiles(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::string block1(4, '\0');
  PutLe(block1, 0, 1, 4);
  WriteTable(dir / "shared.dbf", 0x30, 4, std::vector<std::string>(kSharedRecords, block1));
  std::string fpt(kBlockSize, '\0');
  fpt[6] = static_cast<char>(kBlockSize >> 8), fpt[7] = static_cast<char>(kBlockSize & 0xFF);
  fpt += BigEndian32(1) + BigEndian32(kSharedMemoLength) + std::string(kSharedMemoLength, 'x');
  std::ofstream(dir / "shared.fpt", std::ios::binary) << fpt;

  std::vector<std::string> blocks;
  std::string dbt(kBlockSize, '\0');
  for (int i = 1; i <= kNoEndRecords; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%10d", i);
    blocks.emplace_back(number);
    std::string memo = "memo " + std::to_string(i) + " ";
    memo.resize(kBlockSize, 'y');
    dbt += memo;
  }
  WriteTable(dir / "noend.dbf", 0x83, 10, blocks);
  std::ofstream(dir / "noend.dbt", std::ios::binary) << dbt;
}

const std::filesystem::path& Dir() {
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() /
                   ("zdvojky-dbf-memo-bench-" + std::to_string(::getpid()));
    WriteFiles(d);
    return d;
  }();
  return dir;
}

void Import(benchmark::State& state, const char* name, bool expectOk) {
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string path = zd::platform::FromPath(Dir() / name);
  for (auto _ : state) {
    zd::TStringTable table;
    const bool ok = zd::ImportDbfTable(path, table, zd::platform::TReadEncoding::kAsFound).Ok();
    if (ok != expectOk) state.SkipWithError("unexpected outcome");
    benchmark::DoNotOptimize(table);
  }
}

void BM_SharedLargeMemo(benchmark::State& state) { Import(state, "shared.dbf", false); }
void BM_MemosWithoutEndBytes(benchmark::State& state) { Import(state, "noend.dbf", true); }
BENCHMARK(BM_SharedLargeMemo)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_MemosWithoutEndBytes)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-to") == 0) {
    WriteFiles(argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Dir(), ec);
  return 0;
}
