// The list of exit procedures behind AddExitProc, RunExitProcs and Halt
// (runtime.h), for the forms of those calls in platform/shipped and
// platform/testing.
#pragma once

#include "runtime.h"

namespace platform::exit_procs {

// Makes p the last registered procedure: one registered before moves there,
// so that it runs before every procedure registered after its first time.
void Add(ExitProc p);
// Runs the procedures, last registered first; only the first call does.
void RunOnce();
// RunOnce, then flushes standard output and ends the process with code.
[[noreturn]] void End(int code);

}  // namespace platform::exit_procs
