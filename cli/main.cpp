#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliRun.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return zd::cli::Run(args, stdout, stderr);
}
