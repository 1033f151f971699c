// Opening the generated address list of 1,000,000 records (about 95 MB, UTF-8 with a byte
// order mark): reading and decoding alone, and the whole ImportTextTable, also of the same
// list in the ANSI code page 1250.
//
// The file is generated once per run into the temporary directory, or taken from
// ZDVOJKY_BENCH_ADDRESSES when that names an existing file. For peak memory run one
// benchmark alone under /usr/bin/time -v, e.g.
//   text_import_bench --benchmark_filter=BM_ImportTextTable --benchmark_min_time=0

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AddressGenerator.h"
#include "import/FileUtilsEx.h"
#include "import/ScriptUtils_IO.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecords = 1000000;
constexpr std::size_t kColumns = 9;

// The fastest run shows the cost of the code itself when the machine is busy with
// other work; the median is the figure to report.
double Fastest(const std::vector<double>& runs) {
  return runs.empty() ? 0.0 : *std::min_element(runs.begin(), runs.end());
}

const fs::path& AddressFile() { return zd::bench::BenchmarkAddressFile(kRecords); }

// The same list in the ANSI code page 1250, as legacy Windows programs write it.
const fs::path& AnsiAddressFile() {
  static const fs::path path = [] {
    if (AddressFile().empty()) return fs::path();
    zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
    std::u16string text;
    if (!zd::ReadTextFile(zd::platform::FromPath(AddressFile()), zd::kReadSharedMode, text)) {
      return fs::path();
    }
    const fs::path file = fs::temp_directory_path() /
                          ("zdvojky-addresses-1250-" + std::to_string(::getpid()) + ".csv");
    if (!zd::WriteTextFile(text, zd::platform::FromPath(file), zd::kCreateMode, std::nullopt,
                           false)) {
      return fs::path();
    }
    std::atexit([] {
      std::error_code ec;
      fs::remove(AnsiAddressFile(), ec);
    });
    return file;
  }();
  return path;
}

void BM_ReadTextFile(benchmark::State& state) {
  if (AddressFile().empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string file = zd::platform::FromPath(AddressFile());
  for (auto _ : state) {
    std::u16string text;
    if (!zd::ReadTextFile(file, zd::kReadSharedMode, text) || text.empty()) {
      return state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fs::file_size(AddressFile())));
}
BENCHMARK(BM_ReadTextFile)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly();

void ImportAddresses(benchmark::State& state, const fs::path& path) {
  if (path.empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string file = zd::platform::FromPath(path);
  for (auto _ : state) {
    zd::TArrayOfArrayOfString table;
    std::u16string error;
    if (!zd::ImportTextTable(file, table, error, false, u"\"", u";", u"")) {
      return state.SkipWithError("import failed");
    }
    if (table.RowCount() != kRecords + 1 || table.RowLength(0) != kColumns) {
      return state.SkipWithError("wrong table size");
    }
    benchmark::DoNotOptimize(table.Get(kRecords, kColumns - 1).data());
    state.PauseTiming();  // freeing a million rows is not part of opening
    table.Clear();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}

void BM_ImportTextTable(benchmark::State& state) { ImportAddresses(state, AddressFile()); }
BENCHMARK(BM_ImportTextTable)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly();

void BM_ImportTextTableAnsi(benchmark::State& state) { ImportAddresses(state, AnsiAddressFile()); }
BENCHMARK(BM_ImportTextTableAnsi)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
