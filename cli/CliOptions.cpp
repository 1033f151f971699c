/*
 * Turns the arguments after the program name into TCliOptions in one pass. ParseOptions takes each
 * non-option argument as the file and treats everything after "--" as one. It returns at once on
 * help or version. Names in kValueOptions take the next argument through ApplyValue, and anything
 * else must be a flag in ApplyFlag's table. A later value option overwrites an earlier one, except
 * --key, whose values accumulate. The first error stops the pass with its message in error.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <utility>

#include "platform/utf.h"

namespace zd::cli {

const char* const kUsage =
    "Usage: zdvojky-cli [OPTIONS] FILE\n"
    "Opens FILE (.csv, .txt, .dbf, .xls, .xlsx, .xlsm, .ods), finds duplicate records and\n"
    "prints the table.\n"
    "  --sep TEXT      separator text (default ;, and without --sep a text table whose\n"
    "                  first line holds no ; is split at , TAB or | when it uses one)\n"
    "  --quote TEXT    quote text (default \")\n"
    "  --utf8          the UTF-8 option\n"
    "  --sheet SHEET   sheet number (default 1) or name\n"
    "  --no-header     header option off\n"
    "  --json          print the document as JSON; each record as [visible, checked,\n"
    "                  grouped, group or null], with --typos and \"exact\", \"similar\"\n"
    "                  or null after them\n"
    "  --key COLUMN    a key column: a column text of the view (\"name\", or \"2.\" with the\n"
    "                  header option off), else a whole number counting the value columns\n"
    "                  from 1; repeat for more, in key order\n"
    "  --match-case    ignore case off\n"
    "  --ignore-empty  ignore empty on\n"
    "  --ignore-accents   compare key values without accents (č = c)\n"
    "  --ignore-spacing   compare key values without spaces, punctuation and control\n"
    "                     characters (\"Praha 1\" = \"Praha1\")\n"
    "  --any-word-order   compare key values with their words in any order\n"
    "  --typos         tolerate typos: key values that differ by a slip of the keyboard\n"
    "                  (one edit, two from 8 characters on, the same digits) are alike\n"
    "  --keep first|last|complete\n"
    "                  which record of a run of identical keys stays unchecked: the\n"
    "                  first (default), the last, or the one with the most non-empty\n"
    "                  values\n"
    "  --one N         focus record N (as numbered in the view, from 1) and switch the\n"
    "                  one-record view on\n"
    "  --delete        delete the visible checked records\n"
    "  --output FILE   save the whole table to FILE, in the format of its extension:\n"
    "                  .csv or .txt (delimited text; any other extension too), .xlsx,\n"
    "                  .ods, or .dbf (only for a .dbf source: its records copied as\n"
    "                  they are)\n"
    "  --save-encoding utf-8|ansi\n"
    "                  encoding of --output (default: utf-8 when the file was read as\n"
    "                  Unicode or holds characters the ANSI code page lacks, else ansi)\n"
    "  --removed-output FILE\n"
    "                  save the deleted records to FILE, in file order (after the header\n"
    "                  row with the header option on), in the format of its extension\n"
    "  --dbf-removed drop|flag\n"
    "                  a .dbf output leaves the removed records out (drop, default) or\n"
    "                  keeps every record, the removed ones marked deleted (flag)\n"
    "  --help          print this text\n"
    "  --version       print the version\n";

namespace {

template <class T>
bool ParseWhole(std::string_view text, T& value) {
  // from_chars must consume the whole text. A leading "+", a space or trailing text fails, as does
  // a value out of T's range: "12x" and "70000" into int16 both give false.
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// An optional sign and digits only.
bool LooksLikeNumber(std::string_view text) {
  // "+5" passes here, but ParseWhole rejects the plus, so --sheet +5 ends in the range error
  // rather than becoming a name. A lone "-" is not a number.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// One of the named choices; false for any other text.
template <class T>
bool Choose(std::string_view text, std::initializer_list<std::pair<std::string_view, T>> choices,
            T& value) {
  // The first matching name wins. On no match, value keeps what it had.
  for (const auto& [name, choice] : choices) {
    if (text == name) {
      value = choice;
      return true;
    }
  }
  return false;
}

// Options without a value: each sets one thing.
bool ApplyFlag(std::string_view arg, TCliOptions& options) {
  using TSet = void (*)(TCliOptions&);
  // Built once. Each capture-free lambda converts to a plain function pointer, and repeating a
  // flag only sets the same thing again.
  static const std::pair<std::string_view, TSet> kFlags[] = {
      {"--typos", [](TCliOptions& o) { o.Detection.Typos = true; }},
      {"--ignore-accents", [](TCliOptions& o) { o.Detection.IgnoreAccents = true; }},
      {"--ignore-spacing", [](TCliOptions& o) { o.Detection.IgnoreSpacing = true; }},
      {"--any-word-order", [](TCliOptions& o) { o.Detection.AnyWordOrder = true; }},
      {"--match-case", [](TCliOptions& o) { o.Detection.IgnoreCase = false; }},
      {"--ignore-empty", [](TCliOptions& o) { o.Detection.IgnoreEmpty = true; }},
      {"--utf8", [](TCliOptions& o) { o.Utf8 = true; }},
      {"--no-header", [](TCliOptions& o) { o.HasHeader = false; }},
      {"--json", [](TCliOptions& o) { o.Json = true; }},
      {"--delete", [](TCliOptions& o) { o.DeleteChecked = true; }},
  };
  for (const auto& [name, set] : kFlags) {
    if (arg == name) {
      set(options);
      return true;
    }
  }
  return false;
}

// Names that consume the next argument. Each needs a branch in ApplyValue, or its value is
// swallowed without effect.
constexpr std::string_view kValueOptions[] = {
    "--sep",    "--quote",         "--sheet",          "--key",         "--one",
    "--output", "--save-encoding", "--removed-output", "--dbf-removed", "--keep"};

bool SetSheet(const std::string& text, TCliOptions& options, std::string& error) {
  // The document hands the sheet number on in 16 bits: a larger one would wrap round
  // to another sheet. Anything that is not a number is a sheet's name.
  std::int16_t sheet = 0;
  // For example, "Adresy" becomes a name with Sheet 1, "3" gives Sheet 3, "40000" is an error and
  // "1a" is a name.
  if (!LooksLikeNumber(text)) {
    options.SheetName = platform::FromUtf8(text);
    options.Sheet = 1;
  } else if (!ParseWhole(text, sheet)) {
    error = "sheet number must be a whole number from -32768 to 32767: " + text;
    return false;
  } else {
    options.Sheet = sheet;
    // A later number cancels an earlier name, and a later name sets the number back to 1, so the
    // last --sheet decides.
    options.SheetName.reset();
  }
  return true;
}

// An option of kValueOptions with its value; false, with the error, for a value it
// does not take.
bool ApplyValue(std::string_view arg, const std::string& text, TCliOptions& options,
                std::string& error) {
  if (arg == "--sep") {
    options.Separator = platform::FromUtf8(text);
    options.SeparatorGiven = true;
  } else if (arg == "--quote") {
    options.Quote = platform::FromUtf8(text);
  } else if (arg == "--sheet") {
    return SetSheet(text, options, error);
  } else if (arg == "--key") {
    // Keys accumulate in the order given, and that order is the key order.
    options.Keys.push_back(platform::FromUtf8(text));
  } else if (arg == "--one") {
    std::size_t n = 0;
    // Zero is rejected because records are numbered from 1. "-1" fails too, since from_chars for
    // an unsigned type takes no sign.
    if (!ParseWhole(text, n) || n == 0) {
      error = "record number must be a whole number from 1: " + text;
      return false;
    }
    options.OneRecord = n;
  } else if (arg == "--output") {
    options.Output = platform::FromPath(text);
  } else if (arg == "--removed-output") {
    options.RemovedOutput = platform::FromPath(text);
  } else if (arg == "--save-encoding") {
    // On a bad choice, SaveEncoding keeps its value, and only the error marks the failure,
    // returned through error.empty() below.
    if (!Choose(text, {{"utf-8", TCliSaveEncoding::kUtf8}, {"ansi", TCliSaveEncoding::kAnsi}},
                options.SaveEncoding))
      error = "--save-encoding takes utf-8 or ansi: " + text;
  } else if (arg == "--dbf-removed") {
    // drop maps to kDbf and flag to kDbfFlagged.
    if (!Choose(text, {{"drop", TSaveFormat::kDbf}, {"flag", TSaveFormat::kDbfFlagged}},
                options.DbfRemoved))
      error = "--dbf-removed takes drop or flag: " + text;
  } else if (arg == "--keep") {
    if (!Choose(text,
                {{"first", TKeep::First}, {"last", TKeep::Last}, {"complete", TKeep::Complete}},
                options.Detection.Keep))
      error = "--keep takes first, last or complete: " + text;
  }
  // Success means that error is still empty, so error must be empty on entry or every value option
  // fails.
  return error.empty();
}

}  // namespace

std::optional<TCliOptions> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  TCliOptions options;
  bool haveFile = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A file argument is one after "--", an empty argument, a lone "-", or one that does not start
    // with '-'.
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (haveFile) {
        error = "more than one FILE: " + arg;
        return std::nullopt;
      }
      options.File = platform::FromPath(arg);
      haveFile = true;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      // Help and version return at once, with no file needed and no later argument checked, even
      // an invalid one.
      options.Help = true;
      return options;
    } else if (arg == "--version") {
      options.Version = true;
      return options;
    } else if (std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) !=
               std::end(kValueOptions)) {
      // A value option given as the last argument has nothing to take.
      if (i + 1 >= args.size()) {
        error = "missing value for " + arg;
        return std::nullopt;
      }
      // ++i consumes the value, so it is never taken as the file or an option even when it starts
      // with '-', as in --sep -.
      if (!ApplyValue(arg, args[++i], options, error)) return std::nullopt;
    } else if (!ApplyFlag(arg, options)) {
      error = "unknown option: " + arg;
      return std::nullopt;
    }
  }
  // The file is checked only after every argument has been read, so it may come anywhere among the
  // options.
  if (!haveFile) {
    error = "no FILE given";
    return std::nullopt;
  }
  return options;
}

}  // namespace zd::cli
