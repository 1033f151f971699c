#pragma once
// zdvojky-cli: drives the document as the window does, then prints it.

#include <cstdio>
#include <string>
#include <vector>

namespace zd::cli {

inline constexpr int kExitFailure = 1;  // the file could not be opened or saved, or memory ran out
inline constexpr int kExitUsage = 2;

// `args` are the arguments after the program name. Returns the exit status.
int Run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace zd::cli
