// Halt and the exit procedures.
#include "runtime.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

namespace {
// Keeps up to eight distinct exit procedures and runs them once, newest first.
constexpr int kMaxProcs = 8;
ExitProc procs[kMaxProcs];
int procCount = 0;
volatile bool ran = false;
}  // namespace

void AddExitProc(ExitProc p) {
  for (int i = 0; i < procCount; ++i)
    if (procs[i] == p) return;
  if (procCount < kMaxProcs) procs[procCount++] = p;
}

void RunExitProcs() {
  if (ran) return;
  // Set before the loop, so a procedure that calls Halt goes on to the flush and exit instead of
  // recursing.
  ran = true;
  for (int i = procCount - 1; i >= 0; --i) procs[i]();
}

void Halt(int code) {
  RunExitProcs();
  // _exit does not flush stdio buffers, so it is done here.
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace platform
