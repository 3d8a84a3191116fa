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
#include "erase_hold.h"
#include "file_attrs.h"
#include "host_calls.h"
#include "host_names.h"
#include "name_table.h"
#include "service_entry.h"

namespace platform {

namespace {

// The permission bits a file gets when DOS clears its read-only bit: the
// owner's write bit and whatever write bits the umask allows.
mode_t WritableMode(mode_t mode) {
  return mode | S_IWUSR | (0222 & ~CreationMask());
}

// A rename that never replaces an existing entry, on file systems with or
// without RENAME_NOREPLACE. Returns 0 or an errno.
int RenameNoReplace(const std::string& from, const std::string& to, bool isDir) {
  int err = host::Rename(from, to, RENAME_NOREPLACE);
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  if (!isDir) {
    err = host::Link(from, to);
    if (err == 0) {
      err = host::Unlink(from);
      if (err) host::Unlink(to);
      return err;
    }
    if (err == EEXIST) return err;
  }
  // No hard links here either: check, then rename.
  struct stat st;
  if (host::LStat(to, st) == 0) return EEXIST;
  return host::Rename(from, to, 0);
}

// A descriptor on the file a name stands for, to set its attributes through:
// for reading where allowed, else a path descriptor. -1 when there is none.
AttrSource OpenForAttributes(const std::string& path, int extraFlags) {
  AttrSource a;
  int err = 0;
  a.fd = host::Open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags, 0, err);
  if (a.fd < 0 && err != ELOOP) {
    a.fd = host::Open(path, O_PATH | O_CLOEXEC | extraFlags, 0, err);
    a.pathOnly = true;
  }
  return a;
}

}  // namespace

std::uint8_t DosGetAttr(const char* name, std::uint16_t& attr) {
  int err = 0;
  if (EnterService(Service::GetAttr, err)) return DosCodeFromErrno(err);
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
  err = ::fstat(a.fd, &now) != 0 ? errno : 0;
  if (err == 0 && (now.st_dev != st.st_dev || now.st_ino != st.st_ino)) err = EACCES;
  if (err == 0) err = SetModeThrough(a.fd, a.pathOnly, wanted);
  ::close(a.fd);
  if (err) return DosCodeFromErrno(err);
  return kDosOk;
}

std::uint8_t DosDelete(const char* name) {
  int err = 0;
  if (EnterService(Service::Delete, err)) return DosCodeFromErrno(err);
  HostName host;
  if (std::uint8_t code = ResolveName(name, ResolveFor::Lookup, host)) return code;
  if (host.device != Device::None) return kDosAccessDenied;
  // The entry itself, and what it stands for when it is a link.
  struct stat entry, st;
  if (int e = host::LStat(host.path, entry)) return StatError(e);
  st = entry;
  if (S_ISLNK(entry.st_mode)) {
    if (int e = host::Stat(host.path, st)) return StatError(e);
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
  HostName host;
  if (std::uint8_t code = ResolveName(name, ResolveFor::Lookup, host)) return code;
  if (host.device != Device::None) return kDosAccessDenied;
  struct stat st, cwd;
  if (int e = host::Stat(host.path, st)) return StatError(e);
  if (!S_ISDIR(st.st_mode)) return kDosPathNotFound;
  if (host.leaf.empty() ||
      (::stat(".", &cwd) == 0 && cwd.st_dev == st.st_dev && cwd.st_ino == st.st_ino))
    return kDosCurrentDirectory;
  DosNameOfEntry(host.dir, host.leaf);  // brings the table up to date first
  if ((err = host::RemoveDir(host.path))) {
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
  if (host::Stat(src.path, st) != 0) {
    if (int e = host::LStat(src.path, st)) return StatError(e);
  }
  bool isDir = S_ISDIR(st.st_mode);
  std::string listed = DosNameOfEntry(src.dir, src.leaf);
  // Takes the place of a file erased or renamed away here just before: its
  // owner (where this process may set it) and its permission bits, set
  // through a descriptor on the entry renamed.
  AttrSource moved;
  if (dst.tunnelled && !isDir) moved = OpenForAttributes(src.path, O_NOFOLLOW);
  int err = RenameNoReplace(src.path, dst.path, isDir);
  if (err == 0 && moved.fd >= 0)
    SetOwnerAndMode(moved, dst.tunnelUid, dst.tunnelGid, dst.tunnelMode & 07777);
  if (moved.fd >= 0) ::close(moved.fd);
  if (err == EEXIST) return kDosAccessDenied;
  if (err == ENOENT) return kDosFileNotFound;
  if (err) return DosCodeFromErrno(err);
  RememberGone(src, FinalComponentKey(from), listed, st);
  NoteEntryMoved(src.dir, src.leaf, dst.dir, dst.leaf);
  return kDosOk;
}

}  // namespace

std::uint8_t DosRename(const char* from, const char* to) {
  int err = 0;
  if (EnterService(Service::Rename, err)) return DosCodeFromErrno(err);
  if (EraseIsHeld()) {
    // A rename onto the name just erased replaces that file in one step.
    HostName src, dst;
    std::uint8_t code = ResolveName(from, ResolveFor::Lookup, src);
    if (code == kDosOk && ErasedButHeld(src.dir, src.leaf)) return kDosFileNotFound;
    if (code == kDosOk) code = ResolveNextName(to, ResolveFor::Create, dst);
    if (code == kDosOk && src.device == Device::None && dst.device == Device::None &&
        !src.leaf.empty() && !dst.leaf.empty() &&
        ReplaceHeld(src, FinalComponentKey(from), dst, FinalComponentKey(to), code))
      return code;
    // Any other rename: the erase is carried out first, and the names are
    // looked up again after it.
    CarryOutHeldErase();
  }
  return RenameEntry(from, to);
}

std::uint8_t DosCurrentDrive() {
  return 2;
}

std::uint8_t DosCurrentDir(std::uint8_t drive, std::string& dir) {
  int err = 0;
  if (EnterService(Service::CurrentDir, err)) return DosCodeFromErrno(err);
  if (drive != 0 && drive != 3) return kDosInvalidDrive;
  std::string buf(256, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno == ENOENT) return kDosPathNotFound;  // the directory was removed
    if (errno != ERANGE) return DosCodeFromErrno(errno);
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  dir = DosPathOf(buf);
  return kDosOk;
}

}  // namespace platform
