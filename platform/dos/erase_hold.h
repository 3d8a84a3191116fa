// An erase of a regular file held back until the next service. The DOS view
// treats the file as gone at once; a rename onto its name then replaces it in
// one host step, so the name never goes missing, and the new file takes the
// old one's attributes. Any other service, and the end of the process,
// carries the erase out; a process killed meanwhile leaves the old file whole.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "host_names.h"

namespace platform {

// A file's identity on the host.
struct FileKey {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const FileKey&, const FileKey&) = default;
};

// Tells that this process has created and written the file `made` (its
// state once written), from the
// file `from` (the one open for reading then), or from none (nullptr). A
// rename of it onto an erased file gives it that file's attributes only when
// that file is the one it was made from: it then takes that file's place. A
// file made from another one replaces an old file of the name as a new file,
// keeping its own owner and mode, so that no one who could not read what it
// was made from, nor the old file's owner, gains it.
void NoteMadeFrom(const struct stat& made, const FileKey* from);

// Holds the erase of the regular file that host names (entry: the entry
// itself, st: what the name stands for, links followed), after carrying out
// one held before. dosKey is the DOS name the caller erased, listed the one
// the entry is listed under. 0, or the DOS code of an erase that the host
// would refuse.
std::uint8_t HoldErase(const HostName& host, const std::string& dosKey, const std::string& listed,
                       const struct stat& entry, const struct stat& st);

// Carries out the held erase, if any.
void CarryOutHeldErase();

// True while an erase is held.
bool EraseIsHeld();

// True while an erase of the entry leaf of dir is held.
bool ErasedButHeld(const std::string& dir, const std::string& leaf);

// A rename of src (srcKey: its DOS name, upper case) to a new name dst
// (dstKey) that lands on the held erase's name, in its directory: replaces
// the held file by src in one step, src first taking the held file's
// attributes. False when the rename is no such replacement, or the held entry
// is no longer the file erased (the caller then goes on as for any rename);
// true with code set otherwise.
bool ReplaceHeld(const HostName& src, const std::string& srcKey, const HostName& dst,
                 const std::string& dstKey, std::uint8_t& code);

// Remembers the file host names (now erased or renamed away) under its DOS
// names in its directory, so that a file that takes the name there takes its
// host name (name tunnelling).
void RememberGone(const HostName& host, const std::string& dosKey, const std::string& listed,
                  const struct stat& st);

}  // namespace platform
