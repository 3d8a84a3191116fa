// The per-directory name tables: a directory listed once and kept, keyed by
// its identity, while its times are unchanged; this process's own creates,
// erases and renames update it in place.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/service_entry.h"
#include "platform/host/host_calls.h"
#include "state.h"

namespace platform {

namespace names {

ResolverState resolver;

}  // namespace names

namespace {

using namespace names;

constexpr std::size_t kMaxTables = 64;
// A listing made this soon after the directory's last change may have missed
// a change made in the same tick of the file system's coarse clock.
constexpr long long kRacyNs = 50'000'000;
// Two times of a directory closer together than half a tick of the coarse
// clock cannot both come from that clock: its distinct times are a whole tick
// apart or more. The tick is what the clock tells (1 to 10 ms); half a
// millisecond when it tells nothing likely.
long long FinerThanTickNs() {
  static const long long ns = [] {
    struct timespec res {};
    if (!host::ClockGetRes(CLOCK_REALTIME_COARSE).Into(res)) return 500'000LL;
    const long long tick = static_cast<long long>(res.tv_sec) * 1'000'000'000LL + res.tv_nsec;
    return tick >= 1'000'000 && tick <= 10'000'000 ? tick / 2 : 500'000LL;
  }();
  return ns;
}

const char* ListPath(const std::string& dir) {
  return dir.empty() ? "." : dir.c_str();
}

bool IsRootDir(const DirStat& ds) {
  struct stat root;
  return host::Stat("/").Into(root) && KeyOf(root) == ds.key.file;
}

}  // namespace

namespace names {

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

namespace {

// The look at dir kept by the service going on, or nullptr.
DirStat* KeptLook(const std::string& dir) {
  for (auto& [path, ds] : resolver.looks)
    if (path == dir) return &ds;
  return nullptr;
}

void KeepLook(const std::string& dir, const DirStat& ds) {
  if (resolver.looksOpen == 0) return;
  if (DirStat* kept = KeptLook(dir)) {
    *kept = ds;
    return;
  }
  if (resolver.looks.size() >= 8) resolver.looks.erase(resolver.looks.begin());
  resolver.looks.emplace_back(dir, ds);
}

}  // namespace

bool StatDir(const std::string& dir, DirStat& ds, int& err) {
  if (resolver.looksOpen > 0) {
    if (const DirStat* kept = KeptLook(dir)) {
      ds = *kept;
      err = 0;
      return true;
    }
  }
  return StatDirAfresh(dir, ds, err);
}

bool StatDirAfresh(const std::string& dir, DirStat& ds, int& err) {
  struct statx sx;
  if (const host::Result<struct statx> r = host::StatX(ListPath(dir)); !r.Into(sx)) {
    err = r.error();
  } else {
    err = S_ISDIR(sx.stx_mode) ? 0 : ENOTDIR;
  }
  if (err) {
    for (auto it = resolver.looks.begin(); it != resolver.looks.end(); ++it)
      if (it->first == dir) {
        resolver.looks.erase(it);
        break;
      }
    return false;
  }
  ds.key.file.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  ds.key.file.ino = sx.stx_ino;
  // A file system that tells no birth time (FUSE) keys the directory without
  // one: what an earlier use of ds held must not stay in the key.
  ds.key.bornSec = 0;
  ds.key.bornNsec = 0;
  if (sx.stx_mask & STATX_BTIME) {
    ds.key.bornSec = sx.stx_btime.tv_sec;
    ds.key.bornNsec = sx.stx_btime.tv_nsec;
  }
  ds.mtime = {static_cast<time_t>(sx.stx_mtime.tv_sec), static_cast<long>(sx.stx_mtime.tv_nsec)};
  ds.ctime = {static_cast<time_t>(sx.stx_ctime.tv_sec), static_cast<long>(sx.stx_ctime.tv_nsec)};
  ds.mode = sx.stx_mode;
  ds.uid = sx.stx_uid;
  ds.gid = sx.stx_gid;
  ds.size = sx.stx_size;
  KeepLook(dir, ds);
  return true;
}

bool TooBigForOneName(const DirStat& st) {
  // About 5,000 entries on ext4; a table of them takes some megabytes.
  constexpr std::uint64_t kBigDirectoryBytes = 256 * 1024;
  return st.size >= kBigDirectoryBytes;
}

// True when the directory changed so recently that a change in the same
// tick of the file system's clock would leave its times as they are.
bool Recent(const DirStat& st) {
  const struct timespec now = host::ClockGetTime(CLOCK_REALTIME).value();
  long long age = (static_cast<long long>(now.tv_sec) - st.mtime.tv_sec) * 1'000'000'000LL +
                  (now.tv_nsec - st.mtime.tv_nsec);
  return age < kRacyNs;
}

std::uint32_t KeyHash(std::string_view key) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}

// A few names are asked of a filter: a look through its hashes costs less
// than sorting them would.
std::size_t KeyFilter::Count(std::string_view key) const {
  return static_cast<std::size_t>(std::count(hashes.begin(), hashes.end(), KeyHash(key)));
}

void KeyFilter::Add(std::string_view key) {
  hashes.push_back(KeyHash(key));
}

const KeyFilter* FilterFor(const DirStat& st) {
  auto it = resolver.filters.find(st.key);
  if (it == resolver.filters.end()) return nullptr;
  const KeyFilter& f = it->second;
  return f.sure && SameTime(f.mtime, st.mtime) && SameTime(f.ctime, st.ctime) ? &f : nullptr;
}

// Before a pass that makes a key filter: waits, when the directory changed in
// the clock tick that is going on, until that tick has passed (a tick is 10
// ms at most), so that no change made in it can come after the pass unseen
// and leave the directory's times as they were. True when the pass is then
// sure; only times of the clock itself tell (a file system that keeps coarser
// ones, with no nanoseconds, leaves it to the rule for listings).
bool WaitOutTick(const DirStat& st) {
  if (st.mtime.tv_nsec % 1'000'000 == 0) return !Recent(st);
  const long long tick = 2 * FinerThanTickNs();
  const struct timespec now = host::ClockGetTime(CLOCK_REALTIME_COARSE).value();
  const long long age = (static_cast<long long>(now.tv_sec) - st.mtime.tv_sec) * 1'000'000'000LL +
                        (now.tv_nsec - st.mtime.tv_nsec);
  if (age >= 2 * tick) return true;
  const long long wait = 2 * tick - age;
  host::NanoSleep(
      {static_cast<time_t>(wait / 1'000'000'000LL), static_cast<long>(wait % 1'000'000'000LL)});
  return true;
}

int ScanFolded(const std::string& dir, const std::string& key, const std::string& leaf,
               std::string& first, bool& earlier, const DirStat* st) {
  const bool sure = st && (resolver.fineTimes.count(st->key.file.dev) != 0 || WaitOutTick(*st));
  const host::Result<DIR*> opened = host::OpenDir(ListPath(dir));
  if (!opened.ok()) return opened.error();
  DIR* d = opened.value();
  first.clear();
  earlier = false;
  bool found = false;
  KeyFilter filter;
  if (st) filter.hashes.reserve(static_cast<std::size_t>(st->size / 24));
  while (struct dirent* e = host::ReadDir(d).value()) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (st) filter.hashes.push_back(KeyHash(HostKey(name)));
    if (!FoldsTo(name, key)) continue;
    if (!found || name < first) first.assign(name);
    found = true;
    if (name != leaf && (leaf.empty() || name < leaf)) earlier = true;
  }
  host::CloseDir(d);
  if (st) {
    // At most a few directories are kept so; the one passed over last wins.
    if (resolver.filters.size() >= 4) resolver.filters.clear();
    filter.mtime = st->mtime;
    filter.ctime = st->ctime;
    filter.sure = sure;
    resolver.filters[st->key] = std::move(filter);
  }
  return found ? 0 : ENOENT;
}

bool Checked(const std::string& dir, DirStat& st) {
  if (!resolver.checked.valid || resolver.checked.dir != dir) return false;
  st = resolver.checked.st;
  return true;
}

bool ListInto(NameTable& t, const std::string& dir, int& err) {
  const host::Result<DIR*> opened = host::OpenDir(ListPath(dir));
  if (!opened.ok()) {
    err = opened.error();
    return false;
  }
  err = 0;
  DIR* d = opened.value();
  DirectoryListed();
  // The names go straight into the table's store, each as if it had an
  // alias, so that it holds no DOS name until it is given one below, in byte
  // order of the host names.
  NameStore& store = t.ChangeNames();
  std::vector<std::uint32_t> order;
  while (struct dirent* e = host::ReadDir(d).value()) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    order.push_back(store.Add(e->d_name, true));
  }
  host::CloseDir(d);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return store.Host(a) < store.Host(b); });

  AliasMemory& mem = resolver.aliases[t.key];
  t.aliases = &mem;
  // Aliases handed out earlier keep naming their files; names that fit 8.3
  // keep them (of names of one key, the first in byte order does); the
  // others get aliases, in byte order of their host names.
  std::vector<std::uint32_t> rest;
  for (std::uint32_t id : order) {
    const std::string_view host = store.Host(id);
    if (mem.HasAliasFor(host)) continue;
    const std::string plain = PlainDosName(host);
    if (!plain.empty() && !Taken(t, mem, plain))
      store.Add(host, false);
    else
      rest.push_back(id);
  }
  // Every name that can have its first hash takes it before any name takes a
  // later one, so that a later hash never pushes a name off its first: an
  // alias then depends on the names it clashed with alone.
  std::vector<std::uint32_t> clashed;
  for (std::uint32_t id : rest)
    if (!TakeFirstHash(t, mem, std::string(store.Host(id)))) clashed.push_back(id);
  for (std::uint32_t id : clashed) NewAlias(t, mem, std::string(store.Host(id)));
  return true;
}

// The table is up to date with the directory as it is now.
void Stamp(NameTable& t, const DirStat& st) {
  t.mtime = st.mtime;
  t.ctime = st.ctime;
  t.dirty = false;
  t.unsure = Recent(st) && !resolver.fineTimes.count(st.key.file.dev);
}

// Two changes made here, one after the other, gave the directory times closer
// together than a tick: its file system keeps finer times.
void LearnTimes(const NameTable& t, const DirStat& st) {
  long long apart = (static_cast<long long>(st.mtime.tv_sec) - t.mtime.tv_sec) * 1'000'000'000LL +
                    (st.mtime.tv_nsec - t.mtime.tv_nsec);
  if (apart > 0 && apart < FinerThanTickNs()) resolver.fineTimes.insert(st.key.file.dev);
}

NameTable* Relist(const std::string& dir, const DirStat& st, int& err) {
  DirKey key = st.key;
  resolver.tables.erase(key);
  if (resolver.tables.size() >= kMaxTables) {
    auto oldest = resolver.tables.begin();
    for (auto it = resolver.tables.begin(); it != resolver.tables.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    resolver.tables.erase(oldest);
  }
  NameTable fresh;
  fresh.key = key;
  fresh.names = std::make_shared<NameStore>();
  fresh.root = IsRootDir(st);
  fresh.searchable = host::Access(ListPath(dir), X_OK).ok();
  if (!ListInto(fresh, dir, err)) return nullptr;
  Stamp(fresh, st);
  fresh.racy = fresh.unsure;
  fresh.lastUse = ++resolver.useClock;
  return &(resolver.tables[key] = std::move(fresh));
}

NameTable* CachedTable(const DirStat& st) {
  auto it = resolver.tables.find(st.key);
  return it == resolver.tables.end() ? nullptr : &it->second;
}

// The table kept for the directory whose state st has just been read, while
// the directory's times are those it was brought up to date at; else nullptr.
NameTable* KeptTable(const DirStat& st) {
  NameTable* t = CachedTable(st);
  if (!t || t->dirty || !SameTime(t->mtime, st.mtime) || !SameTime(t->ctime, st.ctime))
    return nullptr;
  t->lastUse = ++resolver.useClock;
  return t;
}

// The table of dir, whose state st has just been read: the kept one, else a
// new listing.
NameTable* TableFor(const std::string& dir, const DirStat& st, int& err) {
  if (NameTable* t = KeptTable(st)) return t;
  return Relist(dir, st, err);
}

// True when t knows every entry of its directory, so that a name it lacks is
// not there: it was not brought up to date in the clock tick of a change
// (which could leave the directory's times as they were), and names can be
// looked up in the directory.
bool Sure(const NameTable* t) {
  return t && t->searchable && !t->racy && !t->unsure;
}

// True when dir holds no entry named leaf: by its table t when that is sure,
// else by asking the host.
bool Absent(const std::string& dir, const std::string& leaf, const NameTable* t) {
  if (Sure(t)) return t->Names().Find(leaf) == kNoEntry;
  return StatEntry(dir, leaf, JoinHost(dir, leaf), false).error() == ENOENT;
}

}  // namespace names

using namespace names;

NameTable* GetNameTable(const std::string& hostDir, int& err) {
  DirStat st;
  if (!StatDir(hostDir, st, err)) return nullptr;
  return TableFor(hostDir, st, err);
}

NameTable* GetCheckedNameTable(const std::string& hostDir, int& err) {
  DirStat st;
  if (Checked(hostDir, st)) return TableFor(hostDir, st, err);
  return GetNameTable(hostDir, err);
}

NameTable* GetSearchTable(const std::string& hostDir, int& err) {
  DirStat st;
  if (!Checked(hostDir, st) && !StatDir(hostDir, st, err)) return nullptr;
  NameTable* t = KeptTable(st);
  return t && !t->unsure ? t : Relist(hostDir, st, err);
}

NameTable* RelistIfRacy(const std::string& hostDir, NameTable* t) {
  if (!t || !t->racy) return t;
  return RelistIfUnsure(hostDir, t);
}

NameTable* RelistIfUnsure(const std::string& hostDir, NameTable* t) {
  if (!t || !t->unsure) return t;
  DirStat st;
  int err = 0;
  if (!Checked(hostDir, st) && !StatDir(hostDir, st, err)) return nullptr;
  return Relist(hostDir, st, err);
}

bool DirectoryOwner(const std::string& hostDir, mode_t& mode, uid_t& uid) {
  DirStat st;
  int err = 0;
  if (!Checked(hostDir, st) && !StatDir(hostDir, st, err)) return false;
  mode = st.mode;
  uid = st.uid;
  return true;
}

bool DirectoryKey(const std::string& hostDir, FileIdentity& key) {
  DirStat st;
  int err = 0;
  if (!Checked(hostDir, st) && !StatDir(hostDir, st, err)) return false;
  key = st.key.file;
  return true;
}

int MayChangeEntries(const std::string& hostDir) {
  DirStat st;
  int err = 0;
  if (!Checked(hostDir, st) && !StatDir(hostDir, st, err)) return err;
  const auto it = resolver.writable.find(st.key.file);
  if (it != resolver.writable.end() && it->second.uid == st.uid && it->second.gid == st.gid &&
      it->second.mode == st.mode)
    return it->second.err;
  err = host::Access(hostDir, W_OK | X_OK).error();
  if (resolver.writable.size() >= 64) resolver.writable.clear();
  resolver.writable[st.key.file] = {st.uid, st.gid, st.mode, err};
  return err;
}

const names::DirStat* names::ServiceLook(const std::string& dir) {
  return resolver.looksOpen > 0 ? KeptLook(dir) : nullptr;
}

bool DirectoryKeyNow(const std::string& hostDir, FileIdentity& key) {
  DirStat st;
  int err = 0;
  if (!StatDir(hostDir, st, err)) return false;
  key = st.key.file;
  return true;
}

ServiceLooks::ServiceLooks() {
  if (resolver.looksOpen++ == 0) {
    resolver.looks.clear();
    resolver.changedInService = false;
  }
}

ServiceLooks::~ServiceLooks() {
  if (--resolver.looksOpen == 0) resolver.looks.clear();
}

bool SameDirectory(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return host::Stat(a).Into(sa) && host::Stat(b).Into(sb) && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool NameTableCurrent(const std::string& hostDir) {
  resolver.checked.valid = false;
  DirStat st;
  int err = 0;
  // The service's own look answers until it has changed a directory: a
  // change of its own that no table was told of must be seen.
  if (!(resolver.changedInService ? StatDirAfresh(hostDir, st, err) : StatDir(hostDir, st, err)))
    return false;
  const auto f = resolver.filters.find(st.key);
  if (f != resolver.filters.end() &&
      (!SameTime(f->second.mtime, st.mtime) || !SameTime(f->second.ctime, st.ctime)))
    return false;
  const NameTable* t = CachedTable(st);
  return !t || (!t->dirty && SameTime(t->mtime, st.mtime) && SameTime(t->ctime, st.ctime));
}

std::string DosNameOfEntry(const std::string& hostDir, const std::string& leaf) {
  int err = 0;
  DirStat st;
  if ((Checked(hostDir, st) || StatDir(hostDir, st, err)) && TooBigForOneName(st) &&
      !CachedTable(st)) {
    // A name that fits 8.3 is its own DOS name unless a twin (of the same
    // key) sorts before it or the run gave it an alias: one pass tells,
    // without a table.
    const std::string plain = PlainDosName(leaf);
    const auto mem = resolver.aliases.find(st.key);
    const bool aliased = mem != resolver.aliases.end() && mem->second.HasAliasFor(leaf);
    std::string first;
    bool earlier = true;
    if (!aliased && !plain.empty() && plain.find('~') == std::string::npos) {
      // The key filter tells a name that is the only one of its key.
      const std::string key = MatchKey(plain);
      const KeyFilter* f = FilterFor(st);
      if (f && f->Count(key) == 1 && f->Count(HostKey(leaf)) == 1) return plain;
      if (ScanFolded(hostDir, key, leaf, first, earlier, &st) == 0 && !earlier) return plain;
    }
  }
  NameTable* t = GetCheckedNameTable(hostDir, err);
  if (t) {
    const std::uint32_t id = t->Names().Find(leaf);
    if (id != kNoEntry) return DosNameIn(t->Names(), *t->aliases, id);
  }
  return PlainDosName(leaf);
}

namespace {

void AddTo(NameTable& t, const std::string& hostDir, const std::string& leaf) {
  if (t.Names().Find(leaf) == kNoEntry) AddNew(t, *t.aliases, leaf);
  // A create that the resolver saw coming is done.
  for (auto it = resolver.pending.begin(); it != resolver.pending.end();)
    it = it->key == t.key && it->leaf == leaf && it->dir == hostDir ? resolver.pending.erase(it)
                                                                    : it + 1;
}

void RemoveFrom(NameTable& t, const std::string& leaf) {
  if (t.Names().Find(leaf) != kNoEntry) t.ChangeNames().Remove(leaf);
}

// Reads the state of a directory this process has just changed; the table
// (when one is kept) is then stamped with it once the change is applied.
bool AfterChange(const std::string& hostDir, DirStat& st) {
  int err = 0;
  resolver.changedInService = true;
  const bool ok = StatDirAfresh(hostDir, st, err);
  if (resolver.checked.valid && resolver.checked.dir == hostDir) {
    if (ok)
      resolver.checked.st = st;
    else
      resolver.checked.valid = false;
  }
  return ok;
}

// A change this process made to a directory whose key filter was up to date
// before it: the filter takes an entry added (added) and the directory's new
// times. A removed entry's key stays in it, which at most costs a pass.
void FilterFollows(const DirStat& st, const std::string* added) {
  auto it = resolver.filters.find(st.key);
  if (it == resolver.filters.end()) return;
  if (added) it->second.Add(HostKey(*added));
  it->second.mtime = st.mtime;
  it->second.ctime = st.ctime;
}

void Restamp(NameTable& t, const DirStat& st) {
  LearnTimes(t, st);
  Stamp(t, st);
  t.racy = false;
}

}  // namespace

void NoteEntryAdded(const std::string& hostDir, const std::string& leaf) {
  DirStat st;
  if (!AfterChange(hostDir, st)) return;
  FilterFollows(st, &leaf);
  NameTable* t = CachedTable(st);
  if (!t) return;
  AddTo(*t, hostDir, leaf);
  Restamp(*t, st);
}

void NoteEntryRemoved(const std::string& hostDir, const std::string& leaf) {
  DirStat st;
  if (!AfterChange(hostDir, st)) return;
  FilterFollows(st, nullptr);
  NameTable* t = CachedTable(st);
  if (!t) return;
  RemoveFrom(*t, leaf);
  Restamp(*t, st);
}

void NoteEntryMoved(const std::string& fromDir, const std::string& fromLeaf,
                    const std::string& toDir, const std::string& toLeaf) {
  if (fromDir != toDir) {
    NoteEntryRemoved(fromDir, fromLeaf);
    NoteEntryAdded(toDir, toLeaf);
    return;
  }
  // Within one directory: one look at it after the rename.
  DirStat st;
  if (!AfterChange(fromDir, st)) return;
  FilterFollows(st, &toLeaf);
  NameTable* t = CachedTable(st);
  if (!t) return;
  RemoveFrom(*t, fromLeaf);
  AddTo(*t, toDir, toLeaf);
  Restamp(*t, st);
}

void NoteDirChanged(const std::string& hostDir) {
  DirStat st;
  int err = 0;
  resolver.changedInService = true;
  if (!StatDirAfresh(hostDir, st, err)) return;
  resolver.filters.erase(st.key);
  NameTable* t = CachedTable(st);
  if (!t) return;
  DirKey key = st.key;
  bool applied = false;
  for (auto it = resolver.pending.begin(); it != resolver.pending.end();) {
    struct stat entry;
    if (it->key == key && host::LStat(JoinHost(it->dir, it->leaf)).Into(entry)) {
      if (t->Names().Find(it->leaf) == kNoEntry) AddNew(*t, *t->aliases, it->leaf);
      applied = true;
      it = resolver.pending.erase(it);
    } else {
      ++it;
    }
  }
  if (applied) {
    Stamp(*t, st);
    t->racy = false;
  } else {
    t->dirty = true;
  }
  resolver.checked.valid = false;
}

}  // namespace platform
