// The held erase and the replacement that consumes it.
#include "erase_hold.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dos_errors.h"
#include "file_attrs.h"
#include "host_calls.h"
#include "name_table.h"
#include "platform/runtime/runtime.h"

namespace platform {

namespace {

struct Held {
  bool active = false;
  HostName host;       // the entry erased (dir, leaf, path)
  std::string dosKey;  // the DOS name it was erased under
  std::string listed;  // the DOS name it is listed under
  dev_t entryDev = 0;  // the entry itself (a link, when the name is one)
  ino_t entryIno = 0;
  struct stat st {};  // the file the name stands for
};
Held g_held;

// The files this process made lately, and what each was made from.
struct Made {
  FileKey file;
  struct timespec changed {
  };  // its status change time then: a later file on a reused inode differs
  bool fromKnown = false;
  FileKey from;
};
constexpr std::size_t kMadeKept = 8;
Made g_made[kMadeKept];
std::size_t g_madeNext = 0;

// Whether a file may take the attributes of the held file when it takes its
// name: a file made here from that very file (its rewrite), or one this
// process did not make (as DOS gives a file renamed onto an erased name).
bool TakesItsPlace(const struct stat& file, const Held& h) {
  for (const Made& m : g_made)
    if (m.file == FileKey{file.st_dev, file.st_ino} && m.file.ino != 0 &&
        m.changed.tv_sec == file.st_ctim.tv_sec && m.changed.tv_nsec == file.st_ctim.tv_nsec)
      return m.fromKnown && m.from == FileKey{h.st.st_dev, h.st.st_ino};
  return true;
}

// Takes the held erase out of g_held, which holds none afterwards.
Held Take() {
  Held h = std::move(g_held);
  g_held = Held{};
  return h;
}

// True while the entry at h's name is still the one erased.
bool StillThere(const Held& h) {
  struct stat now;
  return host::LStat(h.host.path, now) == 0 && now.st_dev == h.entryDev && now.st_ino == h.entryIno;
}

// Whether the host would let this process remove an entry (owned by owner)
// from dir: write and search permission, and in a sticky directory the
// ownership of the entry or of the directory. 0 or an errno.
int MayRemove(const std::string& dir, uid_t owner) {
  if (int err = host::Access(dir, W_OK | X_OK)) return err;
  mode_t mode = 0;
  uid_t dirOwner = 0;
  if (!DirectoryOwner(dir, mode, dirOwner)) return ENOENT;
  static const uid_t me = ::geteuid();
  if ((mode & S_ISVTX) && me != 0 && owner != me && dirOwner != me) return EPERM;
  return 0;
}

// Gives the file at path (mine: its state) the held file's owner, group,
// mode, ACL and extended attributes, through a descriptor on it; nothing is
// opened when it has them already. False when it is no longer that file.
bool TakeAttributes(const std::string& path, const struct stat& mine, const Held& h) {
  const std::vector<char> names = XattrNames(h.host.path);
  if (names.empty() && mine.st_uid == h.st.st_uid && mine.st_gid == h.st.st_gid &&
      (mine.st_mode & 07777) == (h.st.st_mode & 07777))
    return true;
  int err = 0;
  int fd = host::Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, err);
  if (fd < 0) return false;
  struct stat now;
  const bool same =
      ::fstat(fd, &now) == 0 && now.st_dev == mine.st_dev && now.st_ino == mine.st_ino;
  if (same) CopyAttributes(h.host.path, names, h.st, fd, now);
  ::close(fd);
  return same;
}

// Two host directories, however spelled, are one.
bool SameDirectory(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return host::Stat(a, sa) == 0 && host::Stat(b, sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

void NoteMadeFrom(const struct stat& made, const FileKey* from) {
  Made& m = g_made[g_madeNext++ % kMadeKept];
  m.file = FileKey{made.st_dev, made.st_ino};
  m.changed = made.st_ctim;
  m.fromKnown = from != nullptr;
  m.from = from ? *from : FileKey{};
}

void RememberGone(const HostName& host, const std::string& dosKey, const std::string& listed,
                  const struct stat& st) {
  Tunnel t{host.leaf, st.st_mode & 07777, st.st_uid, st.st_gid};
  RememberTunnel(host.dir, dosKey, t);
  if (listed != dosKey) RememberTunnel(host.dir, listed, t);
}

std::uint8_t HoldErase(const HostName& host, const std::string& dosKey, const std::string& listed,
                       const struct stat& entry, const struct stat& st) {
  CarryOutHeldErase();
  if (int err = MayRemove(host.dir, entry.st_uid)) return DosCodeFromErrno(err);

  Held h;
  h.host = host;
  h.dosKey = dosKey;
  h.listed = listed;
  h.entryDev = entry.st_dev;
  h.entryIno = entry.st_ino;
  h.st = st;
  h.active = true;
  g_held = std::move(h);
  AddExitProc(&CarryOutHeldErase);
  return kDosOk;
}

void CarryOutHeldErase() {
  if (!g_held.active) return;
  Held h = Take();
  // Only the entry that was erased goes: one that another process has put in
  // its place meanwhile stays. Other processes may have changed the
  // directory since the erase: its table then lists it again.
  const bool current = NameTableCurrent(h.host.dir);
  if (StillThere(h) && host::Unlink(h.host.path) == 0) {
    RememberGone(h.host, h.dosKey, h.listed, h.st);
    if (current)
      NoteEntryRemoved(h.host.dir, h.host.leaf);
    else
      NoteDirChanged(h.host.dir);
  }
}

bool EraseIsHeld() {
  return g_held.active;
}

bool ErasedButHeld(const std::string& dir, const std::string& leaf) {
  return g_held.active && g_held.host.leaf == leaf && g_held.host.dir == dir;
}

bool ReplaceHeld(const HostName& src, const std::string& srcKey, const HostName& dst,
                 const std::string& dstKey, std::uint8_t& code) {
  if (!g_held.active) return false;
  Held& h = g_held;
  const bool sameName =
      dstKey == h.dosKey || dstKey == h.listed || (dst.exists && dst.leaf == h.host.leaf);
  if (!sameName || !SameDirectory(dst.dir, h.host.dir)) return false;
  if (!StillThere(h)) {
    // Gone or replaced by another process: nothing of this process's to replace.
    Take();
    return false;
  }
  // The new file: a regular file, the entry itself (never a link's file).
  struct stat mine;
  if (host::LStat(src.path, mine) != 0 || !S_ISREG(mine.st_mode)) return false;
  if (TakesItsPlace(mine, h) && !TakeAttributes(src.path, mine, h)) return false;
  const std::string listed = DosNameOfEntry(src.dir, src.leaf);
  int err = host::Rename(src.path, h.host.path, 0);
  if (err) {
    // The erase stays held: DOS has erased the file, and the next service
    // carries that out.
    code = DosCodeFromErrno(err);
    return true;
  }
  Held done = Take();
  RememberGone(src, srcKey, listed, mine);
  NoteEntryMoved(src.dir, src.leaf, done.host.dir, done.host.leaf);
  code = kDosOk;
  return true;
}

}  // namespace platform
