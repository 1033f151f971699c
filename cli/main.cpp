#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CliRun.h"

namespace {

// A million-record table passes through a few hundred megabytes of fresh memory; with
// 4 KiB pages each one is a page fault, and on some machines these cost more than the
// work itself. glibc backs its large blocks with transparent huge pages when the
// `glibc.malloc.hugetlb` tunable is set, and tunables are read only at start, so the
// program starts itself once more with it. Should that fail, it runs as it is.
void StartWithHugePages(char** argv) {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables != nullptr && std::strstr(tunables, "glibc.malloc.hugetlb") != nullptr) return;
  std::string value = tunables != nullptr && *tunables != '\0' ? std::string(tunables) + ":" : "";
  value += "glibc.malloc.hugetlb=1";
  if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
}

}  // namespace

int main(int argc, char** argv) {
  StartWithHugePages(argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  return zd::cli::Run(args, stdout, stderr);
}
