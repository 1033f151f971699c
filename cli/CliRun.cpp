#include "cli/CliRun.h"

#include <charconv>
#include <optional>

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "core/DupDocument.h"
#include "core/ErrorTexts.h"
#include "import/ExcelImport.h"
#include "platform/locale.h"
#include "platform/utf.h"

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

}  // namespace

int Run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::string error;
  const std::optional<TCliOptions> options = ParseOptions(args, error);
  if (!options) return UsageError(err, error);
  if (options->help) {
    std::fputs(kUsage, out);
    return 0;
  }

  TCliHost host(err);
  TDupDocument document(host);
  document.Separator = options->separator;
  document.Quote = options->quote;
  document.Utf8 = options->utf8;
  document.Sheet = options->sheet;
  if (options->sheetName) {
    std::vector<std::u16string> names;
    const std::optional<int> sheet = FindSheet(options->file, *options->sheetName, names);
    if (!sheet) {
      std::string list;
      for (const std::u16string& n : names)
        list += (list.empty() ? "" : ", ") + platform::ToUtf8(n);
      return UsageError(err, "--sheet " + platform::ToUtf8(*options->sheetName) +
                                 ": no sheet of that name (the workbook has: " + list + ")");
    }
    document.Sheet = *sheet;
  }
  document.HasHeader = options->hasHeader;
  document.IgnoreCase = !options->matchCase;
  document.IgnoreEmpty = options->ignoreEmpty;
  document.IgnoreAccents = options->ignoreAccents;
  document.IgnoreSpacing = options->ignoreSpacing;
  document.AnyWordOrder = options->anyWordOrder;
  document.Keep = options->keep;

  if (!document.OpenFile(options->file, !options->separatorGiven)) return kExitFailure;

  if (!options->keys.empty()) {
    std::vector<std::size_t> columns;
    for (const std::u16string& key : options->keys) {
      const std::optional<std::size_t> column = FindColumn(document, key);
      if (!column) return UsageError(err, "--key " + platform::ToUtf8(key) + ": no such column");
      columns.push_back(*column);
    }
    document.AddKeyColumns(columns);
  }

  if (options->oneRecord) {
    const std::size_t record = *options->oneRecord - 1;
    if (record >= document.Records().size()) {
      return UsageError(err, "no record " + std::to_string(*options->oneRecord));
    }
    document.SetFocus(record, document.FocusedColumn());
    document.SetOneDup(true);
  }

  if (options->deleteChecked) document.DeleteCheckedRecords();

  // An encoding asked for holds for both files; otherwise each file gets the one its own
  // text calls for, so that values only the removed records hold are never replaced
  // unasked.
  const auto chosen = [&](TSaveEncoding preferred) {
    return options->saveEncoding == TCliSaveEncoding::kUtf8   ? TSaveEncoding::kUtf8
           : options->saveEncoding == TCliSaveEncoding::kAnsi ? TSaveEncoding::kAnsi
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
  if (options->output) {
    const TSaveEncoding encoding = chosen(document.PreferredSaveEncoding());
    if (encoding == TSaveEncoding::kAnsi) warnAnsiLoss(document.AnsiLoss());
    if (const platform::TResult saved = document.SaveToFile(*options->output, encoding); !saved) {
      host.ShowMessage(SaveFailedMessage(*options->output, saved.failure()));
      return kExitFailure;
    }
  }

  if (options->removedOutput) {
    const TSaveEncoding encoding = chosen(document.PreferredRemovedSaveEncoding());
    if (encoding == TSaveEncoding::kAnsi) warnAnsiLoss(document.RemovedAnsiLoss());
    if (const platform::TResult saved =
            document.SaveRemovedToFile(*options->removedOutput, encoding);
        !saved) {
      host.ShowMessage(SaveFailedMessage(*options->removedOutput, saved.failure()));
      return kExitFailure;
    }
  }

  TOutput output(out);
  if (options->json) {
    PrintJson(document, output);
  } else {
    PrintView(document, output);
  }
  return output.Flush() ? 0 : kExitFailure;
}

}  // namespace zd::cli
