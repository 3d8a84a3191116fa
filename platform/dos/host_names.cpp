// The DOS name resolver and the per-directory name tables behind it.
//
// Drive C: is the host's '/'; a relative name starts at the working directory.
// Each component is matched against the host directory: the exact host name
// first, then the host name that is equal once both are upper-cased (the
// first in byte order when several are), then an 8.3 alias. A table lists a
// directory once and is kept, keyed by the directory's identity, while its
// times are unchanged; this process's own creates, erases and renames update
// it in place, so a walk over a big directory costs one listing.
//
// A name is looked up in the table of its directory; the host is asked about
// a single name only where the table may not know it yet. An absolute DOS
// directory, once found, is remembered with the host directory it names, and
// taken again after one look at that host path shows the same directory
// there, so a walk resolves each file's name with one host call. A name
// spelled as the kept table of such a directory lists its host entry needs
// not even that for a service that only looks at or opens the entry: no
// other match outranks an exact one, and the service's own host call on the
// entry shows whether it is still there.
#include "host_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

#include "dos_errors.h"
#include "host_calls.h"
#include "name_table.h"

namespace platform {

namespace {

// --- folding ------------------------------------------------------------------------

// The programs' upper-casing with its initial code page setting: Latin letters
// and the code page 866 Cyrillic ones.
unsigned char DefaultFold(unsigned char c) {
  if (c >= 0x61 && c <= 0x7A) return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xA0 && c <= 0xAF) return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xEF) return static_cast<unsigned char>(c - 0x50);
  return c;
}

// Characters DOS allows in a name besides letters and digits.
bool IsDosNameChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

constexpr std::string_view kDeviceNames[] = {"PRN", "LPT1", "LPT2", "LPT3", "LPT4",
                                             "AUX", "COM1", "COM2", "CON",  "NUL"};

// --- alias and tunnel memory (for the whole run) ----------------------------------------

struct AliasMemory {
  std::unordered_map<std::string, std::string> hostToAlias;
  std::unordered_map<std::string, std::string> aliasToHost;
  // Per alias stem: every number below this one is handed out for good.
  std::unordered_map<std::string, unsigned> firstFree;
};

std::map<DirKey, AliasMemory> g_aliases;
std::map<DirKey, std::unordered_map<std::string, Tunnel>> g_tunnels;

// --- table cache ------------------------------------------------------------------------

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
    if (::clock_getres(CLOCK_REALTIME_COARSE, &res) != 0) return 500'000LL;
    const long long tick = static_cast<long long>(res.tv_sec) * 1'000'000'000LL + res.tv_nsec;
    return tick >= 1'000'000 && tick <= 10'000'000 ? tick / 2 : 500'000LL;
  }();
  return ns;
}
// File systems (by device) seen to give a directory's changes times finer than
// the tick once its times were read, so that no later change can leave them
// as they were: a table brought up to date there is sure of it at once.
std::set<dev_t> g_fineTimes;

std::map<DirKey, NameTable> g_tables;
std::uint64_t g_useClock = 0;
unsigned g_listings = 0;

// Creates this process is about to make: NoteDirChanged applies them in place.
struct PendingCreate {
  DirKey key;
  std::string dir;
  std::string leaf;
};
std::vector<PendingCreate> g_pending;

unsigned g_lookups = 0;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const char* ListPath(const std::string& dir) {
  return dir.empty() ? "." : dir.c_str();
}

// What a table needs to know of its directory.
struct DirStat {
  DirKey key;
  struct timespec mtime {
  }, ctime{};
  mode_t mode = 0;  // for the sticky bit
  uid_t uid = 0;
};

bool StatDir(const std::string& dir, DirStat& ds, int& err) {
  struct statx sx;
  if ((err = host::StatX(ListPath(dir), sx))) return false;
  if (!S_ISDIR(sx.stx_mode)) {
    err = ENOTDIR;
    return false;
  }
  ds.key.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  ds.key.ino = sx.stx_ino;
  if (sx.stx_mask & STATX_BTIME) {
    ds.key.bornSec = sx.stx_btime.tv_sec;
    ds.key.bornNsec = sx.stx_btime.tv_nsec;
  }
  ds.mtime = {static_cast<time_t>(sx.stx_mtime.tv_sec), static_cast<long>(sx.stx_mtime.tv_nsec)};
  ds.ctime = {static_cast<time_t>(sx.stx_ctime.tv_sec), static_cast<long>(sx.stx_ctime.tv_nsec)};
  ds.mode = sx.stx_mode;
  ds.uid = sx.stx_uid;
  return true;
}

bool IsRootDir(const DirStat& ds) {
  struct stat root;
  return ::stat("/", &root) == 0 && root.st_dev == ds.key.dev && root.st_ino == ds.key.ino;
}

// --- what the last resolution checked ---------------------------------------------
// The directory that holds the last name resolved, as the resolution read it.
// The steps of the same service call that follow (the DOS name an erased file
// was listed under, the tunnel memory) go by it instead of asking the host
// again; every resolution starts afresh, and a change made here updates it.
struct CheckedDir {
  bool valid = false;
  std::string dir;
  DirStat st;
};
CheckedDir g_checked;

bool Checked(const std::string& dir, DirStat& st) {
  if (!g_checked.valid || g_checked.dir != dir) return false;
  st = g_checked.st;
  return true;
}

// --- directories found before ------------------------------------------------------
// An absolute DOS directory as spelled (components joined by '\') and the host
// directory it was found to be, with that directory's identity. It is taken
// again while its host path leads to that same directory: a component renamed
// or removed on the host, or a directory made anew in its place, sends the
// name through the lookup again. The services of this layer never make a
// directory, nor an entry that a DOS name already names, so nothing they do
// can give a component found before a closer match.
struct FoundDir {
  std::string host;
  DirKey key;
};
constexpr std::size_t kMaxFound = 256;
std::unordered_map<std::string, FoundDir> g_found;

// The parts an alias is made of: up to six valid characters of the base and up
// to three of the last extension, leading dots dropped.
void AliasParts(std::string_view host, std::string& base, std::string& ext) {
  while (!host.empty() && host.front() == '.') host.remove_prefix(1);
  std::size_t dot = host.rfind('.');
  std::string_view b = dot == std::string_view::npos ? host : host.substr(0, dot);
  std::string_view e = dot == std::string_view::npos ? std::string_view{} : host.substr(dot + 1);
  base.clear();
  ext.clear();
  for (char ch : b) {
    unsigned char u = FoldChar(static_cast<unsigned char>(ch));
    if (IsDosNameChar(u) && base.size() < 6) base.push_back(static_cast<char>(u));
  }
  for (char ch : e) {
    unsigned char u = FoldChar(static_cast<unsigned char>(ch));
    if (IsDosNameChar(u) && ext.size() < 3) ext.push_back(static_cast<char>(u));
  }
}

std::string AliasText(const std::string& base, const std::string& ext, unsigned n) {
  std::string num = "~" + std::to_string(n);
  std::string a = base.substr(0, 8 - std::min<std::size_t>(num.size(), 8));
  a += num;
  if (!ext.empty()) a += "." + ext;
  return a;
}

// True when dos may not be handed to another host name in t.
bool Taken(const NameTable& t, const AliasMemory& mem, const std::string& dos) {
  return t.dosToHost.count(dos) != 0 || mem.aliasToHost.count(dos) != 0;
}

// A new alias for host: the lowest number its stem has free, for good.
std::string NewAlias(const NameTable& t, AliasMemory& mem, const std::string& host) {
  std::string base, ext;
  AliasParts(host, base, ext);
  std::string stem = base + "." + ext;
  unsigned& first = mem.firstFree[stem];
  if (first == 0) first = 1;
  while (mem.aliasToHost.count(AliasText(base, ext, first))) ++first;
  unsigned n = first;
  std::string alias;
  for (;; ++n) {
    alias = AliasText(base, ext, n);
    if (!Taken(t, mem, alias)) break;
  }
  mem.hostToAlias[host] = alias;
  mem.aliasToHost[alias] = host;
  return alias;
}

void Insert(NameTable& t, const std::string& host, const std::string& dos) {
  t.hostToDos[host] = dos;
  t.dosToHost[dos] = host;
  std::vector<std::string>& same = t.folded[FoldName(host)];
  same.insert(std::lower_bound(same.begin(), same.end(), host), host);
}

// The DOS name a host entry gets when it joins t: the alias it had before in
// this run, else its own upper-case name when that fits 8.3 and is free, else
// a new alias.
std::string NameForNew(NameTable& t, AliasMemory& mem, const std::string& host) {
  auto it = mem.hostToAlias.find(host);
  if (it != mem.hostToAlias.end()) return it->second;
  std::string upper = FoldName(host);
  if (IsValidDosName(upper) && !Taken(t, mem, upper)) return upper;
  return NewAlias(t, mem, host);
}

bool ListInto(NameTable& t, const std::string& dir, int& err) {
  DIR* d = host::OpenDir(ListPath(dir), err);
  if (!d) return false;
  ++g_listings;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());

  AliasMemory& mem = g_aliases[t.key];
  std::vector<const std::string*> rest;
  // Aliases handed out earlier keep naming their files.
  for (const std::string& n : names) {
    auto it = mem.hostToAlias.find(n);
    if (it != mem.hostToAlias.end()) Insert(t, n, it->second);
  }
  // Names that fit 8.3 keep them; of names equal once upper-cased, the first
  // in byte order does.
  for (const std::string& n : names) {
    if (t.hostToDos.count(n)) continue;
    std::string upper = FoldName(n);
    if (IsValidDosName(upper) && !Taken(t, mem, upper))
      Insert(t, n, upper);
    else
      rest.push_back(&n);
  }
  // The others get aliases, numbered in byte order of their host names.
  for (const std::string* n : rest) Insert(t, *n, NewAlias(t, mem, *n));
  return true;
}

// True when the directory changed so recently that a change in the same
// tick of the file system's clock would leave its times as they are.
bool Recent(const DirStat& st) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  long long age = (static_cast<long long>(now.tv_sec) - st.mtime.tv_sec) * 1'000'000'000LL +
                  (now.tv_nsec - st.mtime.tv_nsec);
  return age < kRacyNs;
}

// The table is up to date with the directory as it is now.
void Stamp(NameTable& t, const DirStat& st) {
  t.mtime = st.mtime;
  t.ctime = st.ctime;
  t.dirty = false;
  t.unsure = Recent(st) && !g_fineTimes.count(st.key.dev);
}

// Two changes made here, one after the other, gave the directory times closer
// together than a tick: its file system keeps finer times.
void LearnTimes(const NameTable& t, const DirStat& st) {
  long long apart = (static_cast<long long>(st.mtime.tv_sec) - t.mtime.tv_sec) * 1'000'000'000LL +
                    (st.mtime.tv_nsec - t.mtime.tv_nsec);
  if (apart > 0 && apart < FinerThanTickNs()) g_fineTimes.insert(st.key.dev);
}

NameTable* Relist(const std::string& dir, const DirStat& st, int& err) {
  DirKey key = st.key;
  g_tables.erase(key);
  if (g_tables.size() >= kMaxTables) {
    auto oldest = g_tables.begin();
    for (auto it = g_tables.begin(); it != g_tables.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    g_tables.erase(oldest);
  }
  NameTable fresh;
  fresh.key = key;
  fresh.root = IsRootDir(st);
  fresh.searchable = host::Access(ListPath(dir), X_OK) == 0;
  if (!ListInto(fresh, dir, err)) return nullptr;
  Stamp(fresh, st);
  fresh.racy = fresh.unsure;
  fresh.lastUse = ++g_useClock;
  return &(g_tables[key] = std::move(fresh));
}

NameTable* CachedTable(const DirStat& st) {
  auto it = g_tables.find(st.key);
  return it == g_tables.end() ? nullptr : &it->second;
}

// The table kept for the directory whose state st has just been read, while
// the directory's times are those it was brought up to date at; else nullptr.
NameTable* KeptTable(const DirStat& st) {
  NameTable* t = CachedTable(st);
  if (!t || t->dirty || !SameTime(t->mtime, st.mtime) || !SameTime(t->ctime, st.ctime))
    return nullptr;
  t->lastUse = ++g_useClock;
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
  if (Sure(t)) return t->hostToDos.count(leaf) == 0;
  struct stat st;
  return host::LStat(JoinHost(dir, leaf), st) == ENOENT;
}

// Finds the host entry a DOS component names in dir; ds is the directory's
// state as just read (nullptr when it could not be read). 0 and leaf set when
// found, ENOENT when not, another errno when the directory cannot be searched.
int FindEntry(const std::string& dir, const DirStat* ds, std::string_view comp, ResolveFor purpose,
              std::string& leaf) {
  std::string exact(comp);
  std::string_view stripped = StripFinalDots(comp);
  // "." and ".." are no entries of a table; they are found by the host.
  const bool dotsOnly = stripped.find_first_not_of('.') == std::string_view::npos;
  // A table at hand answers for exact names; no directory is listed for one.
  NameTable* t = ds && !dotsOnly ? KeptTable(*ds) : nullptr;
  if (t && t->searchable) {
    if (t->hostToDos.count(exact)) {
      leaf = exact;
      return 0;
    }
    if (stripped.size() != comp.size() && t->hostToDos.count(std::string(stripped))) {
      leaf.assign(stripped);
      return 0;
    }
  }
  if (!Sure(t)) {
    // The host is asked for the exact name: the table may lack an entry made
    // in the tick of its last update, or there is no table to go by.
    struct stat st;
    int e = host::LStat(JoinHost(dir, exact), st);
    if (e == 0) {
      leaf = exact;
      return 0;
    }
    if (e != ENOENT) return e;
    if (dotsOnly) return ENOENT;
    if (stripped.size() != comp.size()) {
      exact.assign(stripped);
      e = host::LStat(JoinHost(dir, exact), st);
      if (e == 0) {
        leaf = exact;
        return 0;
      }
      if (e != ENOENT) return e;
    }
  }
  int err = 0;
  if (!t) t = ds ? TableFor(dir, *ds, err) : GetNameTable(dir, err);
  if (!t) return ENOENT;  // an unreadable directory: only exact names are found
  std::string upper = FoldName(stripped);
  for (int pass = 0; pass < 2; ++pass) {
    auto f = t->folded.find(upper);
    if (f != t->folded.end()) {
      leaf = f->second.front();
      return 0;
    }
    auto d = t->dosToHost.find(upper);
    if (d != t->dosToHost.end()) {
      leaf = d->second;
      return 0;
    }
    // An alias handed out before names its file for the whole run, also when
    // the file came back after the table was brought up to date.
    auto mem = g_aliases.find(t->key);
    if (mem != g_aliases.end()) {
      auto a = mem->second.aliasToHost.find(upper);
      if (a != mem->second.aliasToHost.end() && !Absent(dir, a->second, t)) {
        leaf = a->second;
        return 0;
      }
    }
    // A name that is to be created needs no second look: the table is sure of
    // every change this process made.
    if (pass == 1 || purpose == ResolveFor::Create || !t->racy) break;
    // The directory's state was read by this resolution: listed again at
    // once, without a second look at it.
    t = ds ? Relist(dir, *ds, err) : RelistIfRacy(dir, t);
    if (!t) return ENOENT;
  }
  return ENOENT;
}

std::uint8_t DirectoryError(int err) {
  if (err == ENOENT || err == ENOTDIR) return kDosPathNotFound;
  return DosCodeFromErrno(err);
}

}  // namespace

// --- names -----------------------------------------------------------------------------

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

unsigned char FoldChar(unsigned char c) {
  return DefaultFold(c);
}

std::string FoldName(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(FoldChar(static_cast<unsigned char>(c)));
  return r;
}

std::string_view StripFinalDots(std::string_view s) {
  if (s.find_first_not_of('.') == std::string_view::npos) return s;
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

bool IsValidDosName(std::string_view upper) {
  std::size_t dot = upper.find('.');
  std::string_view name = upper.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : upper.substr(dot + 1);
  if (name.empty() || name.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : name)
    if (!IsDosNameChar(static_cast<unsigned char>(c))) return false;
  for (char c : ext)
    if (!IsDosNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

Device DeviceOf(std::string_view leaf) {
  // Only the bare name is a device, with or without a final colon: on Linux
  // CON.TXT or NUL.LOG is an ordinary file that a search lists.
  std::string_view part = leaf;
  if (!part.empty() && part.back() == ':') part.remove_suffix(1);
  // Every device name has three or four characters.
  if (part.size() < 3 || part.size() > 4) return Device::None;
  std::string name = FoldName(part);
  for (std::string_view d : kDeviceNames) {
    if (name != d) continue;
    if (d == "NUL") return Device::Nul;
    if (d == "CON") return Device::Con;
    return Device::NotReady;
  }
  return Device::None;
}

std::string FinalComponentKey(std::string_view dosName) {
  std::size_t cut = dosName.find_last_of("\\/:");
  std::string_view leaf = cut == std::string_view::npos ? dosName : dosName.substr(cut + 1);
  return FoldName(StripFinalDots(leaf));
}

std::string JoinHost(const std::string& dir, std::string_view leaf) {
  if (dir.empty() || dir == ".") return std::string(leaf);
  std::string r = dir;
  if (r.back() != '/') r.push_back('/');
  r.append(leaf);
  return r;
}

// --- tables ------------------------------------------------------------------------------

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

bool NameTableCurrent(const std::string& hostDir) {
  g_checked.valid = false;
  DirStat st;
  int err = 0;
  if (!StatDir(hostDir, st, err)) return false;
  const NameTable* t = CachedTable(st);
  return !t || (!t->dirty && SameTime(t->mtime, st.mtime) && SameTime(t->ctime, st.ctime));
}

std::string DosNameOfEntry(const std::string& hostDir, const std::string& leaf) {
  int err = 0;
  NameTable* t = GetCheckedNameTable(hostDir, err);
  if (t) {
    auto it = t->hostToDos.find(leaf);
    if (it != t->hostToDos.end()) return it->second;
  }
  std::string upper = FoldName(leaf);
  return IsValidDosName(upper) ? upper : std::string();
}

namespace {

void AddTo(NameTable& t, const std::string& hostDir, const std::string& leaf) {
  if (!t.hostToDos.count(leaf)) Insert(t, leaf, NameForNew(t, g_aliases[t.key], leaf));
  // A create that the resolver saw coming is done.
  for (auto it = g_pending.begin(); it != g_pending.end();)
    it = it->key == t.key && it->leaf == leaf && it->dir == hostDir ? g_pending.erase(it) : it + 1;
}

void RemoveFrom(NameTable& t, const std::string& leaf) {
  auto it = t.hostToDos.find(leaf);
  if (it == t.hostToDos.end()) return;
  t.dosToHost.erase(it->second);
  auto same = t.folded.find(FoldName(leaf));
  if (same != t.folded.end()) {
    auto at = std::lower_bound(same->second.begin(), same->second.end(), leaf);
    if (at != same->second.end() && *at == leaf) same->second.erase(at);
    if (same->second.empty()) t.folded.erase(same);
  }
  t.hostToDos.erase(it);
}

// Reads the state of a directory this process has just changed; the table
// (when one is kept) is then stamped with it once the change is applied.
bool AfterChange(const std::string& hostDir, DirStat& st) {
  int err = 0;
  const bool ok = StatDir(hostDir, st, err);
  if (g_checked.valid && g_checked.dir == hostDir) {
    if (ok)
      g_checked.st = st;
    else
      g_checked.valid = false;
  }
  return ok;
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
  NameTable* t = CachedTable(st);
  if (!t) return;
  AddTo(*t, hostDir, leaf);
  Restamp(*t, st);
}

void NoteEntryRemoved(const std::string& hostDir, const std::string& leaf) {
  DirStat st;
  if (!AfterChange(hostDir, st)) return;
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
  NameTable* t = CachedTable(st);
  if (!t) return;
  RemoveFrom(*t, fromLeaf);
  AddTo(*t, toDir, toLeaf);
  Restamp(*t, st);
}

std::string DosPathOf(const std::string& absHostPath) {
  g_checked.valid = false;
  std::string dir = "/";
  std::string out;
  std::size_t i = 0;
  while (i < absHostPath.size()) {
    while (i < absHostPath.size() && absHostPath[i] == '/') ++i;
    std::size_t j = absHostPath.find('/', i);
    if (j == std::string::npos) j = absHostPath.size();
    if (j == i) break;
    std::string comp = absHostPath.substr(i, j - i);
    std::string dos = DosNameOfEntry(dir, comp);
    if (dos.empty()) dos = FoldName(comp);
    if (!out.empty()) out.push_back('\\');
    out += dos;
    dir = JoinHost(dir, comp);
    i = j;
  }
  return out;
}

void ResetKeptNames() {
  g_tables.clear();
  g_found.clear();
  g_pending.clear();
  g_checked.valid = false;
}

unsigned NameTableListings() {
  return g_listings;
}

unsigned DirectoryLookups() {
  return g_lookups;
}

void RememberTunnel(const std::string& hostDir, const std::string& dosKey, const Tunnel& t) {
  DirStat st;
  int err = 0;
  if (dosKey.empty() || !(Checked(hostDir, st) || StatDir(hostDir, st, err))) return;
  g_tunnels[st.key][dosKey] = t;
}

// --- attributes and dates ---------------------------------------------------------

std::uint8_t AttrFromStat(const struct stat& st, std::string_view leaf) {
  std::uint8_t a;
  if (S_ISDIR(st.st_mode))
    a = 0x10;
  else if (S_ISREG(st.st_mode))
    a = 0x20;
  else
    return 0;
  if (!(st.st_mode & S_IWUSR)) a |= 0x01;
  if (!leaf.empty() && leaf.front() == '.' && leaf != "." && leaf != "..") a |= 0x02;
  return a;
}

void PackDosTime(time_t t, std::uint16_t& time, std::uint16_t& date) {
  struct tm tm {};
  if (!::localtime_r(&t, &tm) || tm.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;  // 1 January 1980, the first day DOS can tell
    return;
  }
  if (tm.tm_year > 80 + 127) {
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// --- the resolver --------------------------------------------------------------------

namespace {

// Finds the host directory that the first count components of a DOS name
// lead to, starting at dir ("/" or "" for the working directory), and reads
// its state into ds (known false when even the start cannot be read). spelled
// is the absolute DOS spelling of that directory ("" for a relative name or
// none). A directory found before under the same spelling is taken again when
// its host path still leads to that same directory; with sameCall, a
// directory that the call's previous resolution has just checked is taken as
// it was found then.
std::uint8_t FindDirectory(const std::vector<std::string_view>& parts, std::size_t count,
                           const std::string& spelled, bool sameCall, std::string& dir, DirStat& ds,
                           bool& known) {
  if (!spelled.empty()) {
    auto it = g_found.find(spelled);
    if (it != g_found.end() && sameCall && g_checked.valid && g_checked.dir == it->second.host &&
        g_checked.st.key == it->second.key) {
      dir = it->second.host;
      ds = g_checked.st;
      known = true;
      return kDosOk;
    }
    if (it != g_found.end()) {
      int err = 0;
      if (StatDir(it->second.host, ds, err) && ds.key == it->second.key) {
        dir = it->second.host;
        known = true;
        return kDosOk;
      }
      g_found.erase(it);
    }
  }
  if (count == 0 && sameCall && g_checked.valid && g_checked.dir == (dir.empty() ? "." : dir)) {
    ds = g_checked.st;
    known = true;
    return kDosOk;
  }
  if (count > 0) ++g_lookups;
  int err = 0;
  known = StatDir(dir, ds, err);
  for (std::size_t i = 0; i < count; ++i) {
    std::string leaf;
    err = FindEntry(dir, known ? &ds : nullptr, parts[i], ResolveFor::Lookup, leaf);
    if (err) return DirectoryError(err);
    dir = JoinHost(dir, leaf);
    known = StatDir(dir, ds, err);
    if (!known) return DirectoryError(err);
  }
  if (!spelled.empty()) {
    if (g_found.size() >= kMaxFound) g_found.clear();
    g_found[spelled] = FoundDir{dir, ds.key};
  }
  return kDosOk;
}

// A DOS name taken apart: its components without the drive and separators.
struct NameParts {
  bool absolute = false;
  bool hasLeaf = false;  // the last component names an entry (no final separator)
  std::vector<std::string_view> parts;
};

// 0, or the DOS code of a name that cannot be one.
std::uint8_t SplitName(std::string_view s, NameParts& n) {
  // No name on its way to the host is ever cut; one that cannot be a DOS name is refused.
  if (s.size() > 255) return kDosPathNotFound;
  if (s.size() >= 2 && s[1] == ':') {
    if (s[0] != 'C' && s[0] != 'c') return kDosInvalidDrive;
    s.remove_prefix(2);
  }
  n.absolute = !s.empty() && IsSeparator(s.front());
  const bool endsInSeparator = !s.empty() && IsSeparator(s.back());
  n.parts.reserve(16);  // one allocation for the usual depths of a path
  for (std::size_t i = 0; i < s.size();) {
    while (i < s.size() && IsSeparator(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && !IsSeparator(s[j])) ++j;
    if (j > i) n.parts.push_back(s.substr(i, j - i));
    i = j;
  }
  n.hasLeaf = !n.parts.empty() && !endsInSeparator;
  return kDosOk;
}

// The absolute DOS spelling of the directory of the first count components
// ("" for a relative name or no component).
std::string SpelledDirectory(const NameParts& n, std::size_t count) {
  std::string spelled;
  if (!n.absolute) return spelled;
  for (std::size_t i = 0; i < count; ++i) {
    spelled.push_back('\\');
    spelled.append(n.parts[i]);
  }
  return spelled;
}

// The entry of a final component spelled exactly as the kept table of its
// directory, found before under spelled, lists a host name; false when there
// is none, or when the name has a final '.' or is of dots only.
bool KnownExact(const std::string& spelled, std::string_view leaf, HostName& out) {
  if (spelled.empty() || StripFinalDots(leaf).size() != leaf.size() ||
      leaf.find_first_not_of('.') == leaf.npos)
    return false;
  auto found = g_found.find(spelled);
  if (found == g_found.end()) return false;
  auto table = g_tables.find(found->second.key);
  if (table == g_tables.end() || !table->second.hostToDos.count(std::string(leaf))) return false;
  out.dir = found->second.host;
  out.leaf.assign(leaf);
  out.path = JoinHost(out.dir, leaf);
  out.exists = true;
  out.unchecked = true;
  return true;
}

std::uint8_t Resolve(const char* dosName, ResolveFor purpose, bool sameCall, bool trustExact,
                     HostName& out) {
  out = HostName{};
  if (!sameCall) g_checked.valid = false;
  NameParts n;
  if (std::uint8_t code = SplitName(dosName, n)) return code;
  const bool absolute = n.absolute;
  const bool hasLeaf = n.hasLeaf;
  const std::vector<std::string_view>& parts = n.parts;

  if (hasLeaf) {
    Device d = DeviceOf(parts.back());
    if (d != Device::None) {
      out.device = d;
      out.exists = true;
      if (d == Device::Nul) out.path = "/dev/null";
      return kDosOk;
    }
  }

  std::size_t dirCount = hasLeaf ? parts.size() - 1 : parts.size();
  const std::string spelled = SpelledDirectory(n, dirCount);
  if (trustExact && hasLeaf && KnownExact(spelled, parts.back(), out)) return kDosOk;

  std::string dir = absolute ? "/" : "";
  DirStat ds;
  bool known = false;
  if (std::uint8_t code = FindDirectory(parts, dirCount, spelled, sameCall, dir, ds, known))
    return code;
  out.dir = dir.empty() ? "." : dir;
  if (known) g_checked = CheckedDir{true, out.dir, ds};

  if (!hasLeaf) {
    out.path = out.dir;
    out.exists = true;
    return kDosOk;
  }

  std::string leaf;
  int err = FindEntry(dir, known ? &ds : nullptr, parts.back(), purpose, leaf);
  if (err == 0) {
    out.leaf = leaf;
    out.path = JoinHost(dir, leaf);
    out.exists = true;
    return kDosOk;
  }
  if (err == ENOTDIR) return kDosPathNotFound;
  if (err != ENOENT) return DosCodeFromErrno(err);
  if (purpose == ResolveFor::Lookup) return kDosFileNotFound;

  // A new name: spelled as the program gives it (without a final '.'), or,
  // when a file of that DOS name was just erased or renamed away here, the
  // old file's host name.
  std::string_view wanted = StripFinalDots(parts.back());
  if (wanted.find_first_of("*?") != std::string_view::npos) return kDosPathNotFound;
  if (wanted.find_first_not_of('.') == std::string_view::npos) return kDosPathNotFound;
  if (!known) {
    int derr = 0;
    if (!StatDir(dir, ds, derr)) return DirectoryError(derr);
  }
  DirKey key = ds.key;
  out.leaf.assign(wanted);
  auto tdir = g_tunnels.find(key);
  if (tdir != g_tunnels.end()) {
    auto t = tdir->second.find(FoldName(wanted));
    if (t != tdir->second.end()) {
      // The name just looked for is known to be free; the old host name may
      // be another spelling.
      int terr = 0;
      NameTable* table = known ? TableFor(dir, ds, terr) : nullptr;
      if (t->second.host == wanted || t->second.host == parts.back() ||
          Absent(dir, t->second.host, table)) {
        out.leaf = t->second.host;
        out.tunnelled = true;
        out.tunnelMode = t->second.mode;
        out.tunnelUid = t->second.uid;
        out.tunnelGid = t->second.gid;
      }
    }
  }
  out.path = JoinHost(dir, out.leaf);
  if (g_pending.size() >= 8) g_pending.erase(g_pending.begin());
  g_pending.push_back(PendingCreate{key, out.dir, out.leaf});
  return kDosOk;
}

}  // namespace

std::uint8_t ResolveName(const char* dosName, ResolveFor purpose, HostName& out) {
  return Resolve(dosName, purpose, false, false, out);
}

std::uint8_t ResolveNextName(const char* dosName, ResolveFor purpose, HostName& out) {
  return Resolve(dosName, purpose, true, false, out);
}

std::uint8_t ResolveTrustingExact(const char* dosName, ResolveFor purpose, HostName& out) {
  return Resolve(dosName, purpose, false, true, out);
}

std::uint8_t StatError(int err) {
  if (err == ENOTDIR) return kDosPathNotFound;
  return DosCodeFromErrno(err);
}

std::uint8_t ResolveAndStat(const char* dosName, HostName& out, struct stat& st) {
  std::uint8_t code = ResolveTrustingExact(dosName, ResolveFor::Lookup, out);
  if (code == kDosOk && out.unchecked) {
    if (host::Stat(out.path, st) == 0) return kDosOk;
    code = ResolveName(dosName, ResolveFor::Lookup, out);
  }
  if (code != kDosOk || out.device != Device::None) return code;
  if (int err = host::Stat(out.path, st)) return StatError(err);
  return kDosOk;
}

void NoteDirChanged(const std::string& hostDir) {
  DirStat st;
  int err = 0;
  if (!StatDir(hostDir, st, err)) return;
  NameTable* t = CachedTable(st);
  if (!t) return;
  DirKey key = st.key;
  bool applied = false;
  for (auto it = g_pending.begin(); it != g_pending.end();) {
    struct stat entry;
    if (it->key == key && host::LStat(JoinHost(it->dir, it->leaf), entry) == 0) {
      if (!t->hostToDos.count(it->leaf))
        Insert(*t, it->leaf, NameForNew(*t, g_aliases[key], it->leaf));
      applied = true;
      it = g_pending.erase(it);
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
  g_checked.valid = false;
}

}  // namespace platform
