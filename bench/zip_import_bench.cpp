// Importing one sheet of a workbook package through ImportExcelTable: 1,000,000 x 9 .xlsx,
// 60,000 x 10 .xlsx and 60,000 x 10 .ods, made from the benchmark address list (numbers,
// shared strings, dates in a date format, as a spreadsheet program writes them).
//
// A timing executable rather than a Google Benchmark: peak memory is measured, and only a
// fresh process shows the peak of one import. Each run is a new process (this executable
// with --run) that reports its time, its peak and what the table holds once the import
// has returned; the table's own size is that memory. Medians of the runs are printed.
//
//   zip_import_bench [runs]        (5 runs by default; ZDVOJKY_BENCH_DIR keeps the files)

#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AddressGenerator.h"
#include "platform/settings.h"
#include "platform/startup.h"
#include "platform/utf.h"
#include "workbook/ExcelImport.h"

namespace {

namespace fs = std::filesystem;

// Declared so that Spawn can hand each child this process's own environment, which keeps
// ZDVOJKY_BENCH_DIR and the other variables the same in every run.
extern "C" char** environ;

// Splits one record of the address list (";" separated, values in double quotes may hold
// the separator) into its values.
std::vector<std::string> SplitRecord(std::string_view line) {
  // Starts with one empty value, so a line without a separator still yields one value and each ";"
  // opens the next one. An empty line gives a single empty value.
  std::vector<std::string> values(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes, a doubled quote stands for one literal quote, so "a""b" gives a"b. The i +
      // 1 test keeps the look-ahead inside the line.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        values.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        values.back() += c;
      }
    } else if (c == '"') {
      // The quote is not kept. It only switches the state, so a quote in the middle of a value
      // also starts a quoted part.
      quoted = true;
    } else if (c == ';') {
      values.emplace_back();
    } else if (c != '\r' && c != '\n') {
      // Line ends are dropped outside quotes, so a line read with its ending still gives a clean
      // last value.
      values.back() += c;
    }
  }
  return values;
}

// Replaces the four characters that cannot stand as they are in XML text or in double-quoted
// attributes. It is used for shared strings and for .ods string cells.
std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// "d.m.yyyy" as a serial day number of the 1900 date system; 0 when it is not a date.
long SerialDay(std::string_view text) {
  int d = 0, m = 0, y = 0;
  // sscanf needs a terminated string, hence the copy. Anything that does not yield three numbers
  // gives 0.
  if (std::sscanf(std::string(text).c_str(), "%d.%d.%d", &d, &m, &y) != 3) return 0;
  using namespace std::chrono;
  const year_month_day date{year(y), month(static_cast<unsigned>(m)),
                            day(static_cast<unsigned>(d))};
  // ok() rejects impossible dates such as 31.2.2020, which then give 0 and become text cells in
  // both writers.
  if (!date.ok()) return 0;
  // Counting from 30 December 1899 gives the serial numbers of the 1900 system for modern dates.
  // For example, 1.1.2000 gives 36526.
  return static_cast<long>((sys_days(date) - sys_days(1899y / December / 30)).count());
}

std::string ColumnName(std::size_t column) {
  std::string name;
  // This is base 26 with no zero digit. For column 27, c = 28 gives 'B', then c = 1 gives 'A', so
  // the result is "AB". Columns 0 and 25 give "A" and "Z".
  for (std::size_t c = column + 1; c > 0; c = (c - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return name;
}

// A value of the list: its text, and what kind of cell it becomes.
enum class Kind { kText, kNumber, kDate };

struct TRecordSource {
  zd::bench::AddressGenerator generator;
  std::string line;
  // The values of the next record with the kind of each column; the tenth column (when
  // asked for) is a note made of the record's city and number.
  std::vector<std::string> Next(std::size_t columns) {
    // The line is cleared and reused, so its capacity carries over from record to record.
    line.clear();
    generator.AppendRecord(line);
    std::vector<std::string> values = SplitRecord(line);
    // Pads short records with empty values and cuts long ones, so indexes 0 to 8 are always valid
    // below.
    values.resize(9);
    // The tenth value is built from the fifth and the first values of the record.
    if (columns > 9) values.push_back("pozn. " + values[4] + " " + values[0]);
    return values;
  }
  // Columns 0 and 8 become numbers and column 7 a date. Every other column, including the tenth,
  // becomes text.
  static Kind KindOf(std::size_t column) {
    if (column == 0 || column == 8) return Kind::kNumber;
    if (column == 7) return Kind::kDate;
    return Kind::kText;
  }
};

std::vector<std::string> Header(std::size_t columns) {
  std::vector<std::string> header = SplitRecord(zd::bench::kAddressHeader);
  if (columns > 9) header.push_back("poznámka");
  return header;
}

// Turns a decimal comma into the point that the XML value forms take, so "12,5" becomes "12.5".
// The string is taken by value, so the caller's text keeps its comma.
std::string NumberText(std::string value) {
  std::replace(value.begin(), value.end(), ',', '.');
  return value;
}

void AddFile(zip_t* archive, const char* name, const fs::path& file) {
  // Length -1 means to the end of the file. libzip reads the file only at zip_close, which is why
  // the callers remove their files after closing.
  zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
  if (source == nullptr || zip_file_add(archive, name, source, 0) < 0) {
    std::fprintf(stderr, "cannot add %s\n", name);
    // Exit status 2 makes Spawn in the parent return false, and Measure reports that the workbook
    // could not be made.
    std::exit(2);
  }
}

void AddText(zip_t* archive, const char* name, const std::string& text) {
  // libzip keeps the buffer until the archive is closed: it must outlive this call.
  static std::vector<std::unique_ptr<std::string>> keep;
  keep.push_back(std::make_unique<std::string>(text));
  // The final 0 tells libzip not to free the buffer, because keep owns it.
  zip_source_t* source = zip_source_buffer(archive, keep.back()->data(), keep.back()->size(), 0);
  if (source == nullptr || zip_file_add(archive, name, source, 0) < 0) std::exit(2);
}

void WriteXlsx(const fs::path& path, std::size_t rows, std::size_t columns) {
  // The sheet and the strings are written to files beside the target, so a million rows are
  // streamed to disk rather than held in memory.
  const fs::path sheetFile = path.string() + ".sheet.xml";
  const fs::path stringsFile = path.string() + ".strings.xml";
  {
    std::ofstream sheet(sheetFile, std::ios::binary);
    // Maps each distinct text to its shared-string number. order keeps pointers to the map's keys
    // in first-seen order, and these stay valid because unordered_map nodes do not move on rehash.
    std::unordered_map<std::string, std::size_t> index;
    std::vector<const std::string*> order;
    const auto stringIndex = [&](const std::string& text) {
      // index.size() is the next number, and it is used only for a new text. For example, "Praha",
      // "Brno", "Praha" get 0, 1, 0.
      const auto [it, added] = index.emplace(text, index.size());
      if (added) order.push_back(&it->first);
      return it->second;
    };
    sheet << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    TRecordSource source;
    std::string out;
    // Row 0 is the header and rows 1 to rows are records, which makes rows + 1 rows in all.
    // RunOnce checks for exactly that count.
    for (std::size_t r = 0; r <= rows; ++r) {
      const std::vector<std::string> values = r == 0 ? Header(columns) : source.Next(columns);
      const std::string number = std::to_string(r + 1);
      // Each row is built whole in out and written in one piece.
      out = "<row r=\"" + number + "\">";
      for (std::size_t c = 0; c < columns; ++c) {
        // An empty value writes no cell. The other cells still carry their own references, so
        // their positions hold.
        if (values[c].empty()) continue;
        const std::string ref = ColumnName(c) + number;
        // The header row is always text, even above the number and date columns.
        const Kind kind = r == 0 ? Kind::kText : TRecordSource::KindOf(c);
        if (kind == Kind::kNumber) {
          out += "<c r=\"" + ref + "\"><v>" + NumberText(values[c]) + "</v></c>";
        } else if (kind == Kind::kDate && SerialDay(values[c]) != 0) {
          // s="1" points to the second xf in styles.xml, numFmtId 14, which is a built-in date
          // format.
          out += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(SerialDay(values[c])) +
                 "</v></c>";
        } else {
          // With t="s", the value is the text's index into sharedStrings.xml.
          out += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(stringIndex(values[c])) +
                 "</v></c>";
        }
      }
      out += "</row>";
      sheet << out;
    }
    sheet << "</sheetData></worksheet>";
    // The strings file can be written only after the whole sheet, when every index is known.
    // Closing the block closes both streams before libzip reads them.
    std::ofstream strings(stringsFile, std::ios::binary);
    strings << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
               "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const std::string* text : order) strings << "<si><t>" << Escape(*text) << "</t></si>";
    strings << "</sst>";
  }
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) std::exit(2);
  // The package chain runs from the root relationships to the workbook, and from the workbook's
  // rId1, rId2 and rId3 to the sheet, the shared strings and the styles.
  AddText(archive, "_rels/.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "relationships\"><Relationship Id=\"rId1\" Type=\"" +
              rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  AddText(archive, "xl/workbook.xml",
          "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
          "xmlns:r=\"" +
              rel +
              "\"><sheets><sheet name=\"Adresy\" sheetId=\"1\" r:id=\"rId1\"/>"
              "</sheets></workbook>");
  AddText(archive, "xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "relationships\"><Relationship Id=\"rId1\" Type=\"" +
              rel +
              "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
              rel +
              "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" "
              "Type=\"" +
              rel + "/styles\" Target=\"styles.xml\"/></Relationships>");
  AddText(archive, "xl/styles.xml",
          "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
          "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>");
  AddFile(archive, "xl/worksheets/sheet1.xml", sheetFile);
  AddFile(archive, "xl/sharedStrings.xml", stringsFile);
  // The archive is written here. The temporary files may be removed only after this, since libzip
  // reads them at close.
  if (zip_close(archive) != 0) std::exit(2);
  fs::remove(sheetFile);
  fs::remove(stringsFile);
}

void WriteOds(const fs::path& path, std::size_t rows, std::size_t columns) {
  const fs::path contentFile = path.string() + ".content.xml";
  {
    std::ofstream content(contentFile, std::ios::binary);
    content << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
               "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
               "office:version=\"1.2\"><office:body><office:spreadsheet>"
               "<table:table table:name=\"Adresy\">";
    TRecordSource source;
    std::string out;
    for (std::size_t r = 0; r <= rows; ++r) {
      const std::vector<std::string> values = r == 0 ? Header(columns) : source.Next(columns);
      out = "<table:table-row>";
      for (std::size_t c = 0; c < columns; ++c) {
        const Kind kind = r == 0 ? Kind::kText : TRecordSource::KindOf(c);
        // .ods cells have no references, so an empty value still needs an empty cell element to
        // keep the later cells in their columns.
        if (values[c].empty()) {
          out += "<table:table-cell/>";
        } else if (kind == Kind::kNumber) {
          // office:value takes the point form, while the paragraph shows the value as the list
          // holds it.
          out += "<table:table-cell office:value-type=\"float\" office:value=\"" +
                 NumberText(values[c]) + "\"><text:p>" + values[c] + "</text:p></table:table-cell>";
        } else if (kind == Kind::kDate && SerialDay(values[c]) != 0) {
          // SerialDay has already accepted this text, so this second parse yields a valid day,
          // month and year.
          int d = 0, m = 0, y = 0;
          std::sscanf(values[c].c_str(), "%d.%d.%d", &d, &m, &y);
          char iso[16];
          // For example, "5.3.2021" becomes "2021-03-05".
          std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", y, m, d);
          out += std::string("<table:table-cell office:value-type=\"date\" office:date-value=\"") +
                 iso + "\"><text:p>" + values[c] + "</text:p></table:table-cell>";
        } else {
          out += "<table:table-cell office:value-type=\"string\"><text:p>" + Escape(values[c]) +
                 "</text:p></table:table-cell>";
        }
      }
      // Pads each row to 1024 columns with one repeated empty cell. This requires that columns is
      // at most 1024.
      out += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(1024 - columns) +
             "\"/></table:table-row>";
      content << out;
    }
    // One repeated empty row fills the sheet to 1,048,576 rows. With 60,000 rows, 60,001 rows are
    // written and 988,575 are repeated.
    content << "<table:table-row table:number-rows-repeated=\"" +
                   std::to_string(1048576 - rows - 1) +
                   "\"><table:table-cell table:number-columns-repeated=\"1024\"/>"
                   "</table:table-row></table:table></office:spreadsheet></office:body>"
                   "</office:document-content>";
  }
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) std::exit(2);
  // The mimetype entry goes first, at index 0, and is stored uncompressed by the next line, as ODF
  // packages require.
  AddText(archive, "mimetype", "application/vnd.oasis.opendocument.spreadsheet");
  zip_set_file_compression(archive, 0, ZIP_CM_STORE, 0);
  AddFile(archive, "content.xml", contentFile);
  if (zip_close(archive) != 0) std::exit(2);
  fs::remove(contentFile);
}

// Kilobytes of a line of /proc/self/status ("VmHWM:", "VmRSS:").
long StatusKb(const char* key) {
  // Status lines look like "VmHWM:   123456 kB". atol skips the spaces after the key and stops at
  // " kB". A missing key gives 0.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // rfind from position 0 tests only whether the line starts with the key.
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return 0;
}

// In the child: one import; prints seconds, the peak MB of the import, the MB it left
// held, processor seconds, the table's own MB (MemoryBytes) and the whole process's
// peak MB.
int RunOnce(const char* file, std::size_t rows, std::size_t columns) {
  zd::platform::ScopedSettings settings("cs_CZ.UTF-8");
  // Returns freed heap to the system, so the base resident size before the import is as low as it
  // can be.
  malloc_trim(0);
  // The base is subtracted from both the peak and the held figure, so they show what the import
  // added.
  const long base = StatusKb("VmRSS:");
  zd::TStringTable table;
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpuStart = std::clock();
  const zd::platform::TResult imported =
      zd::ImportExcelTable(zd::platform::FromUtf8(file), table, 1);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  if (!imported) {
    std::fprintf(stderr, "import failed: %s\n",
                 zd::platform::ToUtf8(imported.Failure().Text()).c_str());
    return 1;
  }
  // Expects the header row plus rows records, with the header exactly columns wide. Any other
  // shape exits with 1, which the parent reports as a failed import.
  if (table.RowCount() != rows + 1 || table.RowLength(0) != columns) {
    std::fprintf(stderr, "wrong table: %zu x %zu\n", table.RowCount(), table.RowLength(0));
    return 1;
  }
  // VmHWM is the high-water mark of the whole process. Minus the base, it gives the peak that the
  // import added on top of it.
  const long peak = StatusKb("VmHWM:") - base;
  // A second trim, so that held shows what the table keeps rather than blocks malloc merely
  // cached.
  malloc_trim(0);
  const long held = StatusKb("VmRSS:") - base;
  // Measure reads these six numbers in this exact order: seconds, peak, held, processor seconds,
  // MemoryBytes and process peak.
  std::printf("%.4f %.1f %.1f %.4f %.1f %.1f\n", seconds, peak / 1024.0, held / 1024.0, cpu,
              static_cast<double>(table.MemoryBytes()) / (1024.0 * 1024.0),
              static_cast<double>(StatusKb("VmHWM:")) / 1024.0);
  return 0;
}

// tableMb is the resident memory held after the import, and ownMb is MemoryBytes. This follows the
// order in which Measure fills them.
struct TRun {
  double seconds;
  double cpuSeconds;
  double peakMb;
  double tableMb;
  double ownMb;
  double processPeakMb;
};

// Runs this same executable, /proc/self/exe, with args as its argv, where args[0] is only the
// program name. The child's standard output goes into output. Returns true only when the child
// exits normally with 0.
bool Spawn(const std::vector<std::string>& args, std::string* output) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFd[2];
  if (::pipe(pipeFd) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe's write end becomes the child's standard output. The read end is closed in the child,
  // so that only the parent holds it.
  posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFd[1]);
  if (rc != 0) {
    ::close(pipeFd[0]);
    return false;
  }
  char buffer[256];
  ssize_t n;
  // The pipe is drained even when output is null, so a child writing more than the pipe holds
  // never blocks.
  while ((n = ::read(pipeFd[0], buffer, sizeof buffer)) > 0) {
    if (output) output->append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal, or exiting with any non-zero status, counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // For an even count, this takes the upper of the two middle values: {3, 1, 2, 4} gives 3. An
  // empty vector gives 0.
  return v.empty() ? 0 : v[v.size() / 2];
}

void Measure(const char* label, const char* kind, std::size_t rows, std::size_t columns, int runs,
             double targetSeconds) {
  // ZDVOJKY_BENCH_DIR keeps the workbooks there between runs (the million rows take
  // minutes to make on a busy machine).
  const char* keepDir = std::getenv("ZDVOJKY_BENCH_DIR");
  // The name carries rows, columns and kind, so kept workbooks of different sizes and formats
  // never share a file.
  const std::string name =
      "zdvojky-bench-" + std::to_string(rows) + "x" + std::to_string(columns) + "." + kind;
  // Without a kept directory, the pid prefix keeps concurrent benchmarks in the temporary
  // directory apart.
  const fs::path file = keepDir ? fs::path(keepDir) / name
                                : fs::temp_directory_path() / (std::to_string(::getpid()) + name);
  const auto made = std::chrono::steady_clock::now();
  // The workbook is made in a child process, so its memory stays out of the runs. A kept file that
  // already exists is reused, and the made time is then near zero.
  if (!(keepDir && fs::exists(file)) && !Spawn({"zip_import_bench", "--make", kind, file.string(),
                                                std::to_string(rows), std::to_string(columns)},
                                               nullptr)) {
    std::printf("%s: could not make the workbook\n", label);
    return;
  }
  std::fprintf(stderr, "%s: made in %.1f s (%.1f MB)\n", label,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count(),
               static_cast<double>(fs::file_size(file)) / 1e6);
  std::vector<double> seconds, cpus, peaks, tables, ratios, owns, processPeaks;
  for (int i = 0; i < runs; ++i) {
    std::string out;
    // Each run is a fresh process. The first failure stops the remaining runs, but the medians of
    // the earlier runs are still printed.
    if (!Spawn({"zip_import_bench", "--run", file.string(), std::to_string(rows),
                std::to_string(columns)},
               &out)) {
      std::printf("%s: import failed\n", label);
      break;
    }
    // Zero-initialised, so any field the child's output does not supply reads as 0.
    TRun run{};
    std::sscanf(out.c_str(), "%lf %lf %lf %lf %lf %lf", &run.seconds, &run.peakMb, &run.tableMb,
                &run.cpuSeconds, &run.ownMb, &run.processPeakMb);
    seconds.push_back(run.seconds);
    cpus.push_back(run.cpuSeconds);
    peaks.push_back(run.peakMb);
    tables.push_back(run.tableMb);
    // The ratio is taken run by run and its median printed, which is not the ratio of the medians.
    ratios.push_back(run.processPeakMb / run.ownMb);
    owns.push_back(run.ownMb);
    processPeaks.push_back(run.processPeakMb);
  }
  std::error_code ec;
  // Only a temporary workbook is removed. The error_code keeps a failed removal from throwing.
  if (!keepDir) fs::remove(file, ec);
  // Without one successful run, no summary line is printed.
  if (seconds.empty()) return;
  // The processor time shows the cost of the code itself when the machine is busy with
  // other work.
  std::printf(
      "%-22s median %.3f s (fastest %.3f, slowest %.3f; target %.1f s), processor "
      "%.3f s; process peak %.0f MB, table %.0f MB (MemoryBytes; %.0f MB resident after), "
      "process peak/table %.2f (import alone: peak %.0f MB)\n",
      label, Median(seconds), *std::min_element(seconds.begin(), seconds.end()),
      *std::max_element(seconds.begin(), seconds.end()), targetSeconds, Median(cpus),
      Median(processPeaks), Median(owns), Median(tables), Median(ratios), Median(peaks));
  // Flushes stdout, so the summary appears before the next workbook's progress lines on stderr.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments are --make, kind, path, rows and columns. Any kind other than "xlsx" writes
  // .ods.
  if (argc == 6 && std::string_view(argv[1]) == "--make") {
    const std::size_t rows = std::strtoul(argv[4], nullptr, 10);
    const std::size_t columns = std::strtoul(argv[5], nullptr, 10);
    if (std::string_view(argv[2]) == "xlsx")
      WriteXlsx(argv[3], rows, columns);
    else
      WriteOds(argv[3], rows, columns);
    return 0;
  }
  if (argc == 5 && std::string_view(argv[1]) == "--run") {
    // As the program runs: with huge pages for malloc's large blocks.
    zd::platform::RestartWithHugePages(argv);
    return RunOnce(argv[2], std::strtoul(argv[3], nullptr, 10), std::strtoul(argv[4], nullptr, 10));
  }
  // A text that atoi cannot read gives 0, which is raised to one run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // The workbooks are measured in a fixed order, the million-row one last, each against its own
  // target.
  Measure("60,000 x 10 .xlsx", "xlsx", 60000, 10, runs, 0.6);
  Measure("60,000 x 10 .ods", "ods", 60000, 10, runs, 0.6);
  Measure("1,000,000 x 9 .xlsx", "xlsx", 1000000, 9, runs, 6.0);
  return 0;
}
