#pragma once
// The command line of zdvojky-cli.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/DupDocument.h"

namespace zd::cli {

enum class TCliSaveEncoding { kPreferred, kUtf8, kAnsi };

struct TCliOptions {
  std::u16string Separator = u";";
  bool SeparatorGiven = false;  // --sep given: no looking for another separator
  std::u16string Quote = u"\"";
  bool Utf8 = false;
  int Sheet = 1;
  std::optional<std::u16string> SheetName;  // --sheet with a name instead of a number
  bool HasHeader = true;
  bool Json = false;
  std::vector<std::u16string> Keys;      // as given: a column text or a value column number
  TDetectionOptions Detection;           // without key columns: those are found in the file
  std::optional<std::size_t> OneRecord;  // numbered from 1, as in the view
  bool DeleteChecked = false;
  std::optional<std::u16string> Output;
  TCliSaveEncoding SaveEncoding = TCliSaveEncoding::kPreferred;
  std::optional<std::u16string> RemovedOutput;
  // How a .dbf output treats the removed records: left out, or kept marked deleted.
  TSaveFormat DbfRemoved = TSaveFormat::kDbf;
  std::u16string File;
  bool Help = false;
  bool Version = false;
};

// Parses the arguments after the program name. On a usage error returns nullopt and sets
// `error` to what was wrong.
std::optional<TCliOptions> ParseOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

}  // namespace zd::cli
