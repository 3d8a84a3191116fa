// The DOS name services (4300h, 4301h, 41h, 3Ah, 56h) and the current drive
// and directory (19h, 47h) on the host file system. DOS rules that POSIX
// lacks are kept: a read-only file cannot be erased, a rename never replaces
// an existing name, and devices are never erased, renamed or given attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "dos.h"
#include "dos_errors.h"
#include "entry_attrs.h"
#include "erase_hold.h"
#include "file_attrs.h"
#include "names/names.h"
#include "new_files.h"
#include "platform/host/host_calls.h"
#include "service_entry.h"

namespace platform {

namespace {

// The permission bits a file gets when DOS clears its read-only bit: the
// owner's write bit and whatever write bits the umask allows.
mode_t WritableMode(mode_t mode) {
  return mode | S_IWUSR | (0222 & ~CreationMask());
}

// A descriptor on the file a name stands for, to set its attributes through:
// for reading where allowed, else a path descriptor. -1 when there is none.
AttrSource OpenForAttributes(const std::string& path, int extraFlags) {
  AttrSource a;
  host::Result<int> fd =
      host::Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags);
  if (!fd.ok() && fd.error() != ELOOP) {
    fd = host::Open(path, O_PATH | O_CLOEXEC | extraFlags);
    a.pathOnly = true;
  }
  a.fd = fd.ok() ? fd.value() : -1;
  return a;
}

}  // namespace

std::uint8_t DosGetAttr(const char* name, std::uint16_t& attr) {
  int err = 0;
  if (EnterService(Service::GetAttr, err)) return DosCodeFromErrno(err);
  const ServiceLooks looks;
  if (const NewFile* f = FindNewFile(name)) {
    attr = f->readOnly ? 0x21 : 0x20;
    return kDosOk;
  }
  HostName host;
  struct stat st;
  if (std::uint8_t code = ResolveAndStat(name, host, st)) return code;
  if (host.device != Device::None) {
    attr = 0x40;
    return kDosOk;
  }
  if (ErasedButHeld(host.dir, host.leaf)) return kDosFileNotFound;
  std::uint8_t a = AttrFromStat(st, host.leaf);
  if (a == 0) return kDosAccessDenied;  // a FIFO, socket or device file
  attr = a;
  return kDosOk;
}

std::uint8_t DosSetAttr(const char* name, std::uint16_t attr) {
  int err = 0;
  if (EnterService(Service::SetAttr, err)) return DosCodeFromErrno(err);
  const ServiceLooks looks;
  if (NewFile* f = FindNewFile(name)) {
    // Taken on when the file is named.
    f->readOnly = (attr & 0x01) != 0;
    return kDosOk;
  }
  HostName host;
  struct stat st;
  if (std::uint8_t code = ResolveAndStat(name, host, st)) return code;
  if (host.device != Device::None) return kDosAccessDenied;
  if (AttrFromStat(st, host.leaf) == 0) return kDosAccessDenied;
  mode_t mode = st.st_mode & 07777;
  mode_t wanted;
  if (attr & 0x01)
    wanted = mode & ~static_cast<mode_t>(0222);
  else
    wanted = (mode & S_IWUSR) ? mode : WritableMode(mode);
  if (wanted == mode) return kDosOk;
  // Through a descriptor on the entry itself: a link put in the file's place
  // meanwhile is not followed to a file elsewhere.
  AttrSource a = OpenForAttributes(host.path, O_NOFOLLOW);
  if (a.fd < 0) return kDosAccessDenied;
  struct stat now;
  const host::Result<struct stat> got = host::FStat(a.fd);
  err = got.Into(now) ? 0 : got.error();
  if (err == 0 && (now.st_dev != st.st_dev || now.st_ino != st.st_ino)) err = EACCES;
  if (err == 0) err = SetModeThrough(a.fd, a.pathOnly, wanted);
  host::Close(a.fd);
  if (err) return DosCodeFromErrno(err);
  return kDosOk;
}

std::uint8_t DosDelete(const char* name) {
  int err = 0;
  if (EnterService(Service::Delete, err)) return DosCodeFromErrno(err);
  const ServiceLooks looks;
  if (NewFile* f = FindNewFile(name)) {
    if (f->readOnly) return kDosAccessDenied;
    DropNewFile(*f);
    return kDosOk;
  }
  HostName host;
  if (std::uint8_t code = ResolveName(name, ResolveFor::Lookup, host)) return code;
  if (host.device != Device::None) return kDosAccessDenied;
  // The entry itself, and what it stands for when it is a link.
  struct stat entry, st;
  if (const host::Result<struct stat> r = StatEntry(host.dir, host.leaf, host.path, false);
      !r.Into(entry))
    return StatError(r.error());
  st = entry;
  if (S_ISLNK(entry.st_mode)) {
    if (const host::Result<struct stat> r = host::Stat(host.path); !r.Into(st))
      return StatError(r.error());
  }
  // 41h removes files only; DOS refuses a read-only one.
  if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
  if (!(st.st_mode & S_IWUSR)) return kDosAccessDenied;
  // Held until the next service, so that a rename onto the name can replace
  // the file in one step.
  return HoldErase(host, FinalComponentKey(name), DosNameOfEntry(host.dir, host.leaf), entry, st);
}

std::uint8_t DosRemoveDir(const char* name) {
  int err = 0;
  if (EnterService(Service::RemoveDir, err)) return DosCodeFromErrno(err);
  const ServiceLooks looks;
  HostName host;
  if (std::uint8_t code = ResolveName(name, ResolveFor::Lookup, host)) return code;
  if (host.device != Device::None) return kDosAccessDenied;
  struct stat st, cwd;
  if (const host::Result<struct stat> r = host::Stat(host.path); !r.Into(st))
    return StatError(r.error());
  if (!S_ISDIR(st.st_mode)) return kDosPathNotFound;
  if (host.leaf.empty() ||
      (host::Stat(".").Into(cwd) && cwd.st_dev == st.st_dev && cwd.st_ino == st.st_ino))
    return kDosCurrentDirectory;
  DosNameOfEntry(host.dir, host.leaf);  // brings the table up to date first
  if ((err = host::RemoveDir(host.path).error())) {
    if (err == ENOTEMPTY || err == EEXIST) return kDosAccessDenied;
    return DosCodeFromErrno(err);
  }
  NoteEntryRemoved(host.dir, host.leaf);
  return kDosOk;
}

namespace {

// A rename as DOS makes it: never onto an existing name.
std::uint8_t RenameEntry(const char* from, const char* to) {
  HostName src, dst;
  if (std::uint8_t code = ResolveName(from, ResolveFor::Lookup, src)) return code;
  if (std::uint8_t code = ResolveNextName(to, ResolveFor::Create, dst)) return code;
  if (src.device != Device::None || dst.device != Device::None) return kDosAccessDenied;
  if (src.leaf.empty() || dst.leaf.empty()) return kDosPathNotFound;
  if (dst.exists) return kDosAccessDenied;  // DOS never renames onto an existing name
  // The mode of what the name stands for (a link's target); a broken link is
  // renamed as it is.
  struct stat st;
  if (!host::Stat(src.path).Into(st)) {
    if (const host::Result<struct stat> r = host::LStat(src.path); !r.Into(st))
      return StatError(r.error());
  }
  bool isDir = S_ISDIR(st.st_mode);
  std::string listed = DosNameOfEntry(src.dir, src.leaf);
  // An entry renamed keeps its own owner and mode, also where it takes the
  // host name of a file erased here before: no file this process did not
  // make is given another's rights.
  const int err = host::RenameNoReplace(src.path, dst.path, isDir).error();
  if (err == EEXIST) return kDosAccessDenied;
  if (err == ENOENT) return kDosFileNotFound;
  if (err) return DosCodeFromErrno(err);
  RememberGone(src, FinalComponentKey(from), listed, st);
  NoteEntryMoved(src.dir, src.leaf, dst.dir, dst.leaf);
  return kDosOk;
}

}  // namespace

namespace {

// A rename of a file this process is creating: it takes the new name, or the
// place of the file erased there just before, in one step. When the rename
// fails the old file stays, and a whole file is kept under a name of its own.
std::uint8_t RenameNewFile(NewFile& f, const char* to) {
  HostName dst;
  std::uint8_t code = ResolveName(to, ResolveFor::Create, dst);
  if (code == kDosOk && dst.device != Device::None) code = kDosAccessDenied;
  if (code == kDosOk && dst.leaf.empty()) code = kDosPathNotFound;
  Replaced r;
  const bool onHeld = code == kDosOk && LandsOnHeld(dst, FinalComponentKey(to), r);
  // Only a file closed whole is named.
  if (code == kDosOk && (f.open || !f.whole)) code = kDosAccessDenied;
  if (code == kDosOk && FindNewFile(to) == &f) {
    // Its own name: what the host holds there is the file this one was
    // created over, and is replaced by it as a target is at its close.
    code = NameNewFileHere(f);
  } else if (code == kDosOk && onHeld) {
    code = ReplaceWithNewFile(f, r);
    if (code == kDosOk) HeldEraseReplaced();
  } else if (code == kDosOk) {
    CarryOutHeldErase();
    // DOS never renames onto an existing name; neither onto the name of
    // another file this process is creating.
    if (dst.exists || FindNewFile(to))
      code = kDosAccessDenied;
    else
      code = NameNewFile(f, dst);
  }
  if (code != kDosOk) {
    if (onHeld) DropHeldErase();
    if (!f.open && f.whole) KeepNewFile(f);
  } else {
    PlacedBy(to);
  }
  return code;
}

}  // namespace

std::uint8_t DosRename(const char* from, const char* to) {
  int err = 0;
  if (EnterService(Service::Rename, err)) {
    // As a rename the host refused: nothing is replaced, and a file this
    // process made keeps its content under a name of its own.
    DropHeldErase();
    if (NewFile* f = FindNewFile(from)) {
      if (!f->open && f->whole) KeepNewFile(*f);
    }
    return DosCodeFromErrno(err);
  }
  const ServiceLooks looks;

  if (NewFile* f = FindNewFile(from)) return RenameNewFile(*f, to);
  if (EraseIsHeld()) {
    // A rename onto the name just erased replaces that file in one step, or
    // leaves it where it is.
    HostName src, dst;
    std::uint8_t code = ResolveName(from, ResolveFor::Lookup, src);
    if (code == kDosOk && ErasedButHeld(src.dir, src.leaf)) return kDosFileNotFound;
    if (code == kDosOk) code = ResolveNextName(to, ResolveFor::Create, dst);
    Replaced r;
    if (code == kDosOk && src.device == Device::None && dst.device == Device::None &&
        !src.leaf.empty() && !dst.leaf.empty() && LandsOnHeld(dst, FinalComponentKey(to), r))
      return ReplaceHeldByEntry(src, FinalComponentKey(from));
    // Any other rename: the erase is carried out first, and the names are
    // looked up again after it.
    CarryOutHeldErase();
  }
  if (FindNewFile(to)) return kDosAccessDenied;
  return RenameEntry(from, to);
}

std::uint8_t DosKeep(const char* name) {
  if (NewFile* f = FindNewFile(name)) {
    if (!f->open && f->whole && f->kind == NewFileKind::Work) KeepNewFile(*f);
  }
  return kDosOk;
}

std::string DosKeptName(const char* name) {
  return KeptNameOf(name);
}

std::uint8_t DosCurrentDrive() {
  return 2;
}

std::uint8_t DosCurrentDir(std::uint8_t drive, std::string& dir) {
  int err = 0;
  if (EnterService(Service::CurrentDir, err)) return DosCodeFromErrno(err);
  if (drive != 0 && drive != 3) return kDosInvalidDrive;
  const host::Result<std::string> cwd = host::GetCwd();
  if (cwd.error() == ENOENT) return kDosPathNotFound;  // the directory was removed
  if (!cwd.ok()) return DosCodeFromErrno(cwd.error());
  dir = DosPathOf(cwd.value());
  return kDosOk;
}

}  // namespace platform
