// The run's private names: unique leaves, and the private directories, made
// on first need and removed at the end of the run.
#include "private_dirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <list>

#include "platform/host/host_calls.h"
#include "run_values.h"
#include "service_entry.h"

namespace platform {

namespace {

std::list<PrivateDir> g_dirs;

// The directory's name: the program's own, hidden, and unique
// (".zorvane-1f0c93ab"), so that a user who finds one after a kill sees
// which program left it.
std::string DirLeaf() {
  static const std::string program = [] {
    char buf[256];
    const host::Result<std::size_t> n = host::ReadLink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p = n.ok() && n.value() > 0 ? std::string(buf, n.value()) : std::string("run");
    const std::size_t slash = p.find_last_of('/');
    if (slash != std::string::npos) p = p.substr(slash + 1);
    return p.empty() ? std::string("run") : p;
  }();
  return UniqueLeaf("." + program);
}

void Close(PrivateDir& d) {
  if (d.fd >= 0) host::Close(d.fd);
  if (d.dirFd >= 0) host::Close(d.dirFd);
  d.fd = d.dirFd = -1;
}

// Whether the file system keeps modes at all for the directory open as fd
// (made 0700): one that refuses to set any (FAT through FUSE gives every
// entry the mount's mode) protects nothing by such a directory, and the old
// way is taken there. Setting the mode it has changes nothing, also when the
// process is stopped right there.
bool KeepsModes(int fd) {
  return host::FChMod(fd, 0700).ok();
}

// Still the directory made, and still at its name in the directory it was
// made in: the name holds the very inode, which cannot be another's while
// the run holds it open. A directory removed holds no names, and one that
// another user renamed away, or replaced at the name, no longer answers.
bool StillValid(const PrivateDir& d) {
  struct stat in;
  return host::FStatAt(d.dirFd, d.name, AT_SYMLINK_NOFOLLOW).Into(in) && KeyOf(in) == d.key;
}

}  // namespace

std::string UniqueLeaf(const std::string& base) {
  // From the run's random sequence: a name that is taken after all is
  // simply drawn again.
  const auto r = static_cast<std::uint32_t>(RunRandom() >> 32);
  std::size_t dot = base.rfind('.');
  if (dot == 0 || dot == std::string::npos) dot = base.size();
  char hex[16];
  std::snprintf(hex, sizeof hex, "-%08x", static_cast<unsigned>(r));
  return base.substr(0, dot) + hex + base.substr(dot);
}

PrivateDir* PrivateDirIn(const std::string& dir, const FileKey& dirKey, bool make) {
  for (auto it = g_dirs.begin(); it != g_dirs.end(); ++it) {
    if (!(it->dirKey == dirKey)) continue;
    if (StillValid(*it)) return &*it;
    Close(*it);  // removed or moved away: a new one is made
    g_dirs.erase(it);
    break;
  }
  if (!make) return nullptr;
  const uid_t me = EffectiveUid();
  const host::Result<int> opened = host::Open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!opened.ok()) return nullptr;
  const int dirFd = opened.value();
  struct stat ds;
  if (!host::FStat(dirFd).Into(ds) || KeyOf(ds) != dirKey) {
    host::Close(dirFd);
    return nullptr;
  }
  const bool current = NameTableCurrent(dir);
  PrivateDir d;
  d.dirKey = dirKey;
  d.dir = dir;
  d.dirFd = dirFd;
  struct stat st {};
  // Opened by its name right after it was made: what is opened must be a
  // directory of this user's that nobody else may write. Another user who
  // may write dir can rename it away first and put something of theirs at
  // the name: then a new one is made, under a new name.
  for (int tries = 0; tries < 64 && d.fd < 0; ++tries) {
    d.name = DirLeaf();
    if (const host::Result<void> made = host::MkDirAt(dirFd, d.name, 0700); !made.ok()) {
      if (made.error() == EEXIST) continue;
      break;
    }
    const host::Result<int> fd =
        host::OpenAt(dirFd, d.name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!fd.ok()) continue;
    d.fd = fd.value();
    if (host::FStat(d.fd).Into(st) && st.st_uid == me && (st.st_mode & 022) == 0 &&
        KeepsModes(d.fd))
      break;
    const bool mine = host::FStat(d.fd).Into(st) && st.st_uid == me;
    host::Close(d.fd);
    d.fd = -1;
    // Ours, but open to others (a file system that keeps no modes): no use.
    if (mine) {
      host::UnlinkAt(dirFd, d.name, AT_REMOVEDIR);
      break;
    }
  }
  if (d.fd < 0) {
    Close(d);
    return nullptr;
  }
  d.key = KeyOf(st);
  if (current)
    NoteEntryAdded(dir, d.name);
  else
    NoteDirChanged(dir);
  g_dirs.push_back(std::move(d));
  return &g_dirs.back();
}

namespace {

// Removes each private directory that nothing is left in.
void RemoveEmptyPrivateDirs() {
  for (auto it = g_dirs.begin(); it != g_dirs.end();) {
    // Only while its name still holds it: rmdir removes nothing but an empty
    // directory, and none of another user's.
    if (StillValid(*it)) {
      const bool current = NameTableCurrent(it->dir);
      if (!host::UnlinkAt(it->dirFd, it->name, AT_REMOVEDIR).ok()) {
        ++it;
        continue;
      }
      if (current)
        NoteEntryRemoved(it->dir, it->name);
      else
        NoteDirChanged(it->dir);
    }
    Close(*it);
    it = g_dirs.erase(it);
  }
}

}  // namespace

void TidyPrivateDirs() {
  if (!PrivateDirsLastTheRun()) RemoveEmptyPrivateDirs();
}

void RemovePrivateDirs() {
  RemoveEmptyPrivateDirs();
  for (PrivateDir& d : g_dirs) Close(d);
  g_dirs.clear();
}

}  // namespace platform
