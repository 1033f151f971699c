// Importing one sheet of 65,000 rows x 10 columns, 130,000 of the values dates, from an
// .xls workbook. The workbook is made once per run with python3-xlwt
// (tests/workbook/data/make_xls_fixtures.py); without it the benchmark is skipped. The
// process's peak resident memory is reported with the times.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings.h"
#include "platform/utf.h"
#include "workbook/ExcelImport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 65000;
constexpr int kColumns = 10;

// The workbook, made on first use and removed at exit; an empty path when it cannot be made.
class TWorkbook {
 public:
  TWorkbook() {
    const fs::path script =
        fs::path(ZDVOJKY_SOURCE_DIR) / "tests" / "import" / "data" / "make_xls_fixtures.py";
    const fs::path file =
        fs::temp_directory_path() / ("zdvojky-bench-" + std::to_string(::getpid()) + ".xls");
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() +
                                "' " + std::to_string(kRows) + " " + std::to_string(kColumns) +
                                " 2>/dev/null";
    if (std::system(command.c_str()) == 0 && fs::exists(file)) path_ = file;
  }
  ~TWorkbook() {
    std::error_code ec;
    if (!path_.empty()) fs::remove(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& Workbook() {
  static const TWorkbook workbook;
  return workbook.Path();
}

// The peak resident memory of this process so far (VmHWM), in MiB.
double PeakMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

void BM_ImportExcelTable(benchmark::State& state) {
  if (Workbook().empty()) {
    state.SkipWithError("python3-xlwt is missing: no workbook to import");
    return;
  }
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string file = zd::platform::FromPath(Workbook());
  for (auto _ : state) {
    zd::TStringTable table;
    if (const zd::platform::TResult imported = zd::ImportExcelTable(file, table, 1); !imported) {
      state.SkipWithError(
          ("import failed: " + zd::platform::ToUtf8(imported.Failure().Text())).c_str());
      return;
    }
    if (table.RowCount() != kRows || table.RowLength(0) != kColumns) {
      state.SkipWithError("wrong table size");
      return;
    }
    benchmark::DoNotOptimize(table);
  }
  state.counters["rows"] = kRows;
  state.counters["peak_MiB"] = PeakMiB();
  state.counters["cells/s"] =
      benchmark::Counter(double(kRows) * kColumns, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImportExcelTable)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
