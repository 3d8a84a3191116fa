// Placeholder until the program is built.
#include <cstdio>

int main() {
  std::puts("kelmith: not built yet");
  return 0;
}
