// The hooked allocator and the memory exit.
#include "heap.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "host_io.h"
#include "runtime.h"

namespace platform {

namespace {
HeapErrorFunc hook = nullptr;

// Room for the memory exit's own allocations (its message, the screen): as
// much of this as the host gives at the start.
constexpr std::size_t kExitReserve = 256 * 1024;
constexpr std::size_t kLeastReserve = 16 * 1024;
void* exitReserve = nullptr;
void (*outOfMemoryExit)() = nullptr;
const char* lastWords = nullptr;
void (*restoreTerminal)() = nullptr;
bool exiting = false;

void OnNoMemory() {
  if (exiting || outOfMemoryExit == nullptr) {
    // The exit itself ran out: its message goes out as it stands.
    if (restoreTerminal) restoreTerminal();
    if (lastWords) io::WriteAll(STDOUT_FILENO, lastWords, std::strlen(lastWords));
    _exit(0);
  }
  exiting = true;
  std::free(exitReserve);
  exitReserve = nullptr;
  outOfMemoryExit();
  _exit(0);  // the exit halts; should it return, the allocation must not retry
}
}  // namespace

void SetOutOfMemoryExit(void (*fn)(), const char* message) {
  // Blocks of 128 KiB and more are mapped on their own and go back to the
  // system when freed. The host allocator would otherwise raise that
  // threshold after the first such free, and a table that grows by steps
  // would leave each step it outgrew behind in the heap.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  outOfMemoryExit = fn;
  lastWords = message;
  for (std::size_t n = kExitReserve; exitReserve == nullptr && n >= kLeastReserve; n /= 2)
    exitReserve = std::malloc(n);
  std::set_new_handler(&OnNoMemory);
}

void SetTerminalRestore(void (*fn)()) {
  restoreTerminal = fn;
}

void SetHeapErrorFunc(HeapErrorFunc f) {
  hook = f;
}

void* HeapAlloc(std::size_t size) {
  void* p = HostAlloc(size);
  if (p) {
    if (hook) hook(0);
    return p;
  }
  if (hook && hook(static_cast<std::uint32_t>(size)) == 1) return nullptr;
  Halt(203);
}

void HeapFree(void* p) {
  std::free(p);
}

}  // namespace platform
