// The controls of the seams the platform leaves for tests and fuzzers: faults
// per service, failed allocations, the heap figure, the kept name tables, the
// steps the name layer counts, the host's character set and a halt that
// throws. They act through
// the test forms of the platform's calls (entries.cpp), which this library
// links in place of platform/shipped's.
// Only test and fuzz programs link this library.
#pragma once

#include <cstdint>

#include "platform/runtime/heap.h"
#include "platform/runtime/services.h"

namespace platform {

using FaultHook = void (*)();

// The nth call of s from now on (1 = the next one) fails with errno err.
void InjectFault(Service s, unsigned nth, int err);
// The nth write from now on transfers at most `bytes` bytes (then reports the short count).
void InjectShortWrite(unsigned nth, std::uint32_t bytes);
// Every call of s from the nth on fails with err (a disk that stays broken).
void InjectPersistentFault(Service s, unsigned nth, int err);
// The nth call of s from now on first runs hook, then goes on as usual (a test
// changes the file system under the program at that moment). One hook at a time.
void InjectHook(Service s, unsigned nth, FaultHook hook);
void ClearFaults();
// Makes the drive behave as a file system without nameless files (no
// O_TMPFILE), so that new files are written under private names; ClearFaults
// ends it.
void RefuseAnonymousFiles();
// Calls of s counted since the last ClearFaults.
unsigned CallCount(Service s);

// The nth allocation from now fails (as if the host were out of memory).
void FailAllocation(unsigned nth);
// Changes the figure LargestFreeBlock reports (kDefaultHeapBudget restores it).
void SetHeapBudget(std::uint32_t bytes);

// Drops every kept table and every directory found before, keeping what the
// run has handed out (aliases) and remembered (tunnels): the next call finds
// everything afresh. For tests that compare answers with and without them.
void ForgetNameTables();
// Full listings the name layer has made so far (a walk costs one per
// directory).
unsigned NameTableListings();
// Directories the name layer has resolved afresh, component by component, so
// far (a directory found before costs one check of its host path).
unsigned DirectoryLookups();

// The host's character set from now on, whatever the locale says ("UTF-8",
// "KOI8-R", "CP1251"; "" for the C locale): a program's start-up keeps it.
// False when the C library cannot convert between it and code page 866.
bool UseHostCharset(const char* name);

// What Halt throws after HaltByThrowing.
struct Halted {
  int code;
};
// From now on Halt throws Halted{code} instead of ending the process, and
// RunExitProcs runs nothing: a fuzz target goes on with its next input after
// code that ends the program. For the whole process.
void HaltByThrowing();

namespace charset {
// Set by UseHostCharset: UseLocale then leaves the set the test has chosen.
extern bool setChosenByTest;
}  // namespace charset

}  // namespace platform
