// The grid's sorting and finding over the generated address list of 1,000,000 records,
// every record shown: a header click on a text column of few values (příjmení) and one
// of values nearly all different (e-mail), a number column
// (částka) and a date column (datum narození), and a look-up that finds nothing, so it
// reads every cell once.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "AddressDocument.h"
#include "core/RecordOrder.h"
#include "platform/settings.h"

namespace {

using Opened = zd::bench::OpenedAddresses;

Opened* OpenedList() {
  static Opened* opened = [] {
    auto* list = new Opened;
    return list->Open() ? list : nullptr;
  }();
  return opened;
}

std::vector<std::uint32_t> AllRecords(const zd::TDupDocument& doc) {
  std::vector<std::uint32_t> records(doc.Records().size());
  for (std::uint32_t i = 0; i < records.size(); ++i) records[i] = i;
  return records;
}

// Columns as the grid numbers them (0 is the record number).
constexpr std::size_t kSurname = 3, kEmail = 7, kBirthDate = 8, kAmount = 9;

void BM_SortShownRecords(benchmark::State& state) {
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  Opened* opened = OpenedList();
  if (!opened) return state.SkipWithError("cannot open the address list");
  const std::size_t column = std::size_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::uint32_t> records = AllRecords(opened->document);
    state.ResumeTiming();
    zd::SortRecordsByColumn(opened->document, column, false, records);
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["kind"] =
      double(int(zd::KindOfColumn(opened->document, AllRecords(opened->document), column)));
}
BENCHMARK(BM_SortShownRecords)
    ->Arg(kSurname)
    ->Arg(kEmail)
    ->Arg(kAmount)
    ->Arg(kBirthDate)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

void BM_FindThroughAllRecords(benchmark::State& state) {
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  Opened* opened = OpenedList();
  if (!opened) return state.SkipWithError("cannot open the address list");
  const std::vector<std::uint32_t> records = AllRecords(opened->document);
  for (auto _ : state) {
    zd::TTextFinder finder(u"Žluťoučký kůň");
    benchmark::DoNotOptimize(zd::FindInRecords(opened->document, records, 0, false, finder));
  }
}
BENCHMARK(BM_FindThroughAllRecords)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
