// The held erase: its one record, the table of what each service does with
// it, and the one-step replacement that consumes it.
#include "erase_hold.h"

#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "dos_errors.h"
#include "host_calls.h"
#include "names/names.h"
#include "new_files.h"
#include "run_values.h"

namespace platform {

namespace {

struct Held {
  bool active = false;
  HostName host;       // the entry erased (dir, leaf, path)
  std::string dosKey;  // the DOS name it was erased under
  std::string listed;  // the DOS name it is listed under
  FileKey entry;       // the entry itself (a link, when the name is one)
  struct stat st {};   // the file the name stands for
};
Held g_held;

// What a service does with a held erase as it starts.
enum class AtStart : std::uint8_t {
  Keep,      // the service knows of it
  CarryOut,  // the erase is done first, as DOS would have done it
};
struct Row {
  Service service;
  AtStart atStart;
};
// One row a service, in the order of Service.
constexpr Row kAtStart[] = {
    {Service::Create, AtStart::CarryOut},
    {Service::Open, AtStart::CarryOut},
    {Service::Close, AtStart::CarryOut},
    {Service::Read, AtStart::CarryOut},
    {Service::Write, AtStart::CarryOut},
    {Service::Seek, AtStart::CarryOut},
    {Service::Ioctl, AtStart::CarryOut},
    {Service::GetAttr, AtStart::Keep},  // answers "not found" for the erased name
    {Service::SetAttr, AtStart::CarryOut},
    {Service::Delete, AtStart::CarryOut},  // then holds its own
    {Service::RemoveDir, AtStart::CarryOut},
    // Onto the erased name a rename replaces the file, or drops the erase
    // when that cannot be done; a rename anywhere else carries it out first.
    {Service::Rename, AtStart::Keep},
    {Service::FindFirst, AtStart::CarryOut},
    {Service::FindNext, AtStart::CarryOut},
    {Service::CurrentDir, AtStart::CarryOut},
    {Service::HostNames, AtStart::CarryOut},
    {Service::Alloc, AtStart::Keep},  // no file service
};
constexpr bool EveryServiceInOrder() {
  for (std::size_t i = 0; i < std::size(kAtStart); ++i)
    if (static_cast<std::size_t>(kAtStart[i].service) != i) return false;
  return std::size(kAtStart) == static_cast<std::size_t>(Service::kCount);
}
static_assert(EveryServiceInOrder());
// At the end of the process a held erase is dropped: a rename that never
// came leaves the old file where it was.

// Takes the held erase out of g_held, which holds none afterwards.
Held Take() {
  Held h = std::move(g_held);
  g_held = Held{};
  return h;
}

// True while the entry at h's name is still the one erased.
bool StillThere(const Held& h) {
  struct stat now;
  return host::LStat(h.host.path, now) == 0 && KeyOf(now) == h.entry;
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

  Held h;
  h.host = host;
  h.dosKey = dosKey;
  h.listed = listed;
  h.entry = KeyOf(entry);
  h.st = st;
  h.active = true;
  g_held = std::move(h);
  return kDosOk;
}

void HeldEraseAtService(Service s) {
  if (kAtStart[static_cast<std::size_t>(s)].atStart == AtStart::CarryOut) CarryOutHeldErase();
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

void DropHeldErase() {
  Take();
}

bool EraseIsHeld() {
  return g_held.active;
}

bool ErasedButHeld(const std::string& dir, const std::string& leaf) {
  return g_held.active && g_held.host.leaf == leaf && g_held.host.dir == dir;
}

bool LandsOnHeld(const HostName& dst, const std::string& dstKey, Replaced& r) {
  if (!g_held.active) return false;
  const Held& h = g_held;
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
  Held& h = g_held;
  if (!StillThere(h)) {
    // Gone or replaced by another process: nothing of this process's to
    // replace, and nothing to put back.
    Take();
    return kDosAccessDenied;
  }
  struct stat mine;
  if (int err = host::LStat(src.path, mine)) {
    Take();
    return StatError(err);
  }
  const std::string listed = DosNameOfEntry(src.dir, src.leaf);
  if (int err = host::Rename(src.path, h.host.path, 0)) {
    Take();  // the old file stays
    return DosCodeFromErrno(err);
  }
  Held done = Take();
  RememberGone(src, srcKey, listed, mine);
  NoteEntryMoved(src.dir, src.leaf, done.host.dir, done.host.leaf);
  return kDosOk;
}

}  // namespace platform
