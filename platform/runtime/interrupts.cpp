// Vector table and break state.
#include "interrupts.h"

#include <signal.h>
#include <unistd.h>

#include "runtime.h"

namespace platform {

namespace {
InterruptHandler table[256] = {};
bool tableReady = false;
volatile sig_atomic_t breakPending = 0;
bool breakChecking = true;

// Callers hold signals blocked. The flag, not the entry, tells whether the default was placed, so
// a null handler set later for 23h stays null.
void EnsureTable() {
  if (!tableReady) {
    tableReady = true;
    table[0x23] = &DefaultBreakHandler;
  }
}

// Restores the mask it found instead of unblocking everything, so signals the caller had already
// blocked stay blocked.
struct SignalsBlocked {
  sigset_t old;
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};
}  // namespace

void SetVector(std::uint8_t intNo, InterruptHandler handler) {
  SignalsBlocked blocked;
  EnsureTable();
  table[intNo] = handler;
}

InterruptHandler GetVector(std::uint8_t intNo) {
  SignalsBlocked blocked;
  EnsureTable();
  return table[intNo];
}

void RaiseInterrupt(std::uint8_t intNo) {
  // The mask is restored before GetVector returns, so the handler runs outside the blocked section
  // and may change the table itself.
  InterruptHandler h = GetVector(intNo);
  if (h) h();
}

void DefaultBreakHandler() {
  RunExitProcs();
  _exit(255);
}

void NoteBreak() {
  breakPending = 1;
}
bool BreakPending() {
  return breakPending != 0;
}
void ClearBreak() {
  breakPending = 0;
}

void CheckBreak() {
  if (breakPending) {
    // Cleared first: a handler that checks for break itself would otherwise raise 23h again
    // without end.
    breakPending = 0;
    RaiseInterrupt(0x23);
  }
}

void CheckBreakIfEnabled() {
  if (breakChecking) CheckBreak();
}

bool BreakChecking() {
  return breakChecking;
}
void SetBreakChecking(bool on) {
  breakChecking = on;
}

}  // namespace platform
