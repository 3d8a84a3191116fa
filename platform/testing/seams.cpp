// The seam controls: they set the plan the test forms of the calls ask
// (fault_plan.h), the heap figure, the resolver's kept state and the host's
// character set.
#include "seams.h"

#include <cerrno>

#include "fault_plan.h"
#include "platform/dos/names/state.h"
#include "platform/runtime/charset.h"

namespace platform {

namespace {

void DropKeptNames() {
  names::resolver.DropKept();
}

}  // namespace

// Arms the faults that the services meet and sets the heap figure. Call numbers count from now by
// adding nth to the running counter: after 7 calls, nth 2 fails call 9. Each service holds one
// failure plan, which a new one replaces.
void InjectFault(Service s, unsigned nth, int err) {
  FaultPlan& p = faultSeam.plans[static_cast<std::size_t>(s)];
  p.failAt = p.calls + nth;
  p.persistent = false;
  p.err = err;
}

void InjectPersistentFault(Service s, unsigned nth, int err) {
  // Must come first, because it resets persistent to false.
  InjectFault(s, nth, err);
  faultSeam.plans[static_cast<std::size_t>(s)].persistent = true;
}

void InjectShortWrite(unsigned nth, std::uint32_t bytes) {
  faultSeam.shortAt = faultSeam.writeCalls + nth;
  faultSeam.shortLimit = bytes;
}

void InjectHook(Service s, unsigned nth, FaultHook hook) {
  // All services share this one hook slot, so arming again replaces a hook that has not run yet.
  faultSeam.hookService = s;
  faultSeam.hookAt = faultSeam.plans[static_cast<std::size_t>(s)].calls + nth;
  faultSeam.hookFn = hook;
}

void ClearFaults() {
  // Zeroes the call counters too, and drops a pending hook or short write.
  faultSeam = FaultSeam{};
}

void RefuseAnonymousFiles() {
  faultSeam.noAnonymousFiles = true;
}

unsigned CallCount(Service s) {
  return faultSeam.plans[static_cast<std::size_t>(s)].calls;
}

void FailAllocation(unsigned nth) {
  InjectFault(Service::Alloc, nth, ENOMEM);
}

void SetHeapBudget(std::uint32_t bytes) {
  heapBudget = bytes;
}

void ForgetNameTables() {
  DropKeptNames();
}

unsigned NameTableListings() {
  return listingCount;
}

unsigned DirectoryLookups() {
  return lookupCount;
}

void HaltByThrowing() {
  haltThrows = true;
}

bool UseHostCharset(const char* name) {
  charset::setChosenByTest = true;
  // Names the resolver made in the set used before are made afresh.
  DropKeptNames();
  return charset::UseSet(name);
}

}  // namespace platform
