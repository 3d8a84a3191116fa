// The interrupt vector table (256 handler entries) and Ctrl-Break: interrupt
// 23h, the pending-break flag that SIGINT sets, the DOS break-checking flag
// (3300h) and the runtime's default break handling (exit code 255).
#pragma once

#include <cstdint>

namespace platform {

using InterruptHandler = void (*)();

// Entries are read and written with signals blocked.
void SetVector(std::uint8_t intNo, InterruptHandler handler);
InterruptHandler GetVector(std::uint8_t intNo);
// Calls the handler of entry intNo (nothing when the entry is empty).
void RaiseInterrupt(std::uint8_t intNo);

// The runtime's own interrupt 23h handler, in the table at start: restores the
// terminal (the exit procedures) and ends the program with exit code 255.
[[noreturn]] void DefaultBreakHandler();

// Async-signal-safe: a Ctrl-Break arrived (SIGINT, or the terminal sent it).
void NoteBreak();
bool BreakPending();
void ClearBreak();
// A service that checks for break: when one is pending, clear it and raise 23h.
void CheckBreak();
// The same, but only while DOS break checking is on (the file services).
void CheckBreakIfEnabled();

// DOS function 3300h/3301h: break checking, on by default.
bool BreakChecking();
void SetBreakChecking(bool on);

}  // namespace platform
