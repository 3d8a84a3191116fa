// The platform's calls as tests and fuzzers have them: the same steps as the
// programs' (platform/shipped/entries.cpp), each first asking the plan a test
// set (fault_plan.h) and counting what tests count; a halt throws instead of
// ending the process once the fuzzers ask it to.
#include <cerrno>
#include <cstdlib>

#include "fault_plan.h"
#include "platform/dos/erase_hold.h"
#include "platform/dos/new_files.h"
#include "platform/dos/service_entry.h"
#include "platform/host/host_calls.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/exit_procs.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/interrupts.h"

namespace platform {

bool charset::setChosenByTest = false;

bool EnterService(Service s, int& err) {
  const bool fail = TakeFault(s, err);
  HeldEraseAtService(s);
  PlacedAtService(s);
  CheckBreakIfEnabled();
  return fail;
}

bool EnterWrite(std::uint32_t& n, int& err) {
  const bool fail = EnterService(Service::Write, err);
  std::uint32_t limit = n;
  if (!fail && TakeShortWrite(limit) && limit < n) n = limit;
  return fail;
}

host::Result<int> OpenNameless(const std::string& dir, mode_t mode) {
  if (faultSeam.noAnonymousFiles) return host::Error{EOPNOTSUPP};
  return host::OpenAnonymous(dir, mode);
}

bool PrivateDirsLastTheRun() {
  return false;
}

void DirectoryListed() {
  ++listingCount;
}

void DirectoryLookedUp() {
  ++lookupCount;
}

std::uint32_t LargestFreeBlock() {
  return heapBudget;
}

void* HostAlloc(std::size_t size) {
  int err = 0;
  return TakeFault(Service::Alloc, err) ? nullptr : std::malloc(size ? size : 1);
}

void charset::UseLocale() {
  if (!setChosenByTest) UseSet(LocaleSet());
}

void AddExitProc(ExitProc p) {
  exit_procs::Add(p);
}

void RunExitProcs() {
  if (!haltThrows) exit_procs::RunOnce();
}

void Halt(int code) {
  if (haltThrows) throw Halted{code};
  exit_procs::End(code);
}

}  // namespace platform
