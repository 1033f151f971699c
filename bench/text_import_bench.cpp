// Opening the generated address list of 1,000,000 records (about 95 MB, UTF-8 with a byte
// order mark): reading and decoding alone, and the whole ImportTextTable, also of the same
// list in the ANSI code page 1250, with LF line ends and a quoted line break in every
// 100th record (to set beside the CR LF list), and with a quote opened in the first record
// and never closed (the rest of the file is then one value, read as fast as a clean file).
//
// The file is generated once per run into the temporary directory, or taken from
// ZDVOJKY_BENCH_ADDRESSES when that names an existing file. The counter table/file is the
// table's own memory (MemoryBytes) over the file's size. For peak memory run one
// benchmark alone under /usr/bin/time -v, e.g.
//   text_import_bench --benchmark_filter=BM_ImportTextTable --benchmark_min_time=0

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AddressGenerator.h"
#include "platform/FileUtilsEx.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/utf.h"
#include "text/TextImport.h"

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
    zd::platform::TFileBytes bytes;
    if (!zd::platform::ReadWholeFile(zd::platform::FromPath(AddressFile()), bytes)) {
      return fs::path();
    }
    const std::u16string text = zd::platform::FromUtf8(bytes.view());
    const fs::path file = fs::temp_directory_path() /
                          ("zdvojky-addresses-1250-" + std::to_string(::getpid()) + ".csv");
    if (!zd::WriteTextFile(text, zd::platform::FromPath(file), std::nullopt, false)) {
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

// The list rewritten record by record: `edit` gets each record's number (the header is 0)
// and its text without the line end, and appends what the new file holds for it.
template <class Edit>
fs::path RewrittenAddressFile(const char* name, Edit edit) {
  if (AddressFile().empty()) return fs::path();
  std::ifstream in(AddressFile(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 50);
  std::size_t record = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    edit(record++, std::string_view(bytes).substr(at, end - at), out);
    at = end + 2;
  }
  const fs::path file = fs::temp_directory_path() / (std::string("zdvojky-addresses-") + name +
                                                     "-" + std::to_string(::getpid()) + ".csv");
  std::ofstream(file, std::ios::binary) << out;
  static std::vector<fs::path> written;
  if (written.empty()) {
    std::atexit([] {
      std::error_code ec;
      for (const fs::path& f : written) fs::remove(f, ec);
    });
  }
  written.push_back(file);
  return file;
}

// LF line ends, and in every 100th record the first value quoted with a line break in it.
const fs::path& LfAddressFile() {
  static const fs::path path =
      RewrittenAddressFile("lf", [](std::size_t record, std::string_view line, std::string& out) {
        if (record % 100 == 0 && record > 0) {
          const std::size_t sep = line.find(';');
          const std::string_view id = line.substr(0, sep);
          out += '"';
          out += id;
          out += '\n';
          out += id;
          out += '"';
          out += line.substr(sep);
        } else {
          out += line;
        }
        out += '\n';
      });
  return path;
}

// The first record's first value opens a quote that never closes (the quotes of the list's
// own quoted values are left out, or the first of them would close it).
const fs::path& UnclosedQuoteAddressFile() {
  static const fs::path path = RewrittenAddressFile(
      "unclosed", [](std::size_t record, std::string_view line, std::string& out) {
        if (record == 1) out += '"';
        for (char c : line) {
          if (c != '"') out += c;
        }
        out += "\r\n";
      });
  return path;
}

void BM_ReadTextTableBytes(benchmark::State& state) {
  if (AddressFile().empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string file = zd::platform::FromPath(AddressFile());
  for (auto _ : state) {
    zd::TTextBytes text;
    zd::TTextEncoding encoding;
    if (!zd::ReadTextTableBytes(file, false, text, encoding) || text.size == 0) {
      return state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(text.data.get());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(fs::file_size(AddressFile())));
}
BENCHMARK(BM_ReadTextTableBytes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly();

void ImportAddresses(benchmark::State& state, const fs::path& path,
                     std::size_t rows = kRecords + 1) {
  if (path.empty()) return state.SkipWithError("cannot write the address list");
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  const std::u16string file = zd::platform::FromPath(path);
  std::size_t tableBytes = 0;
  for (auto _ : state) {
    zd::TStringTable table;
    if (!zd::ImportTextTable(file, table, false, u"\"", u";")) {
      return state.SkipWithError("import failed");
    }
    if (table.RowCount() != rows || table.RowLength(0) != kColumns) {
      return state.SkipWithError("wrong table size");
    }
    benchmark::DoNotOptimize(table.Utf8(rows - 1, kColumns - 1).data());
    tableBytes = table.MemoryBytes();
    state.PauseTiming();  // freeing a million rows is not part of opening
    table.Clear();
    state.ResumeTiming();
  }
  const auto fileBytes = fs::file_size(path);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fileBytes));
  // What the opened table holds (text, value ends, rows) for each byte of the file.
  state.counters["table/file"] = static_cast<double>(tableBytes) / static_cast<double>(fileBytes);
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

void BM_ImportTextTableLf(benchmark::State& state) { ImportAddresses(state, LfAddressFile()); }
BENCHMARK(BM_ImportTextTableLf)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly();

// Two rows: the header, and one record whose first value runs to the end of the file.
void BM_ImportTextTableUnclosedQuote(benchmark::State& state) {
  ImportAddresses(state, UnclosedQuoteAddressFile(), 2);
}
BENCHMARK(BM_ImportTextTableUnclosedQuote)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
