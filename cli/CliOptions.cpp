#include "cli/CliOptions.h"

#include <charconv>
#include <cstdint>
#include <string_view>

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
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// An optional sign and digits only.
bool LooksLikeNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<TCliOptions> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  TCliOptions options;
  bool haveFile = false;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (haveFile) {
        error = "more than one FILE: " + arg;
        return std::nullopt;
      }
      options.File = platform::FromPath(arg);
      haveFile = true;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Options that take a value.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "missing value for " + arg;
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string text;
    if (arg == "--sep") {
      if (!value(text)) return std::nullopt;
      options.Separator = platform::FromUtf8(text);
      options.SeparatorGiven = true;
    } else if (arg == "--quote") {
      if (!value(text)) return std::nullopt;
      options.Quote = platform::FromUtf8(text);
    } else if (arg == "--sheet") {
      if (!value(text)) return std::nullopt;
      // The document hands the sheet number on in 16 bits: a larger one would wrap round
      // to another sheet. Anything that is not a number is a sheet's name.
      std::int16_t sheet = 0;
      if (!LooksLikeNumber(text)) {
        options.SheetName = platform::FromUtf8(text);
        options.Sheet = 1;
      } else if (!ParseWhole(text, sheet)) {
        error = "sheet number must be a whole number from -32768 to 32767: " + text;
        return std::nullopt;
      } else {
        options.Sheet = sheet;
        options.SheetName.reset();
      }
    } else if (arg == "--key") {
      if (!value(text)) return std::nullopt;
      options.Keys.push_back(platform::FromUtf8(text));
    } else if (arg == "--one") {
      if (!value(text)) return std::nullopt;
      std::size_t n = 0;
      if (!ParseWhole(text, n) || n == 0) {
        error = "record number must be a whole number from 1: " + text;
        return std::nullopt;
      }
      options.OneRecord = n;
    } else if (arg == "--save-encoding") {
      if (!value(text)) return std::nullopt;
      if (text == "utf-8") {
        options.SaveEncoding = TCliSaveEncoding::kUtf8;
      } else if (text == "ansi") {
        options.SaveEncoding = TCliSaveEncoding::kAnsi;
      } else {
        error = "--save-encoding takes utf-8 or ansi: " + text;
        return std::nullopt;
      }
    } else if (arg == "--output") {
      if (!value(text)) return std::nullopt;
      options.Output = platform::FromPath(text);
    } else if (arg == "--removed-output") {
      if (!value(text)) return std::nullopt;
      options.RemovedOutput = platform::FromPath(text);
    } else if (arg == "--dbf-removed") {
      if (!value(text)) return std::nullopt;
      if (text == "drop") {
        options.DbfRemoved = TSaveFormat::kDbf;
      } else if (text == "flag") {
        options.DbfRemoved = TSaveFormat::kDbfFlagged;
      } else {
        error = "--dbf-removed takes drop or flag: " + text;
        return std::nullopt;
      }
    } else if (arg == "--keep") {
      if (!value(text)) return std::nullopt;
      if (text == "first") {
        options.Detection.Keep = TKeep::First;
      } else if (text == "last") {
        options.Detection.Keep = TKeep::Last;
      } else if (text == "complete") {
        options.Detection.Keep = TKeep::Complete;
      } else {
        error = "--keep takes first, last or complete: " + text;
        return std::nullopt;
      }
    } else if (arg == "--typos") {
      options.Detection.Typos = true;
    } else if (arg == "--ignore-accents") {
      options.Detection.IgnoreAccents = true;
    } else if (arg == "--ignore-spacing") {
      options.Detection.IgnoreSpacing = true;
    } else if (arg == "--any-word-order") {
      options.Detection.AnyWordOrder = true;
    } else if (arg == "--utf8") {
      options.Utf8 = true;
    } else if (arg == "--no-header") {
      options.HasHeader = false;
    } else if (arg == "--json") {
      options.Json = true;
    } else if (arg == "--match-case") {
      options.Detection.IgnoreCase = false;
    } else if (arg == "--ignore-empty") {
      options.Detection.IgnoreEmpty = true;
    } else if (arg == "--delete") {
      options.DeleteChecked = true;
    } else if (arg == "--help" || arg == "-h") {
      options.Help = true;
      return options;
    } else if (arg == "--version") {
      options.Version = true;
      return options;
    } else {
      error = "unknown option: " + arg;
      return std::nullopt;
    }
  }
  if (!haveFile) {
    error = "no FILE given";
    return std::nullopt;
  }
  return options;
}

}  // namespace zd::cli
