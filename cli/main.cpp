#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliRun.h"
#include "platform/startup.h"

int main(int argc, char** argv) {
  zd::platform::RestartWithHugePages(argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  return zd::cli::Run(args, stdout, stderr);
}
