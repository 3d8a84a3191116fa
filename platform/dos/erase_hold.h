// An erase of a regular file held back until the next service. The DOS view
// treats the file as gone at once; a rename onto its name then replaces it
// in one host step, so that the name never goes missing. What each service
// does with a held erase is one table (run_files.h, where the erase is
// recorded): the attribute read and the rename keep it, every other service
// carries it out first, and the end of the process drops it (the file stays). A rename onto its
// name either replaces the file or, when that cannot be done, drops the erase: the old file is
// never gone while its replacement has no name.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "names/names.h"
#include "platform/runtime/services.h"

namespace platform {

struct Replaced;

// Holds the erase of the regular file that host names (entry: the entry
// itself, st: what the name stands for, links followed), after carrying out
// one held before. dosKey is the DOS name the caller erased, listed the one
// the entry is listed under. 0, or the DOS code of an erase that the host
// would refuse.
std::uint8_t HoldErase(const HostName& host, const std::string& dosKey, const std::string& listed,
                       const struct stat& entry, const struct stat& st);

// What service s does with a held erase as it starts (kHeldEraseAtStart).
void HeldEraseAtService(Service s);

// Carries out the held erase, if any: the entry goes when it is still the
// one erased.
void CarryOutHeldErase();
// Forgets the held erase: the file stays where it is.
void DropHeldErase();

// True while an erase is held.
bool EraseIsHeld();

// True while an erase of the entry leaf of dir is held.
bool ErasedButHeld(const std::string& dir, const std::string& leaf);

// True when a rename to dst (dstKey: its DOS final component, upper case)
// lands on the held erase's name in its directory; r then describes the
// entry erased.
bool LandsOnHeld(const HostName& dst, const std::string& dstKey, Replaced& r);

// The rename that lands on the held erase's name has replaced its file.
void HeldEraseReplaced();

// Renames the host entry src (srcKey: its DOS name, upper case) onto the held
// erase's name in one step; when that cannot be done the erase is dropped.
// The entry keeps its own attributes. 0 or a DOS code.
std::uint8_t ReplaceHeldByEntry(const HostName& src, const std::string& srcKey);

// Remembers the file host names (now erased or renamed away) under its DOS
// names in its directory, so that a file that takes the name there takes its
// host name (name tunnelling).
void RememberGone(const HostName& host, const std::string& dosKey, const std::string& listed,
                  const struct stat& st);

}  // namespace platform
