// The heap budget and the hooked allocator.
#include "heap.h"

#include <cerrno>
#include <cstdlib>

#include "faults.h"
#include "runtime.h"

namespace platform {

namespace {
// Hands out host memory and tells an optional hook how each request went. The budget is a separate
// figure that allocations neither check nor reduce.
std::uint32_t budget = kDefaultHeapBudget;
HeapErrorFunc hook = nullptr;
}  // namespace

std::uint32_t LargestFreeBlock() {
  return budget;
}
void SetHeapBudget(std::uint32_t bytes) {
  budget = bytes;
}
void SetHeapErrorFunc(HeapErrorFunc f) {
  hook = f;
}

void FailAllocation(unsigned nth) {
  InjectFault(Service::Alloc, nth, ENOMEM);
}

void* HeapAlloc(std::size_t size) {
  int err = 0;
  // A zero size becomes 1, because malloc(0) may return null, which here would count as a failure.
  void* p = TakeFault(Service::Alloc, err) ? nullptr : std::malloc(size ? size : 1);
  if (p) {
    if (hook) hook(0);
    return p;
  }
  if (hook && hook(static_cast<std::uint32_t>(size)) == 1) return nullptr;
  Halt(203);
}

void HeapFree(void* p) {
  std::free(p);
}

}  // namespace platform
