// Faults on demand: a test makes the Nth call of a chosen DOS service fail
// with a chosen errno, or makes a write transfer fewer bytes than asked.
// The services of this layer ask here before they call the host.
#pragma once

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

// The start of every DOS service of this layer: asks the seam about s, then
// checks for break as DOS does on each call. True (err set) when the call must
// fail with an injected errno.
bool EnterService(Service s, int& err);

// The nth call of s from now on (1 = the next one) fails with errno err.
void InjectFault(Service s, unsigned nth, int err);
// The nth write from now on transfers at most `bytes` bytes (then reports the short count).
void InjectShortWrite(unsigned nth, std::uint32_t bytes);
// Every call of s from the nth on fails with err (a disk that stays broken).
void InjectPersistentFault(Service s, unsigned nth, int err);
// The nth call of s from now on first runs hook, then goes on as usual (a test
// changes the file system under the program at that moment). One hook at a time.
using FaultHook = void (*)();
void InjectHook(Service s, unsigned nth, FaultHook hook);
void ClearFaults();
// Calls of s counted since the last ClearFaults.
unsigned CallCount(Service s);

// For the services: counts one call of s; true (and err set) when it must fail.
bool TakeFault(Service s, int& err);
// For the write service, after TakeFault(Write): true (and limit set) when this
// write must be cut short.
bool TakeShortWrite(std::uint32_t& limit);

}  // namespace platform
