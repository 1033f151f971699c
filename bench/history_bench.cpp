// Undo and redo of a deletion on the generated address list of 1,000,000 records: every
// fifth record checked, 200,000 removed, then put back. Besides the time, the counters
// give what the history of that deletion holds in memory against the removed rows' own
// size (their entries, value references and texts in the string table).
//
// The file comes from the same place as for document_bench (ZDVOJKY_BENCH_ADDRESSES or
// a list generated once into the temporary directory).

#include <benchmark/benchmark.h>

#include <memory>

#include "AddressDocument.h"
#include "core/DupDocument.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace {

constexpr std::size_t kRecords = zd::bench::kAddressRecords;
constexpr std::size_t kEvery = 5;

struct Deleted : zd::bench::OpenedAddresses {
  std::size_t removedOwnBytes = 0;

  // Opens the list, checks every fifth record (with the groups of three key columns
  // shown when `groups` is set, every record of the list shown otherwise) and deletes.
  bool Prepare(bool groups) {
    if (!Open()) return false;
    if (groups) {
      document.AddKeyColumns(zd::bench::kAddressKeyColumns);
      document.ToggleDupDisplay();  // off again: every record shown, the groups kept
    }
    for (std::size_t i = 0; i < kRecords; i += kEvery) {
      document.SetChecked(i, true);
      removedOwnBytes += document.Table().RowMemoryBytes(document.RowOfRecord(i));
    }
    document.DeleteCheckedRecords();
    return document.Records().size() == kRecords - kRecords / kEvery;
  }
};

void Run(benchmark::State& state, bool groups) {
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  std::size_t historyBytes = 0, ownBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto deleted = std::make_unique<Deleted>();
    if (!deleted->Prepare(groups)) return state.SkipWithError("cannot prepare the deletion");
    historyBytes = deleted->document.HistoryMemoryBytes();
    ownBytes = deleted->removedOwnBytes;
    state.ResumeTiming();
    deleted->document.Undo();
    state.PauseTiming();
    if (deleted->document.Records().size() != kRecords) return state.SkipWithError("undo failed");
    deleted.reset();
    state.ResumeTiming();
  }
  state.counters["history_MB"] = double(historyBytes) / 1e6;
  state.counters["removed_rows_MB"] = double(ownBytes) / 1e6;
  state.counters["history_ratio"] = ownBytes == 0 ? 0.0 : double(historyBytes) / double(ownBytes);
}

void BM_UndoDeletion(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_UndoDeletion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The same with the groups of a detection kept, which undo brings back as well.
void BM_UndoDeletionWithGroups(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_UndoDeletionWithGroups)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_RedoDeletion(benchmark::State& state) {
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  for (auto _ : state) {
    state.PauseTiming();
    auto deleted = std::make_unique<Deleted>();
    if (!deleted->Prepare(false)) return state.SkipWithError("cannot prepare the deletion");
    deleted->document.Undo();
    state.ResumeTiming();
    deleted->document.Redo();
    state.PauseTiming();
    if (deleted->document.Records().size() != kRecords - kRecords / kEvery)
      return state.SkipWithError("redo failed");
    deleted.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RedoDeletion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
