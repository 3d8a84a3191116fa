// Placeholder until the program is built.
#include <cstdio>

int main() {
  std::puts("zorvane: not built yet");
  return 0;
}
