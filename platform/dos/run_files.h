// The run's files in one record: the handles drive C:'s services have handed
// out, the new files held nameless until they are whole, and the erase held
// back for a rename; and, in one table, what each service does with that
// held erase as it starts. Each part is changed by its own module only
// (dos_handles.cpp, new_files.cpp, erase_hold.cpp).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "names/names.h"
#include "new_files.h"
#include "platform/runtime/file_identity.h"
#include "platform/runtime/services.h"

namespace platform {

// What the layer knows of a handle it opened on a regular file: that it is
// one, so that a read goes on after a short transfer (a file of /proc gives
// a page at a time) until the host reports the end, without asking the host
// what the file is; where it stands, so that asking for the position, or
// moving to where the handle already is, costs no host call; and whether
// the last read met the end there, so that the read after it is answered
// 0 at once unless something was written since. Every read, write and seek
// on the handle goes through this layer, which keeps all three up to date.
// On a handle open for reading only, a seek only moves the handle's DOS
// position: the host's descriptor is moved there by the next read that
// needs it (hostPos), and the end the host told last on the handle (its
// fstat at the open, a read that met the end) answers a seek to the end
// until a write through this process may have moved it (endKnown). So the
// seek to the end and back that tells whether the handle is at the end
// costs the host nothing. A handle that may write moves the host's
// descriptor at each seek.
struct HandleInfo {
  bool regular = false;
  std::uint64_t pos = 0;
  std::uint64_t hostPos = 0;  // where the host descriptor stands
  bool endKnown = false;
  std::uint64_t end = 0;
  // The host reported the end at pos, nothing has moved the handle since,
  // and RunFiles::writes was writesThen.
  bool atEnd = false;
  std::uint64_t writesThen = 0;
  // Opened for reading only: a file that a new one may be made from.
  bool reading = false;
  mode_t perm = 0;
  int fd = -1;            // the host descriptor (the handle's number)
  FileIdentity file;      // what it is
  std::string dir, leaf;  // the host entry it was opened through
  // A file this layer creates (new_files.h).
  bool created = false;
  // The console opened for output: what is written goes through the
  // screen's teletype output, as DOS output to CON does.
  bool console = false;
};

// An erase of a regular file held back until the next service (erase_hold.h).
struct HeldErase {
  bool active = false;
  HostName host;       // the entry erased (dir, leaf, path)
  std::string dosKey;  // the DOS name it was erased under
  std::string listed;  // the DOS name it is listed under
  FileKey entry;       // the entry itself (a link, when the name is one)
  struct stat st {};   // the file the name stands for
};

// The file a service last put at a DOS name (a new file named at its close or
// by a rename), and the name: it answers IdentifyFile for that name until a
// service that may put another file there starts (every service but the
// attribute services and the heap), so that the identity of a result just
// made costs no look.
struct PlacedFile {
  bool active = false;
  std::string dosName;  // the DOS name, upper case (FoldName)
  FileIdentity file;
};

struct RunFiles {
  // What each handle number stands for (dos_handles.cpp).
  std::vector<HandleInfo> handles;
  // Writes made through any handle: a file whose end one handle met may have
  // grown through another since.
  std::uint64_t writes = 0;
  // The new files not yet named or dropped (new_files.cpp), and the host
  // name each DOS name was last kept under.
  std::list<NewFile> newFiles;
  std::map<std::string, std::string> kept;
  // The erase held back (erase_hold.cpp).
  HeldErase held;
  // The last file put at a name (new_files.cpp).
  PlacedFile placed;
};
extern RunFiles runFiles;

// --- the held erase at the start of each service ---------------------------------
// An erase (41h) is held back so that a rename onto the erased name replaces
// the file in one host step, and the name never goes missing. A service that
// starts with an erase held either keeps it or carries it out first:
//
//   service         held erase    why
//   GetAttr         kept          answers "not found" for the erased name, as
//                                 DOS does once the file is gone
//   Rename          kept          onto the erased name it replaces the file in
//                                 one step, or drops the erase when that cannot
//                                 be done; any other rename carries it out
//                                 first
//   Alloc           kept          no file service
//   Delete          carried out   then holds its own
//   every other     carried out   the host then shows what DOS would: a call
//                                 made between the erase and the rename turns
//                                 the replacement into erase-then-rename
//
// Outside the services: IdentifyFile and SameFile (identity.h) carry it out,
// for the host then shows what DOS would; DosAbandon, DosKeep, DosKeptName,
// DosCurrentDrive, ProgramPath and DosReplaceRefusal (refusals.h) start no
// service, ask nothing of the host's names, and keep it
// (held_erase_entry_points_test.cpp holds each entry point to this).
//
// At the end of the process a held erase is dropped: a rename that never came
// leaves the old file where it was.
enum class AtStart : std::uint8_t {
  Keep,      // the service knows of it
  CarryOut,  // the erase is done first, as DOS would have done it
};
struct HeldEraseRow {
  Service service;
  AtStart atStart;
};
// One row a service, in the order of Service.
inline constexpr HeldEraseRow kHeldEraseAtStart[] = {
    {Service::Create, AtStart::CarryOut},      // 3Ch
    {Service::Open, AtStart::CarryOut},        // 3Dh
    {Service::Close, AtStart::CarryOut},       // 3Eh
    {Service::Read, AtStart::CarryOut},        // 3Fh
    {Service::Write, AtStart::CarryOut},       // 40h
    {Service::Seek, AtStart::CarryOut},        // 42h
    {Service::Ioctl, AtStart::CarryOut},       // 44h
    {Service::GetAttr, AtStart::Keep},         // 4300h
    {Service::SetAttr, AtStart::CarryOut},     // 4301h
    {Service::Delete, AtStart::CarryOut},      // 41h
    {Service::RemoveDir, AtStart::CarryOut},   // 3Ah
    {Service::Rename, AtStart::Keep},          // 56h
    {Service::FindFirst, AtStart::CarryOut},   // 4Eh
    {Service::FindNext, AtStart::CarryOut},    // 4Fh
    {Service::CurrentDir, AtStart::CarryOut},  // 47h
    {Service::HostNames, AtStart::CarryOut},   // the host's own names
    {Service::Alloc, AtStart::Keep},           // the heap
};
constexpr bool EveryServiceHasItsRow() {
  for (std::size_t i = 0; i < std::size(kHeldEraseAtStart); ++i)
    if (static_cast<std::size_t>(kHeldEraseAtStart[i].service) != i) return false;
  return std::size(kHeldEraseAtStart) == static_cast<std::size_t>(Service::kCount);
}
static_assert(EveryServiceHasItsRow(), "a service without its row in kHeldEraseAtStart");

constexpr AtStart HeldEraseRule(Service s) {
  return kHeldEraseAtStart[static_cast<std::size_t>(s)].atStart;
}

}  // namespace platform
