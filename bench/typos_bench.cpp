// Tolerating typos, side by side with it off:
// - BM_AddressTypos: the generated 1,000,000 addresses by příjmení, jméno and město, on
//   one thread and on two (ZDVOJKY_THREADS);
// - BM_EmailTypos: one key column of distinct e-mail-like values (about 20 characters,
//   1 % of them a slip of another), 100,000, 300,000 and 1,000,000 of them, to show how
//   the cost grows. The detection's steps are called as the document calls them.
// Each reports the process's peak resident memory so far (peak_MiB); to compare the peak
// with typos on and off, run each alone in a process of its own, e.g.
//   typos_bench --benchmark_filter='BM_EmailTypos/values:1000000/typos:1'

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "AddressDocument.h"
#include "core/DuplicateFinder.h"
#include "core/TypoGroups.h"
#include "platform/settings.h"
#include "platform/utf.h"

namespace {

double PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

void BM_AddressTypos(benchmark::State& state) {
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  zd::bench::OpenedAddresses opened;
  if (!opened.Open()) return state.SkipWithError("cannot write or open the address list");
  ::setenv("ZDVOJKY_THREADS", std::to_string(state.range(0)).c_str(), 1);
  opened.document.Detection.Typos = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    opened.document.HeaderChanged();
    state.ResumeTiming();
    opened.document.AddKeyColumns(zd::bench::kAddressKeyColumns);
  }
  ::unsetenv("ZDVOJKY_THREADS");
  state.counters["groups"] = static_cast<double>(opened.document.GroupCount());
  state.counters["with_typos"] = static_cast<double>(opened.document.SimilarGroupCount());
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_AddressTypos)
    ->ArgNames({"threads", "typos"})
    ->ArgsProduct({{1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Distinct e-mail-like values (distinct as keys, too): a local part of 8 to 11 random
// letters, half of the time with a number, and a domain; every 100th a slip (a letter
// swapped, dropped, doubled or replaced) of an earlier one. Random letters keep the other
// values far apart (names would not: jan.novak5 and jana_novak5 are two edits apart), so
// that about the slips alone group.
zd::TStringTable EmailTable(std::size_t count) {
  static const char* const kDomains[] = {"seznam.cz", "email.cz", "gmail.com", "centrum.cz",
                                         "post.cz",   "volny.cz", "firma.cz",  "atlas.cz"};
  std::mt19937_64 random(2026);
  std::unordered_set<std::string> seen;
  std::vector<std::string> values;
  values.reserve(count);
  seen.reserve(count * 2);
  while (values.size() < count) {
    std::string v;
    if (values.size() % 100 == 99) {
      v = values[random() % values.size()];
      const std::size_t at = random() % (v.find('@') - 1);
      switch (random() % 4) {
        case 0:
          std::swap(v[at], v[at + 1]);
          break;
        case 1:
          v.erase(at, 1);
          break;
        case 2:
          v.insert(at, 1, v[at]);
          break;
        default:
          v[at] = static_cast<char>('a' + random() % 26);
          break;
      }
    } else {
      for (std::size_t letters = 8 + random() % 4; letters > 0; --letters)
        v += static_cast<char>('a' + random() % 26);
      if (random() % 2 == 0) v += std::to_string(random() % 100);
      v += '@';
      v += kDomains[random() % std::size(kDomains)];
    }
    if (seen.insert(v).second) values.push_back(std::move(v));
  }
  zd::TStringTable table;
  for (std::size_t r = 0; r < values.size(); ++r) {
    table.AppendRow();
    table.Append(r, zd::platform::FromUtf8(values[r]));
  }
  return table;
}

void BM_EmailTypos(benchmark::State& state) {
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::size_t count = static_cast<std::size_t>(state.range(0));
  const bool typos = state.range(1) != 0;
  const zd::TStringTable table = EmailTable(count);
  const std::vector<zd::TKeyColumn> keyColumns = {{u"e-mail", 0}};
  std::size_t grouped = 0;
  for (auto _ : state) {
    zd::TDuplicateKeys keys;
    keys.Build(table, 0, count, keyColumns, false, true);
    zd::TGrouping grouping = zd::GroupRecords(keys, false);
    keys = zd::TDuplicateKeys();
    if (typos) zd::JoinSimilarRecords(table, 0, keyColumns, true, {}, grouping);
    std::vector<zd::TRecordEntry> records(count, zd::TRecordEntry{false, false, false});
    zd::MarkGroups(grouping, zd::TKeep::First, {}, records);
    grouped = static_cast<std::size_t>(std::count_if(
        records.begin(), records.end(), [](const zd::TRecordEntry& r) { return r.Grouped; }));
  }
  state.counters["grouped"] = static_cast<double>(grouped);
  state.counters["peak_MiB"] = PeakMiB();
}
BENCHMARK(BM_EmailTypos)
    ->ArgNames({"values", "typos"})
    ->ArgsProduct({{100000, 300000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

// Five repetitions unless --benchmark_repetitions asks for another number (one, say, while
// trying a change).
int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5";
  if (std::none_of(args.begin(), args.end(), [](const char* arg) {
        return std::string_view(arg).starts_with("--benchmark_repetitions");
      })) {
    args.push_back(repetitions.data());
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
