#include <cstdio>

int main(int, char**) {
  std::fputs("zdvojky-cli: not built yet\n", stderr);
  return 1;
}
