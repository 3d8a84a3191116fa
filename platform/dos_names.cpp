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
#include "faults.h"
#include "host_names.h"
#include "name_table.h"
#include "vectors.h"

namespace platform {

namespace {

// The permission bits a file gets when DOS clears its read-only bit: the
// owner's write bit and whatever write bits the umask allows.
mode_t WritableMode(mode_t mode) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mode | S_IWUSR | (0222 & ~mask);
}

// Remembers an erased or renamed-away file under its DOS names in its
// directory, so that a file that takes the name there takes its host name.
void RememberGone(const HostName& host, const std::string& dosKey, const std::string& listed,
                  const struct stat& st) {
  Tunnel t{host.leaf, st.st_mode & 07777, st.st_uid, st.st_gid};
  RememberTunnel(host.dir, dosKey, t);
  if (listed != dosKey) RememberTunnel(host.dir, listed, t);
}

// A rename that never replaces an existing entry, on file systems with or
// without RENAME_NOREPLACE. Returns 0 or an errno.
int RenameNoReplace(const std::string& from, const std::string& to, bool isDir) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  if (!isDir) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) == 0) return 0;
      err = errno;
      ::unlink(to.c_str());
      return err;
    }
    err = errno;
    if (err == EEXIST) return err;
  }
  // No hard links here either: check, then rename.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  return 0;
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
  if (wanted != mode && ::chmod(host.path.c_str(), wanted) != 0) return DosCodeFromErrno(errno);
  return kDosOk;
}

std::uint8_t DosDelete(const char* name) {
  int err = 0;
  if (EnterService(Service::Delete, err)) return DosCodeFromErrno(err);
  HostName host;
  if (std::uint8_t code = ResolveName(name, ResolveFor::Lookup, host)) return code;
  if (host.device != Device::None) return kDosAccessDenied;
  struct stat st;
  if (::stat(host.path.c_str(), &st) != 0) return StatError(errno);
  // 41h removes files only; DOS refuses a read-only one.
  if (!S_ISREG(st.st_mode)) return kDosAccessDenied;
  if (!(st.st_mode & S_IWUSR)) return kDosAccessDenied;
  std::string listed = DosNameOfEntry(host.dir, host.leaf);
  if (::unlink(host.path.c_str()) != 0) return DosCodeFromErrno(errno);
  RememberGone(host, FinalComponentKey(name), listed, st);
  NoteEntryRemoved(host.dir, host.leaf);
  return kDosOk;
}

std::uint8_t DosRemoveDir(const char* name) {
  int err = 0;
  if (EnterService(Service::RemoveDir, err)) return DosCodeFromErrno(err);
  HostName host;
  if (std::uint8_t code = ResolveName(name, ResolveFor::Lookup, host)) return code;
  if (host.device != Device::None) return kDosAccessDenied;
  struct stat st, cwd;
  if (::stat(host.path.c_str(), &st) != 0) return StatError(errno);
  if (!S_ISDIR(st.st_mode)) return kDosPathNotFound;
  if (host.leaf.empty() ||
      (::stat(".", &cwd) == 0 && cwd.st_dev == st.st_dev && cwd.st_ino == st.st_ino))
    return kDosCurrentDirectory;
  DosNameOfEntry(host.dir, host.leaf);  // brings the table up to date first
  if (::rmdir(host.path.c_str()) != 0) {
    err = errno;
    if (err == ENOTEMPTY || err == EEXIST) return kDosAccessDenied;
    return DosCodeFromErrno(err);
  }
  NoteEntryRemoved(host.dir, host.leaf);
  return kDosOk;
}

std::uint8_t DosRename(const char* from, const char* to) {
  int err = 0;
  if (EnterService(Service::Rename, err)) return DosCodeFromErrno(err);
  HostName src, dst;
  if (std::uint8_t code = ResolveName(from, ResolveFor::Lookup, src)) return code;
  if (std::uint8_t code = ResolveNextName(to, ResolveFor::Create, dst)) return code;
  if (src.device != Device::None || dst.device != Device::None) return kDosAccessDenied;
  if (src.leaf.empty() || dst.leaf.empty()) return kDosPathNotFound;
  if (dst.exists) return kDosAccessDenied;  // DOS never renames onto an existing name
  // The mode of what the name stands for (a link's target); a broken link is
  // renamed as it is.
  struct stat st;
  if (::stat(src.path.c_str(), &st) != 0 && ::lstat(src.path.c_str(), &st) != 0)
    return StatError(errno);
  bool isDir = S_ISDIR(st.st_mode);
  std::string listed = DosNameOfEntry(src.dir, src.leaf);
  err = RenameNoReplace(src.path, dst.path, isDir);
  if (err == EEXIST) return kDosAccessDenied;
  if (err == ENOENT) return kDosFileNotFound;
  if (err) return DosCodeFromErrno(err);
  if (dst.tunnelled) {
    // Takes the place of a file erased or renamed away here just before:
    // its owner (where this process may set it) and its permission bits.
    // What the file has already is left as it is.
    if ((st.st_uid != dst.tunnelUid || st.st_gid != dst.tunnelGid) &&
        ::chown(dst.path.c_str(), dst.tunnelUid, dst.tunnelGid) != 0) {
      // An ordinary user may not give files away; the mode still follows.
    }
    if ((st.st_mode & 07777) != (dst.tunnelMode & 07777))
      ::chmod(dst.path.c_str(), dst.tunnelMode & 07777);
  }
  RememberGone(src, FinalComponentKey(from), listed, st);
  NoteEntryMoved(src.dir, src.leaf, dst.dir, dst.leaf);
  return kDosOk;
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
