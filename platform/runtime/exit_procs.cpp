// The exit procedures' list.
#include "exit_procs.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace platform::exit_procs {

namespace {
constexpr int kMaxProcs = 8;
ExitProc procs[kMaxProcs];
int procCount = 0;
volatile bool ran = false;
}  // namespace

void Add(ExitProc p) {
  if (procCount > 0 && procs[procCount - 1] == p) return;
  int at = 0;
  while (at < procCount && procs[at] != p) ++at;
  if (at == procCount) {
    if (procCount < kMaxProcs) procs[procCount++] = p;
    return;
  }
  // A fatal signal runs the list: it must not find p missing while p moves.
  sigset_t all, old;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old);
  for (; at + 1 < procCount; ++at) procs[at] = procs[at + 1];
  procs[procCount - 1] = p;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void RunOnce() {
  if (ran) return;
  ran = true;
  for (int i = procCount - 1; i >= 0; --i) procs[i]();
}

void End(int code) {
  RunOnce();
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace platform::exit_procs
