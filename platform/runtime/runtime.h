// The program runtime: halt with an exit code, running the exit procedures
// (terminal restore and the like) first, on every way out. The three calls
// are defined where the process is linked: platform/shipped for the
// programs, platform/testing for tests and fuzzers (where a halt may throw
// instead); both forms keep the procedures in the list of exit_procs.h.
#pragma once

namespace platform {

using ExitProc = void (*)();
// Registers a procedure that Halt runs (last registered first; one
// registered again counts from its latest registration). Idempotent
// procedures only: they also run on signals and std::terminate.
void AddExitProc(ExitProc p);
// Runs the exit procedures (once), flushes standard output, ends the process.
[[noreturn]] void Halt(int code);
// Runs the exit procedures without ending (for fatal-signal paths).
void RunExitProcs();

}  // namespace platform
