// The platform's calls as the programs have them: each service goes to the
// host as it is, the heap is the fixed budget, the host's set is the
// locale's and a halt ends the process. Only zorvane and kelmith link this;
// tests and fuzzers link platform/testing's forms instead.
#include <cstdlib>

#include "platform/dos/erase_hold.h"
#include "platform/dos/new_files.h"
#include "platform/dos/service_entry.h"
#include "platform/host/host_calls.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/exit_procs.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/interrupts.h"

namespace platform {

bool EnterService(Service s, int&) {
  HeldEraseAtService(s);
  PlacedAtService(s);
  CheckBreakIfEnabled();
  return false;
}

bool EnterWrite(std::uint32_t&, int& err) {
  return EnterService(Service::Write, err);
}

host::Result<int> OpenNameless(const std::string& dir, mode_t mode) {
  return host::OpenAnonymous(dir, mode);
}

bool PrivateDirsLastTheRun() {
  return true;
}

void DirectoryListed() {}
void DirectoryLookedUp() {}

std::uint32_t LargestFreeBlock() {
  return kDefaultHeapBudget;
}

void* HostAlloc(std::size_t size) {
  return std::malloc(size ? size : 1);
}

void charset::UseLocale() {
  UseSet(LocaleSet());
}

void AddExitProc(ExitProc p) {
  exit_procs::Add(p);
}

void RunExitProcs() {
  exit_procs::RunOnce();
}

void Halt(int code) {
  exit_procs::End(code);
}

}  // namespace platform
