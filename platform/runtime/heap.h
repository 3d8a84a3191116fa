// The runtime's heap: the figure the programs size their buffers by (a fixed
// budget, 640 KiB) and the allocator that reports failures to a hook instead
// of stopping the program. LargestFreeBlock and HostAlloc are defined where
// the link chooses (platform/shipped for the programs, platform/testing for
// tests, which set the figure and fail allocations).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr std::uint32_t kDefaultHeapBudget = 640 * 1024;

// The size of the largest free heap block, as the programs see it: the
// budget.
std::uint32_t LargestFreeBlock();

// The failure hook: called with the size of an allocation that cannot be met
// (answer 1 = return nil), and with 0 after a successful allocation.
using HeapErrorFunc = std::uint8_t (*)(std::uint32_t size);
void SetHeapErrorFunc(HeapErrorFunc f);

// Allocates from the host heap. On failure the hook decides: answer 1 gives
// nullptr; without a hook (or any other answer) the program halts with 203.
void* HeapAlloc(std::size_t size);
void HeapFree(void* p);
// HeapAlloc's memory from the host (at least one byte); nullptr when the host
// has none.
void* HostAlloc(std::size_t size);

// The program's own way out when the host cannot meet an allocation of the
// C++ runtime (operator new), which would otherwise end the program with an
// abort: fn writes the program's message and halts. A reserve taken here is
// given back first, so that fn can still allocate; should memory run out
// again on the way, the terminal is restored, message is written to standard
// output as it stands and the program ends with code 0. Called first in main;
// from then on large blocks go back to the system when freed.
void SetOutOfMemoryExit(void (*fn)(), const char* message);
// How the memory exit restores the terminal; the terminal's owner sets it
// when it takes the terminal over.
void SetTerminalRestore(void (*fn)());

}  // namespace platform
