// The plan the seam controls set (seams.h) and the test forms of the
// platform's calls ask (entries.cpp): per service the calls counted and the
// call that fails, the write cut short, the hook run at a call, and the
// other things a test varies (no nameless files, the heap figure, a host set
// chosen by the test) with the steps it counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/runtime/heap.h"
#include "platform/runtime/services.h"
#include "seams.h"

namespace platform {

struct FaultPlan {
  unsigned calls = 0;       // calls counted since the plan was cleared
  unsigned failAt = 0;      // absolute call number that fails (0 = none)
  bool persistent = false;  // every call from failAt on fails
  int err = 0;
};
struct FaultSeam {
  std::array<FaultPlan, static_cast<std::size_t>(Service::kCount)> plans{};
  unsigned writeCalls = 0;
  unsigned shortAt = 0;
  std::uint32_t shortLimit = 0;
  Service hookService = Service::kCount;
  unsigned hookAt = 0;
  FaultHook hookFn = nullptr;
  // The file system makes no nameless files: new files take private names.
  bool noAnonymousFiles = false;
};
extern FaultSeam faultSeam;

// What LargestFreeBlock reports.
extern std::uint32_t heapBudget;
// Halt throws Halted, and RunExitProcs does nothing (HaltByThrowing).
extern bool haltThrows;
// Steps of the name layer counted for the whole process.
extern unsigned listingCount;
extern unsigned lookupCount;

// Counts one call of s; true (and err set) when it must fail.
bool TakeFault(Service s, int& err);
// For the write service, after TakeFault(Write): true (and limit set) when
// this write must be cut short.
bool TakeShortWrite(std::uint32_t& limit);

}  // namespace platform
