// The document on the generated address list of 1,000,000 records (about 95 MB, UTF-8
// with a byte order mark): opening, detection by three key columns ignoring case,
// deleting 200,000 checked records, and saving.
//
// The file is generated once per run into the temporary directory, or taken from
// ZDVOJKY_BENCH_ADDRESSES when that names an existing file. For peak memory run one
// benchmark alone under /usr/bin/time -v, e.g.
//   document_bench --benchmark_filter=BM_OpenFile --benchmark_min_time=1x
// zdvojky-cli runs with GLIBC_TUNABLES=glibc.malloc.hugetlb=1 (it restarts itself so);
// set it here too to measure what the command line does.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "AddressDocument.h"
#include "AddressGenerator.h"
#include "core/DupDocument.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRecords = zd::bench::kAddressRecords;
const std::vector<std::size_t>& kKeyColumns = zd::bench::kAddressKeyColumns;
using Opened = zd::bench::OpenedAddresses;

const fs::path& AddressFile() { return zd::bench::BenchmarkAddressFile(kRecords); }

void BM_OpenFile(benchmark::State& state) {
  if (AddressFile().empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  for (auto _ : state) {
    Opened opened;
    if (!opened.Open()) return state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened.document.Records().data());
  }
}
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_FindDuplicates(benchmark::State& state) {
  if (AddressFile().empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  Opened opened;
  if (!opened.Open()) return state.SkipWithError("open failed");
  for (auto _ : state) {
    // A header change forgets the key columns and the groups found, so the run is fresh.
    state.PauseTiming();
    opened.document.HeaderChanged();
    state.ResumeTiming();
    opened.document.AddKeyColumns(kKeyColumns);
  }
  state.counters["duplicates"] = static_cast<double>(
      std::count_if(opened.document.Records().begin(), opened.document.Records().end(),
                    [](const zd::TRecordEntry& r) { return r.Grouped; }));
}
BENCHMARK(BM_FindDuplicates)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The same on one thread and on two (ZDVOJKY_THREADS). On a busy machine run it with
// --benchmark_enable_random_interleaving=true so that both meet the same load.
void BM_FindDuplicatesThreads(benchmark::State& state) {
  if (AddressFile().empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  Opened opened;
  if (!opened.Open()) return state.SkipWithError("open failed");
  ::setenv("ZDVOJKY_THREADS", std::to_string(state.range(0)).c_str(), 1);
  for (auto _ : state) {
    state.PauseTiming();
    opened.document.HeaderChanged();
    state.ResumeTiming();
    opened.document.AddKeyColumns(kKeyColumns);
  }
  ::unsetenv("ZDVOJKY_THREADS");
}
BENCHMARK(BM_FindDuplicatesThreads)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9);

// The same with the three matching options off (0) and on (1), side by side: with them on,
// every key value is normalised before its key is built.
void BM_FindDuplicatesMatching(benchmark::State& state) {
  if (AddressFile().empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  Opened opened;
  if (!opened.Open()) return state.SkipWithError("open failed");
  const bool on = state.range(0) != 0;
  opened.document.Detection.IgnoreAccents = on;
  opened.document.Detection.IgnoreSpacing = on;
  opened.document.Detection.AnyWordOrder = on;
  for (auto _ : state) {
    state.PauseTiming();
    opened.document.HeaderChanged();
    state.ResumeTiming();
    opened.document.AddKeyColumns(kKeyColumns);
  }
  state.counters["duplicates"] = static_cast<double>(
      std::count_if(opened.document.Records().begin(), opened.document.Records().end(),
                    [](const zd::TRecordEntry& r) { return r.Grouped; }));
}
BENCHMARK(BM_FindDuplicatesMatching)
    ->ArgName("options")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7);

// The rerun on unchanged keys, as after a deletion: the groups of the first run are reused.
void BM_FindDuplicatesAgain(benchmark::State& state) {
  if (AddressFile().empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  Opened opened;
  if (!opened.Open()) return state.SkipWithError("open failed");
  opened.document.AddKeyColumns(kKeyColumns);
  for (auto _ : state) {
    opened.document.FindDuplicates();
  }
}
BENCHMARK(BM_FindDuplicatesAgain)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// Narrowing the view to the group of the first grouped record (Ctrl+Enter) after a
// detection.
void BM_OneRecordView(benchmark::State& state) {
  if (AddressFile().empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  Opened opened;
  if (!opened.Open()) return state.SkipWithError("open failed");
  zd::TDupDocument& document = opened.document;
  document.AddKeyColumns(kKeyColumns);
  const auto& records = document.Records();
  const auto grouped = std::find_if(records.begin(), records.end(),
                                    [](const zd::TRecordEntry& r) { return r.Grouped; });
  if (grouped == records.end()) return state.SkipWithError("no duplicates");
  document.SetFocus(static_cast<std::size_t>(grouped - records.begin()), 1);
  for (auto _ : state) {
    document.SetOneDup(true);
    state.PauseTiming();
    document.SetOneDup(false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OneRecordView)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// Every fifth record checked by hand with the duplicate display off, so that the rerun of
// detection after the walk only resets flags.
void BM_DeleteCheckedRecords(benchmark::State& state) {
  if (AddressFile().empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  for (auto _ : state) {
    state.PauseTiming();
    auto opened = std::make_unique<Opened>();
    if (!opened->Open()) return state.SkipWithError("open failed");
    for (std::size_t i = 0; i < kRecords; i += 5) opened->document.SetChecked(i, true);
    state.ResumeTiming();
    opened->document.DeleteCheckedRecords();
    state.PauseTiming();
    if (opened->document.Records().size() != kRecords - kRecords / 5) {
      return state.SkipWithError("wrong count");
    }
    opened.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DeleteCheckedRecords)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The job's deletion: detection by the three key columns, then the checked later members
// of every group removed; the detection that follows reuses the groups found.
void BM_DeleteDuplicates(benchmark::State& state) {
  if (AddressFile().empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  std::size_t removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto opened = std::make_unique<Opened>();
    if (!opened->Open()) return state.SkipWithError("open failed");
    opened->document.AddKeyColumns(kKeyColumns);
    state.ResumeTiming();
    opened->document.DeleteCheckedRecords();
    state.PauseTiming();
    removed = kRecords - opened->document.Records().size();
    opened.reset();
    state.ResumeTiming();
  }
  state.counters["removed"] = static_cast<double>(removed);
}
BENCHMARK(BM_DeleteDuplicates)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_SaveToFile(benchmark::State& state) {
  if (AddressFile().empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  Opened opened;
  if (!opened.Open()) return state.SkipWithError("open failed");
  // The encoding is chosen by the argument, not by the file (which is UTF-8, so its
  // preferred encoding would be UTF-8 either way).
  const zd::TSaveEncoding encoding =
      state.range(0) != 0 ? zd::TSaveEncoding::kUtf8 : zd::TSaveEncoding::kAnsi;
  const fs::path out =
      fs::temp_directory_path() / ("zdvojky-doc-saved-" + std::to_string(::getpid()) + ".csv");
  for (auto _ : state) {
    if (!opened.document.SaveToFile(zd::platform::FromPath(out), encoding)) {
      return state.SkipWithError("save failed");
    }
  }
  std::error_code ec;
  fs::remove(out, ec);
}
BENCHMARK(BM_SaveToFile)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("utf8")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
