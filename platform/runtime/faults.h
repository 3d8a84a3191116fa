// The fault seam: the services it counts, the plan a test sets through
// platform/testing (the Nth call of a service fails with an errno, a write
// transfers fewer bytes than asked) and the questions the services ask of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

enum class Service : std::uint8_t {
  Create,
  Open,
  Close,
  Read,
  Write,
  Seek,
  Ioctl,
  GetAttr,
  SetAttr,
  Delete,
  RemoveDir,
  Rename,
  FindFirst,
  FindNext,
  CurrentDir,
  Alloc,
  kCount
};

using FaultHook = void (*)();

// The plan: a few counters per service. Only platform/testing changes it.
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

// For the services: counts one call of s; true (and err set) when it must fail.
bool TakeFault(Service s, int& err);
// For the write service, after TakeFault(Write): true (and limit set) when this
// write must be cut short.
bool TakeShortWrite(std::uint32_t& limit);

}  // namespace platform
