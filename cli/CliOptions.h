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
  std::u16string separator = u";";
  bool separatorGiven = false;  // --sep given: no looking for another separator
  std::u16string quote = u"\"";
  bool utf8 = false;
  int sheet = 1;
  std::optional<std::u16string> sheetName;  // --sheet with a name instead of a number
  bool hasHeader = true;
  bool json = false;
  std::vector<std::u16string> keys;  // as given: a column text or a value column number
  bool matchCase = false;
  bool ignoreEmpty = false;
  bool ignoreAccents = false;
  bool ignoreSpacing = false;
  bool anyWordOrder = false;
  TKeep keep = TKeep::First;
  std::optional<std::size_t> oneRecord;  // numbered from 1, as in the view
  bool deleteChecked = false;
  std::optional<std::u16string> output;
  TCliSaveEncoding saveEncoding = TCliSaveEncoding::kPreferred;
  std::optional<std::u16string> removedOutput;
  std::u16string file;
  bool help = false;
};

// Parses the arguments after the program name. On a usage error returns nullopt and sets
// `error` to what was wrong.
std::optional<TCliOptions> ParseOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

}  // namespace zd::cli
