// The files this process creates, private and nameless until they are whole:
// each is an anonymous inode in the directory it belongs to (O_TMPFILE, or a
// unique private name where the file system has no such files), held by
// descriptor, which this process's DOS view shows under the DOS name it was
// created under. A target takes its name when it is closed whole, in one
// rename over whatever stands there; a work file only when a rename names
// it, and is kept under a name of its own when that rename fails. A file
// that is dropped, abandoned or never named leaves nothing behind.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "names/names.h"
#include "platform/runtime/file_identity.h"
#include "platform/runtime/services.h"

namespace platform {

enum class NewFileKind : std::uint8_t {
  Target,  // named at its close
  Work,    // named only by a rename
};

// The file a new one is made from: the open file whose content it takes.
// Its permissions bound the new file's, and a new file that replaces it is
// its rewrite, which takes over all its attributes.
struct MadeFrom {
  bool known = false;
  FileKey key;
  mode_t perm = 0;        // its permission bits as owner, group and others hold them
  std::string dir, leaf;  // the host entry it was opened through
  // The names of its extended attributes, read through its descriptor when
  // the new file was made (xattrsKnown: the host told them).
  bool xattrsKnown = false;
  std::vector<char> xattrs;
};

struct NewFile {
  NewFileKind kind = NewFileKind::Target;
  int fd = -1;             // the DOS handle while open, then this layer's own
  bool open = true;        // the program's handle is open
  bool whole = true;       // no write or close on it failed
  bool abandoned = false;  // the program gave it up
  bool readOnly = false;   // DOS's read-only attribute, asked for
  FileKey key;
  gid_t gid = 0;  // the group the host gave it
  FileKey dirKey;
  std::string dir;         // host directory it belongs to
  std::string dosKey;      // the DOS name it is known by there, upper case
  std::string dosName;     // the whole DOS name it was created under, upper case
  std::string leaf;        // the host name it takes at its close, or is kept under
  std::string named;       // a host name it has meanwhile ("" while nameless)
  bool inPrivate = false;  // named is in the run's private directory in dir
  MadeFrom from;
  mode_t mode = 0600;  // its permission bits once named as a file of its own
};

// Makes a new file for the DOS name dosName, whose directory host.dir and
// final component host.leaf are resolved for creation, and registers it,
// dropping an earlier new file of that name. The descriptor, to be handed out
// as the DOS handle, or -1 with err set. made holds what is not yet known:
// kind, from, mode, readOnly.
int MakeNewFile(const HostName& host, const char* dosName, NewFile made, int& err);
// The handle moved to another descriptor number (handles below 3 are moved up).
void MoveNewFileHandle(int from, int to);

// The new file a DOS name stands for in this process's view, or nullptr.
NewFile* FindNewFile(const char* dosName);
// The new file known by dosKey in the directory dirKey names, or nullptr.
NewFile* FindNewFile(const FileKey& dirKey, const std::string& dosKey);
// The new file open as handle, or nullptr.
NewFile* NewFileOfHandle(int handle);

// A write or the close of the handle failed: the file is never named at its close.
void NoteNewFileFailed(int handle);
// The program gives the file up: its close names nothing, and what its
// name holds stays as it was.
void AbandonNewFile(int handle);
// The program closes the handle (the descriptor passes to this layer). A
// whole target is named now: 0, or the DOS code of a naming that failed
// (the file is then kept nameless, to be dropped).
std::uint8_t CloseNewFile(NewFile& f);

// Forgets the file and whatever host name it has meanwhile.
void DropNewFile(NewFile& f);

// What a rename of a new file replaces: a host entry erased before, and
// the file it stood for then (links followed).
struct Replaced {
  std::string dir, leaf, path;
  FileKey entry;
  struct stat st {};
};
// Names a closed, whole new file dst (a name that does not exist), with the
// permission bits of a new file. 0 or a DOS code; the caller keeps the file
// on a failure.
std::uint8_t NameNewFile(NewFile& f, const HostName& dst);
// Names a closed, whole new file with its own name, over whatever stands
// there, as a target is named at its close. 0 or a DOS code; the caller
// keeps the file on a failure.
std::uint8_t NameNewFileHere(NewFile& f);
// Puts a closed, whole new file in the place of r in one rename, first giving
// it r's attributes (all of them when it is r's rewrite; mode, group, ACL and
// extended attributes when r is a regular file of this user's; else the bits
// of a new file). Where r's entry is a symbolic link, the link stays and the
// file it leads to is replaced, in that file's directory (the new file moves
// there first, copied where it is another file system's), under the same
// rules; refused for a link that a write does not follow or that leads to no
// regular file. Refused when the name no longer holds the file erased, or
// when the new file was made through that name from another file than it
// holds now (it was replaced meanwhile). 0 or a DOS code; the caller keeps
// the file on a failure.
std::uint8_t ReplaceWithNewFile(NewFile& f, const Replaced& r);
// Gives a new file a host name of its own, so that it outlives the process,
// mode 0600: its DOS name where that is free or holds a file an earlier run
// kept there (a private file of this user's, replaced), else a unique one
// beside it; each name made so that it cannot be another user's file.
void KeepNewFile(NewFile& f);
// The file last put at dosName by a service (named at its close or by a
// rename), while no service that may put another there has started since;
// else nullptr.
const FileIdentity* PlacedAt(const char* dosName);
// Service s starts: unless it is one that leaves every name holding what it
// held (the attribute services, the heap), the last file put is forgotten.
void PlacedAtService(Service s);
// A rename of a new file has put the file last named at the DOS name to.
void PlacedBy(const char* to);

// The host name (in its directory) under which the new file last created as
// dosName was kept, or "" when none was.
std::string KeptNameOf(const char* dosName);

}  // namespace platform
