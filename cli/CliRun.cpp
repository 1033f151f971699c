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

  TCliHost host(err);
  TDupDocument document(host);
  document.Separator = options->Separator;
  document.Quote = options->Quote;
  document.Utf8 = options->Utf8;
  document.Sheet = options->Sheet;
  if (options->SheetName) {
    std::vector<std::u16string> names;
    const std::optional<int> sheet = FindSheet(options->File, *options->SheetName, names);
    if (!sheet) {
      std::string list;
      for (const std::u16string& n : names)
        list += (list.empty() ? "" : ", ") + platform::ToUtf8(n);
      return UsageError(err, "--sheet " + platform::ToUtf8(*options->SheetName) +
                                 ": no sheet of that name (the workbook has: " + list + ")");
    }
    document.Sheet = *sheet;
  }
  document.HasHeader = options->HasHeader;
  document.Detection = options->Detection;

  if (!document.OpenFile(options->File, !options->SeparatorGiven)) return kExitFailure;
  // What the window shows in its status bar after opening (a part of the file read other
  // than it meant it).
  if (!document.ResultText().empty()) {
    std::fprintf(err, "%s\n", platform::ToUtf8(document.ResultText()).c_str());
  }
  // Delimited text for any extension the others do not claim, as before there were others.
  const auto formatOf = [&](const std::u16string& fileName) {
    return SaveFormatOfFileName(fileName, options->DbfRemoved).value_or(TSaveFormat::kCsv);
  };
  for (const auto& output : {options->Output, options->RemovedOutput}) {
    // Refused before anything is done, so that no output is written half.
    if (output && IsDbfFormat(formatOf(*output)) && !document.FromDbf()) {
      std::fprintf(err,
                   "%s: tabulku DBF lze uložit jen z tabulky otevřené ze souboru DBF (nová "
                   "tabulka přebírá jeho hlavičku a bajty záznamů); zvolte .csv, .xlsx nebo "
                   ".ods.\n",
                   platform::ToUtf8(*output).c_str());
      return kExitFailure;
    }
  }

  if (!options->Keys.empty()) {
    std::vector<std::size_t> columns;
    for (const std::u16string& key : options->Keys) {
      const std::optional<std::size_t> column = FindColumn(document, key);
      if (!column) return UsageError(err, "--key " + platform::ToUtf8(key) + ": no such column");
      columns.push_back(*column);
    }
    document.AddKeyColumns(columns);
  }

  if (options->OneRecord) {
    const std::size_t record = *options->OneRecord - 1;
    if (record >= document.Records().size()) {
      return UsageError(err, "no record " + std::to_string(*options->OneRecord));
    }
    document.SetFocus(record, document.FocusedColumn());
    document.SetOneDup(true);
  }

  if (options->DeleteChecked) {
    // Done as asked, but a person gone from the list entirely is worth a line.
    const TDupDocument::TWholeGroups whole = document.WholeGroupsToDelete();
    const std::u16string example = whole.Count > 0 ? document.KeyValuesText(whole.Example) : u"";
    document.DeleteCheckedRecords();
    if (whole.Count > 0) {
      std::fprintf(
          err, "%s\n",
          platform::ToUtf8(u"Odstraněním zmizely " + WholeGroupsText(whole.Count, example) + u".")
              .c_str());
    }
  }

  // An encoding asked for holds for both files; otherwise each file gets the one its own
  // text calls for, so that values only the removed records hold are never replaced
  // unasked.
  const auto chosen = [&](TSaveEncoding preferred) {
    return options->SaveEncoding == TCliSaveEncoding::kUtf8   ? TSaveEncoding::kUtf8
           : options->SaveEncoding == TCliSaveEncoding::kAnsi ? TSaveEncoding::kAnsi
                                                              : preferred;
  };
  // Written all the same, with substitutes; a batch job must not change values unannounced.
  const auto warnAnsiLoss = [&](const TAnsiLoss& loss) {
    if (loss.Values == 0) return;
    std::fprintf(err,
                 "%zu hodnot obsahuje znaky, které v kódování %s nelze uložit; byly "
                 "nahrazeny (například „%s“).\n",
                 loss.Values, platform::ToUtf8(TDupDocument::AnsiEncodingName()).c_str(),
                 platform::ToUtf8(loss.Example).c_str());
  };
  // Formats other than delimited text carry their own encoding.
  const auto saveAs = [&](const std::u16string& fileName, bool removed) {
    std::u16string note;
    const platform::TResult saved =
        removed ? document.SaveRemovedAs(fileName, formatOf(fileName), &note)
                : document.SaveAs(fileName, formatOf(fileName), &note);
    if (!saved) {
      host.ShowMessage(SaveFailedMessage(fileName, saved.Failure()));
      return false;
    }
    if (!note.empty()) std::fprintf(err, "%s\n", platform::ToUtf8(note).c_str());
    return true;
  };
  if (options->Output && formatOf(*options->Output) != TSaveFormat::kCsv) {
    if (!saveAs(*options->Output, false)) return kExitFailure;
  } else if (options->Output) {
    const TSaveEncoding encoding = chosen(document.PreferredSaveEncoding());
    if (encoding == TSaveEncoding::kAnsi) warnAnsiLoss(document.AnsiLoss());
    if (const platform::TResult saved = document.SaveToFile(*options->Output, encoding); !saved) {
      host.ShowMessage(SaveFailedMessage(*options->Output, saved.Failure()));
      return kExitFailure;
    }
  }

  if (options->RemovedOutput && formatOf(*options->RemovedOutput) != TSaveFormat::kCsv) {
    if (!saveAs(*options->RemovedOutput, true)) return kExitFailure;
  } else if (options->RemovedOutput) {
    const TSaveEncoding encoding = chosen(document.PreferredRemovedSaveEncoding());
    if (encoding == TSaveEncoding::kAnsi) warnAnsiLoss(document.RemovedAnsiLoss());
    if (const platform::TResult saved =
            document.SaveRemovedToFile(*options->RemovedOutput, encoding);
        !saved) {
      host.ShowMessage(SaveFailedMessage(*options->RemovedOutput, saved.Failure()));
      return kExitFailure;
    }
  }

  TOutput output(out);
  if (options->Json) {
    PrintJson(document, output);
  } else {
    PrintView(document, output);
  }
  return output.Flush() ? 0 : kExitFailure;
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
