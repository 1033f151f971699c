// Saving the 1,000,000-record address list as .xlsx, .ods and (from the same list as a
// .dbf table) a DBF copy, each with the process's extra peak memory during the save
// (peak_extra_MiB: the peak above what was resident before it, the document included)
// and the processor time of all its threads (process_cpu_s; the CPU column counts only
// this thread's).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "AddressDocument.h"
#include "platform/codepage.h"
#include "platform/settings.h"

namespace {

namespace fs = std::filesystem;

// Gives the number that follows `key` on its line of /proc/self/status, in kB as the kernel writes
// it; atol skips the spaces and stops at " kB", so "VmRSS:   123456 kB" gives 123456. It gives 0
// when no line starts with `key`.
long StatusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return 0;
}

// The peak resident size starts again from the present one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Adds user and system time for every thread of the process, so it also counts work done off the
// benchmark's thread; 2 s and 500000 µs count as 2.5 s.
double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Made on first call, named by process id so that two runs at once do not share files, and removed
// by main once every benchmark has run.
const fs::path& Folder() {
  static const fs::path dir = [] {
    const fs::path d =
        fs::temp_directory_path() / ("zdvojky-save-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

// Opened on first call and kept for the whole run, so every save and the .dbf copy start from the
// same document.
zd::bench::OpenedAddresses& Addresses() {
  static zd::bench::OpenedAddresses* opened = [] {
    auto* o = new zd::bench::OpenedAddresses;
    if (!o->Open()) {
      delete o;
      return static_cast<zd::bench::OpenedAddresses*>(nullptr);
    }
    return o;
  }();
  return *opened;
}

// The address list as a dBase III table in code page 1250, character fields as wide as
// their longest value.
fs::path WriteAddressTable(const zd::TStringTable& table) {
  const fs::path path = Folder() / "adresy.dbf";
  // The header row gives the field count, and records start at row 1.
  const std::size_t fields = table.RowLength(0);
  std::vector<std::vector<std::string>> encoded(fields);
  std::vector<std::size_t> widths(fields, 1);
  std::u16string buffer;
  std::vector<std::string> row(fields);
  std::ofstream out(path, std::ios::binary);
  // Widths first, from the encoded values.
  auto encode = [&](std::size_t r, std::size_t c) {
    // When Encode gives no value, "?" stands in for the whole value, both in the widths and in the
    // records.
    return zd::platform::Encode(1250, table.Text(r, c, buffer)).value_or("?");
  };
  for (std::size_t r = 1; r < table.RowCount(); ++r) {
    for (std::size_t c = 0; c < fields; ++c) {
      // Each width is at least 1 and at most 254; a 300-byte value gives 254 and is then cut by
      // the resize below.
      widths[c] = std::min<std::size_t>(254, std::max(widths[c], encode(r, c).size()));
    }
  }
  // The leading 1 is the byte each record starts with, written as ' ' below.
  std::size_t recordLength = 1;
  for (const std::size_t w : widths) recordLength += w;
  // A 32-byte file header, 32 bytes for each field and one 0x0D terminator; 9 fields give 32 + 288
  // + 1 = 321.
  const std::size_t headerLength = 32 + 32 * fields + 1;
  std::string header(headerLength, '\0');
  const std::uint32_t records = static_cast<std::uint32_t>(table.RowCount() - 1);
  header[0] = 0x03, header[1] = 124, header[2] = 1, header[3] = 1;
  // The record count is stored little-endian, lowest byte first.
  for (int k = 0; k < 4; ++k) header[4 + k] = static_cast<char>((records >> (8 * k)) & 0xFF);
  header[8] = static_cast<char>(headerLength & 0xFF),
  header[9] = static_cast<char>(headerLength >> 8);
  header[10] = static_cast<char>(recordLength & 0xFF),
  header[11] = static_cast<char>(recordLength >> 8);
  header[29] = static_cast<char>(0xC8);
  for (std::size_t c = 0; c < fields; ++c) {
    const std::size_t at = 32 + 32 * c;
    // Names POLE1, POLE2 and so on fill the start of each field's 32-byte slot, with the type 'C'
    // at offset 11 and the width at offset 16.
    const std::string name = "POLE" + std::to_string(c + 1);
    header.replace(at, name.size(), name);
    header[at + 11] = 'C';
    header[at + 16] = static_cast<char>(widths[c]);
  }
  header.back() = 0x0D;
  out << header;
  std::string record;
  for (std::size_t r = 1; r < table.RowCount(); ++r) {
    record.assign(1, ' ');
    for (std::size_t c = 0; c < fields; ++c) {
      std::string value = encode(r, c);
      // Pads short values with spaces and cuts long ones, so every record is exactly recordLength
      // bytes.
      value.resize(widths[c], ' ');
      record += value;
    }
    out << record;
  }
  out << '\x1A';
  return path;
}

zd::bench::OpenedAddresses& DbfAddresses() {
  static zd::bench::OpenedAddresses* opened = [] {
    // Needs Addresses() opened; Save checks HasFile before it gets here.
    const fs::path table = WriteAddressTable(Addresses().document.Table());
    auto* o = new zd::bench::OpenedAddresses;
    o->document.OpenFile(zd::platform::FromPath(table));
    return o;
  }();
  return *opened;
}

void Save(benchmark::State& state, zd::TSaveFormat format, const char* name) {
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  const bool dbf = zd::IsDbfFormat(format);
  if (!Addresses().document.HasFile()) return state.SkipWithError("no address list");
  const zd::TDupDocument& document = dbf ? DbfAddresses().document : Addresses().document;
  if (dbf && !document.FromDbf()) return state.SkipWithError("the .dbf did not open");
  const std::u16string target = zd::platform::FromPath(Folder() / name);
  double extra = 0;
  double cpu = 0;
  for (auto _ : state) {
    // ResetPeak sets VmHWM back to the present resident size, so VmHWM minus `before` is what this
    // save alone added at its peak.
    const long before = StatusKb("VmRSS:");
    ResetPeak();
    const double cpuBefore = ProcessCpuSeconds();
    if (!document.SaveAs(target, format).Ok()) state.SkipWithError("save failed");
    cpu += ProcessCpuSeconds() - cpuBefore;
    // Keeps the largest extra peak over all iterations, while cpu is summed and averaged below.
    extra = std::max(extra, (StatusKb("VmHWM:") - before) / 1024.0);
  }
  state.counters["peak_extra_MiB"] = extra;
  state.counters["process_cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["table_MiB"] = static_cast<double>(document.Table().MemoryBytes()) / (1 << 20);
  state.counters["file_MB"] =
      static_cast<double>(fs::file_size(zd::platform::ToPath(target))) / 1e6;
}

void BM_SaveXlsx(benchmark::State& state) { Save(state, zd::TSaveFormat::kXlsx, "a.xlsx"); }
void BM_SaveOds(benchmark::State& state) { Save(state, zd::TSaveFormat::kOds, "a.ods"); }
void BM_SaveDbf(benchmark::State& state) { Save(state, zd::TSaveFormat::kDbf, "a.dbf"); }
// Real time, because the CPU column counts only this thread and the saves may work on others.
BENCHMARK(BM_SaveXlsx)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_SaveOds)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_SaveDbf)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // Folder() is called here even when a filter ran no benchmark, which only creates the folder and
  // then removes it.
  fs::remove_all(Folder(), ec);
  return 0;
}
