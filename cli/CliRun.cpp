#include "cli/CliRun.h"

#include <charconv>
#include <optional>

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "core/Command.h"
#include "core/DocumentText.h"
#include "core/DupDocument.h"
#include "core/ErrorTexts.h"
#include "platform/locale.h"
#include "platform/utf.h"
#include "platform/version.h"
#include "workbook/ExcelImport.h"

namespace zd::cli {

namespace {

// Without a window: messages go to standard error, the rest has nothing to show.
class TCliHost : public TDupDocumentHost {
 public:
  explicit TCliHost(std::FILE* err) : err_(err) {}

  void ShowMessage(const std::u16string& text) override {
    std::string message = platform::ToUtf8(text);
    for (std::size_t at; (at = message.find("\r\n")) != std::string::npos;) {
      message.erase(at, 1);
    }
    std::fprintf(err_, "%s\n", message.c_str());
  }
  void SetWaitCursor(bool) override {}
  void ProcessMessages() override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void SetWindowTitle(const std::u16string&) override {}
  void ScrollIntoView(std::size_t) override {}
  void ClearSelection() override {}

 private:
  std::FILE* err_;
};

int UsageError(std::FILE* err, const std::string& what) {
  std::fprintf(err, "zdvojky-cli: %s\n%s", what.c_str(), kUsage);
  return kExitUsage;
}

// A column text of the view first; a whole number counts the value columns from 1.
std::optional<std::size_t> FindColumn(const TDupDocument& document, const std::u16string& name) {
  const std::vector<TColumn>& columns = document.Columns();
  for (std::size_t c = 1; c < columns.size(); ++c) {
    if (columns[c].Text == name) return c;
  }
  const std::string digits = platform::ToUtf8(name);
  std::size_t number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec == std::errc() && end == digits.data() + digits.size() && number >= 1 &&
      number < columns.size()) {
    return number;
  }
  return std::nullopt;
}

// The number of the workbook's sheet of that name: the exact name first, then one that
// differs only in letter case. nullopt when none has it; a workbook that cannot be read
// gives sheet 1, and opening it then says why.
std::optional<int> FindSheet(const std::u16string& file, const std::u16string& name,
                             std::vector<std::u16string>& names) {
  try {
    names = WorkbookSheetNames(file);
  } catch (const std::exception&) {
    return 1;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i + 1);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (platform::SameTextIgnoreCase(names[i], name)) return static_cast<int>(i + 1);
  }
  return std::nullopt;
}

// One run of the command line over one document: each step returns the exit status
// that ends the run early, or nothing to go on.
class TCliJob {
 public:
  TCliJob(const TCliOptions& options, std::FILE* err)
      : options_(options), err_(err), host_(err), document_(host_) {}

  std::optional<int> Open();
  std::optional<int> RefuseDbfOutputs() const;
  std::optional<int> ChooseKeysAndView();
  void DeleteChecked();
  std::optional<int> Save(const std::optional<std::u16string>& fileName, bool removed);
  int Print(std::FILE* out) const;

 private:
  // Delimited text for any extension the others do not claim, as before there were others.
  TSaveFormat FormatOf(const std::u16string& fileName) const {
    return SaveFormatOfFileName(fileName, options_.DbfRemoved).value_or(TSaveFormat::kCsv);
  }
  // An encoding asked for holds for both files; otherwise each file gets the one its own
  // text calls for, so that values only the removed records hold are never replaced
  // unasked.
  TSaveEncoding Chosen(TSaveEncoding preferred) const {
    return options_.SaveEncoding == TCliSaveEncoding::kUtf8   ? TSaveEncoding::kUtf8
           : options_.SaveEncoding == TCliSaveEncoding::kAnsi ? TSaveEncoding::kAnsi
                                                              : preferred;
  }
  void WarnAnsiLoss(const TAnsiLoss& loss) const;

  const TCliOptions& options_;
  std::FILE* err_;
  TCliHost host_;
  TDupDocument document_;
};

std::optional<int> TCliJob::Open() {
  document_.Separator = options_.Separator;
  document_.Quote = options_.Quote;
  document_.Utf8 = options_.Utf8;
  document_.Sheet = options_.Sheet;
  if (options_.SheetName) {
    std::vector<std::u16string> names;
    const std::optional<int> sheet = FindSheet(options_.File, *options_.SheetName, names);
    if (!sheet) {
      std::string list;
      for (const std::u16string& n : names)
        list += (list.empty() ? "" : ", ") + platform::ToUtf8(n);
      return UsageError(err_, "--sheet " + platform::ToUtf8(*options_.SheetName) +
                                  ": no sheet of that name (the workbook has: " + list + ")");
    }
    document_.Sheet = *sheet;
  }
  document_.HasHeader = options_.HasHeader;
  document_.Detection = options_.Detection;

  if (!document_.OpenFile(options_.File, !options_.SeparatorGiven)) return kExitFailure;
  // What the window shows in its status bar after opening (a part of the file read other
  // than it meant it).
  if (!document_.ResultText().empty()) {
    std::fprintf(err_, "%s\n", platform::ToUtf8(document_.ResultText()).c_str());
  }
  return std::nullopt;
}

// Refused before anything is done, so that no output is written half.
std::optional<int> TCliJob::RefuseDbfOutputs() const {
  for (const auto& output : {options_.Output, options_.RemovedOutput}) {
    if (output && IsDbfFormat(FormatOf(*output)) && !document_.FromDbf()) {
      std::fprintf(err_,
                   "%s: tabulku DBF lze uložit jen z tabulky otevřené ze souboru DBF (nová "
                   "tabulka přebírá jeho hlavičku a bajty záznamů); zvolte .csv, .xlsx nebo "
                   ".ods.\n",
                   platform::ToUtf8(*output).c_str());
      return kExitFailure;
    }
  }
  return std::nullopt;
}

std::optional<int> TCliJob::ChooseKeysAndView() {
  if (!options_.Keys.empty()) {
    std::vector<std::size_t> columns;
    for (const std::u16string& key : options_.Keys) {
      const std::optional<std::size_t> column = FindColumn(document_, key);
      if (!column) return UsageError(err_, "--key " + platform::ToUtf8(key) + ": no such column");
      columns.push_back(*column);
    }
    document_.AddKeyColumns(columns);
  }
  if (options_.OneRecord) {
    const std::size_t record = *options_.OneRecord - 1;
    if (record >= document_.Records().size()) {
      return UsageError(err_, "no record " + std::to_string(*options_.OneRecord));
    }
    document_.SetFocus(record, document_.FocusedColumn());
    document_.SetOneDup(true);
  }
  return std::nullopt;
}

// Done as asked, but a person gone from the list entirely is worth a line.
void TCliJob::DeleteChecked() {
  const TDupDocument::TWholeGroups whole = document_.WholeGroupsToDelete();
  const std::u16string example = whole.Count > 0 ? document_.KeyValuesText(whole.Example) : u"";
  document_.DeleteCheckedRecords();
  if (whole.Count > 0) {
    std::fprintf(
        err_, "%s\n",
        platform::ToUtf8(u"Odstraněním zmizely " + WholeGroupsText(whole.Count, example) + u".")
            .c_str());
  }
}

// Written all the same, with substitutes; a batch job must not change values unannounced.
void TCliJob::WarnAnsiLoss(const TAnsiLoss& loss) const {
  if (loss.Values == 0) return;
  std::fprintf(err_,
               "%zu hodnot obsahuje znaky, které v kódování %s nelze uložit; byly "
               "nahrazeny (například „%s“).\n",
               loss.Values, platform::ToUtf8(TDupDocument::AnsiEncodingName()).c_str(),
               platform::ToUtf8(loss.Example).c_str());
}

std::optional<int> TCliJob::Save(const std::optional<std::u16string>& fileName, bool removed) {
  if (!fileName) return std::nullopt;
  std::u16string note;
  platform::TResult saved;
  // Formats other than delimited text carry their own encoding.
  if (const TSaveFormat format = FormatOf(*fileName); format != TSaveFormat::kCsv) {
    saved = removed ? document_.SaveRemovedAs(*fileName, format, &note)
                    : document_.SaveAs(*fileName, format, &note);
  } else {
    const TSaveEncoding encoding = Chosen(removed ? document_.PreferredRemovedSaveEncoding()
                                                  : document_.PreferredSaveEncoding());
    if (encoding == TSaveEncoding::kAnsi)
      WarnAnsiLoss(removed ? document_.RemovedAnsiLoss() : document_.AnsiLoss());
    saved = removed ? document_.SaveRemovedToFile(*fileName, encoding)
                    : document_.SaveToFile(*fileName, encoding);
  }
  if (!saved) {
    host_.ShowMessage(SaveFailedMessage(*fileName, saved.Failure()));
    return kExitFailure;
  }
  if (!note.empty()) std::fprintf(err_, "%s\n", platform::ToUtf8(note).c_str());
  return std::nullopt;
}

int TCliJob::Print(std::FILE* out) const {
  TOutput output(out);
  if (options_.Json) {
    PrintJson(document_, output);
  } else {
    PrintView(document_, output);
  }
  return output.Flush() ? 0 : kExitFailure;
}

// The whole run; what stops it by throwing is worded by Run.
int RunOptions(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::string error;
  const std::optional<TCliOptions> options = ParseOptions(args, error);
  if (!options) return UsageError(err, error);
  if (options->Help) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (options->Version) {
    std::fprintf(out, "zdvojky-cli %s\n", platform::VersionText().c_str());
    return 0;
  }
  TCliJob job(*options, err);
  if (const auto stop = job.Open()) return *stop;
  if (const auto stop = job.RefuseDbfOutputs()) return *stop;
  if (const auto stop = job.ChooseKeysAndView()) return *stop;
  if (options->DeleteChecked) job.DeleteChecked();
  if (const auto stop = job.Save(options->Output, false)) return *stop;
  if (const auto stop = job.Save(options->RemovedOutput, true)) return *stop;
  return job.Print(out);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  int status = kExitFailure;
  const platform::TResult done = RunCommand([&] { status = RunOptions(args, out, err); });
  if (done) return status;
  // A file being written was left as it was (the writer puts it in place only whole).
  TCliHost(err).ShowMessage(CommandFailedMessage(done.Failure()));
  return kExitFailure;
}

}  // namespace zd::cli
