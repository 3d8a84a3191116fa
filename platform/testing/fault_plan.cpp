// The plan's state and the questions the test forms of the calls ask of it.
#include "fault_plan.h"

namespace platform {

FaultSeam faultSeam;
std::uint32_t heapBudget = kDefaultHeapBudget;
bool haltThrows = false;
unsigned listingCount = 0;
unsigned lookupCount = 0;

bool TakeFault(Service s, int& err) {
  FaultSeam& f = faultSeam;
  FaultPlan& p = f.plans[static_cast<std::size_t>(s)];
  // Counted before the comparisons, so the number is that of the call under way: after 4 calls, a
  // fault set for the next one has failAt 5 and matches here.
  ++p.calls;
  if (s == Service::Write) ++f.writeCalls;
  if (f.hookFn && s == f.hookService && p.calls == f.hookAt) {
    // Cleared before it runs, so that calls made by the hook cannot start it again.
    FaultHook hook = f.hookFn;
    f.hookFn = nullptr;
    hook();
  }
  if (p.failAt == 0) return false;
  if (p.calls == p.failAt || (p.persistent && p.calls > p.failAt)) {
    err = p.err;
    if (!p.persistent) p.failAt = 0;
    return true;
  }
  return false;
}

bool TakeShortWrite(std::uint32_t& limit) {
  FaultSeam& f = faultSeam;
  // TakeFault has already counted this write.
  if (f.shortAt != 0 && f.writeCalls == f.shortAt) {
    f.shortAt = 0;
    limit = f.shortLimit;
    return true;
  }
  return false;
}

}  // namespace platform
