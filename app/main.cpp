#include <cstdio>

int main(int, char**) {
  std::fputs("zdvojky: the window is not built yet; use zdvojky-cli\n", stderr);
  return 1;
}
