// Fault injection state: a few counters per service.
#include "faults.h"

#include <array>

#include "erase_hold.h"
#include "vectors.h"

namespace platform {

namespace {
constexpr std::size_t kServices = static_cast<std::size_t>(Service::kCount);

struct Plan {
  unsigned calls = 0;       // calls counted since ClearFaults
  unsigned failAt = 0;      // absolute call number that fails (0 = none)
  bool persistent = false;  // every call from failAt on fails
  int err = 0;
};

std::array<Plan, kServices> plans;
unsigned writeCalls = 0;
unsigned shortAt = 0;
std::uint32_t shortLimit = 0;
Service hookService = Service::kCount;
unsigned hookAt = 0;
FaultHook hookFn = nullptr;
}  // namespace

void InjectFault(Service s, unsigned nth, int err) {
  Plan& p = plans[static_cast<std::size_t>(s)];
  p.failAt = p.calls + nth;
  p.persistent = false;
  p.err = err;
}

void InjectPersistentFault(Service s, unsigned nth, int err) {
  InjectFault(s, nth, err);
  plans[static_cast<std::size_t>(s)].persistent = true;
}

void InjectShortWrite(unsigned nth, std::uint32_t bytes) {
  shortAt = writeCalls + nth;
  shortLimit = bytes;
}

void InjectHook(Service s, unsigned nth, FaultHook hook) {
  hookService = s;
  hookAt = plans[static_cast<std::size_t>(s)].calls + nth;
  hookFn = hook;
}

void ClearFaults() {
  plans = {};
  hookService = Service::kCount;
  hookAt = 0;
  hookFn = nullptr;
  writeCalls = 0;
  shortAt = 0;
  shortLimit = 0;
}

unsigned CallCount(Service s) {
  return plans[static_cast<std::size_t>(s)].calls;
}

bool TakeFault(Service s, int& err) {
  Plan& p = plans[static_cast<std::size_t>(s)];
  ++p.calls;
  if (s == Service::Write) ++writeCalls;
  if (hookFn && s == hookService && p.calls == hookAt) {
    FaultHook hook = hookFn;
    hookFn = nullptr;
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
  if (shortAt != 0 && writeCalls == shortAt) {
    shortAt = 0;
    limit = shortLimit;
    return true;
  }
  return false;
}

bool EnterService(Service s, int& err) {
  bool fail = TakeFault(s, err);
  // A held erase stands until a service that does not know of it: the
  // attribute read answers for the erased name, and a rename may replace it.
  if (s != Service::GetAttr && s != Service::Rename) CarryOutHeldErase();
  CheckBreakIfEnabled();
  return fail;
}

}  // namespace platform
