// gen-addresses N FILE: writes the benchmark address list of N records to FILE.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/AddressGenerator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen-addresses N FILE\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long long records = std::strtoull(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "gen-addresses: N must be a record count, not '%s'\n", argv[1]);
    return 2;
  }
  if (!zd::bench::WriteAddressFile(argv[2], records)) {
    std::fprintf(stderr, "gen-addresses: cannot write '%s'\n", argv[2]);
    return 1;
  }
  return 0;
}
