// The held erase (its record is in run_files.h, with the table of what each
// service does with it) and the one-step replacement that consumes it.
#include "erase_hold.h"

#include <unistd.h>

#include <cerrno>

#include "dos_errors.h"
#include "names/names.h"
#include "new_files.h"
#include "platform/host/host_calls.h"
#include "run_files.h"
#include "run_values.h"

namespace platform {

namespace {

// Takes the held erase out of the run's record, which holds none afterwards.
HeldErase Take() {
  HeldErase h = std::move(runFiles.held);
  runFiles.held = HeldErase{};
  return h;
}

// True while the entry at h's name is still the one erased.
bool StillThere(const HeldErase& h) {
  struct stat now;
  return StatEntry(h.host.dir, h.host.leaf, h.host.path, false).Into(now) && KeyOf(now) == h.entry;
}

// Whether the host would let this process remove an entry (owned by owner)
// from dir: write and search permission, and in a sticky directory the
// ownership of the entry or of the directory. 0 or an errno.
int MayRemove(const std::string& dir, uid_t owner) {
  if (int err = MayChangeEntries(dir)) return err;
  mode_t mode = 0;
  uid_t dirOwner = 0;
  if (!DirectoryOwner(dir, mode, dirOwner)) return ENOENT;
  const uid_t me = EffectiveUid();
  if ((mode & S_ISVTX) && me != 0 && owner != me && dirOwner != me) return EPERM;
  return 0;
}

}  // namespace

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

  HeldErase h;
  h.host = host;
  h.dosKey = dosKey;
  h.listed = listed;
  h.entry = KeyOf(entry);
  h.st = st;
  h.active = true;
  runFiles.held = std::move(h);
  return kDosOk;
}

void HeldEraseAtService(Service s) {
  if (HeldEraseRule(s) == AtStart::CarryOut) CarryOutHeldErase();
}

void CarryOutHeldErase() {
  if (!runFiles.held.active) return;
  HeldErase h = Take();
  // Only the entry that was erased goes: one that another process has put in
  // its place meanwhile stays. Other processes may have changed the
  // directory since the erase: its table then lists it again.
  const bool current = NameTableCurrent(h.host.dir);
  if (StillThere(h) && UnlinkEntry(h.host.dir, h.host.leaf, h.host.path).ok()) {
    RememberGone(h.host, h.dosKey, h.listed, h.st);
    if (current)
      NoteEntryRemoved(h.host.dir, h.host.leaf);
    else
      NoteDirChanged(h.host.dir);
  }
}

void DropHeldErase() {
  Take();
}

bool EraseIsHeld() {
  return runFiles.held.active;
}

bool ErasedButHeld(const std::string& dir, const std::string& leaf) {
  return runFiles.held.active && runFiles.held.host.leaf == leaf && runFiles.held.host.dir == dir;
}

bool LandsOnHeld(const HostName& dst, const std::string& dstKey, Replaced& r) {
  if (!runFiles.held.active) return false;
  const HeldErase& h = runFiles.held;
  const bool sameName =
      dstKey == h.dosKey || dstKey == h.listed || (dst.exists && dst.leaf == h.host.leaf);
  if (!sameName || !SameDirectory(dst.dir, h.host.dir)) return false;
  r.dir = h.host.dir;
  r.leaf = h.host.leaf;
  r.path = h.host.path;
  r.entry = h.entry;
  r.st = h.st;
  return true;
}

void HeldEraseReplaced() {
  Take();
}

std::uint8_t ReplaceHeldByEntry(const HostName& src, const std::string& srcKey) {
  HeldErase& h = runFiles.held;
  if (!StillThere(h)) {
    // Gone or replaced by another process: nothing of this process's to
    // replace, and nothing to put back.
    Take();
    return kDosAccessDenied;
  }
  struct stat mine;
  if (const host::Result<struct stat> r = host::LStat(src.path); !r.Into(mine)) {
    Take();
    return StatError(r.error());
  }
  const std::string listed = DosNameOfEntry(src.dir, src.leaf);
  if (const host::Result<void> r = host::Rename(src.path, h.host.path, 0); !r.ok()) {
    Take();  // the old file stays
    return DosCodeFromErrno(r.error());
  }
  HeldErase done = Take();
  RememberGone(src, srcKey, listed, mine);
  NoteEntryMoved(src.dir, src.leaf, done.host.dir, done.host.leaf);
  return kDosOk;
}

}  // namespace platform
