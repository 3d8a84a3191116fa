// The DOS name resolver: a DOS name to the host path it names, over the
// per-directory name tables (tables.cpp).
//
// Drive C: is the host's '/'; a relative name starts at the working directory.
// Each component is matched against the host directory: the exact host name
// first (the component in the host's character set, then its bytes as they
// are), then the host name of the same key, its code page 866 spelling
// upper-cased with ё as Ё (the first in byte order when several are), then an
// 8.3 alias.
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
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_errors.h"
#include "platform/dos/service_entry.h"
#include "platform/host/host_calls.h"
#include "state.h"

namespace platform {

namespace {

using namespace names;

constexpr std::size_t kMaxFound = 256;

// The host names a DOS component may spell exactly, in the order they are
// tried: the component in the host's set, then its bytes as they are (a name
// given in host bytes, or one of old code page 866 bytes), each also without
// its final dots.
struct ExactNames {
  std::string names[4];
  std::size_t count = 0;
  void Add(std::string name) {
    for (std::size_t i = 0; i < count; ++i)
      if (names[i] == name) return;
    names[count++] = std::move(name);
  }
  ExactNames(std::string_view comp, std::string_view stripped) {
    Add(HostSpelling(comp));
    Add(std::string(comp));
    Add(HostSpelling(stripped));
    Add(std::string(stripped));
  }
};

// Whether name, found in dir, is found under its other case too: the
// directory may ignore case, and the name found may then not be the entry's
// own spelling (through FUSE the two spellings do not even share an inode
// number). Where two entries differ only in case, the listing tells them
// apart as well. A name without Latin letters has no other case. A directory
// seen to tell the cases apart is not asked again (ds, its state as just
// read, names it).
bool OtherCaseFindsIt(const std::string& dir, const DirStat* ds, const std::string& name) {
  if (ds && resolver.caseKept.count(ds->key)) return false;
  std::string other = name;
  bool letters = false;
  for (char& c : other) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
      letters = true;
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
      letters = true;
    }
  }
  if (!letters) return false;
  struct stat ost;
  if (StatEntry(dir, other, JoinHost(dir, other), false).Into(ost)) return true;
  if (ds) {
    if (resolver.caseKept.size() >= 4096) resolver.caseKept.clear();
    resolver.caseKept.insert(ds->key);
  }
  return false;
}

// Finds the host entry a DOS component names in dir; ds is the directory's
// state as just read (nullptr when it could not be read). 0 and leaf set when
// found, ENOENT when not, another errno when the directory cannot be searched.
int FindEntry(const std::string& dir, const DirStat* ds, std::string_view comp, ResolveFor purpose,
              std::string& leaf) {
  std::string_view stripped = StripFinalDots(comp);
  const ExactNames exact(comp, stripped);
  // "." and ".." are no entries of a table; they are found by the host.
  const bool dotsOnly = stripped.find_first_not_of('.') == std::string_view::npos;
  // A table at hand answers for exact names; no directory is listed for one.
  NameTable* t = ds && !dotsOnly ? KeptTable(*ds) : nullptr;
  if (t && t->searchable) {
    for (std::size_t i = 0; i < exact.count; ++i) {
      if (t->Names().Find(exact.names[i]) != kNoEntry) {
        leaf = exact.names[i];
        return 0;
      }
    }
  }
  const std::string key = MatchKey(stripped);
  // A table that is up to date with the directory's times and knows an entry
  // of the name's key (its real spelling) answers with that one: the host is
  // not asked for a spelling no entry was seen with.
  if (t && t->searchable && t->Names().FirstFolded(key) != kNoEntry) {
    leaf.assign(t->Names().Host(t->Names().FirstFolded(key)));
    return 0;
  }
  if (!Sure(t)) {
    // The host is asked for the exact names: the table may lack an entry made
    // in the tick of its last update, or there is no table to go by.
    for (std::size_t i = 0; i < exact.count; ++i) {
      const int e = StatEntry(dir, exact.names[i], JoinHost(dir, exact.names[i]), false).error();
      if (e == 0 && !OtherCaseFindsIt(dir, ds, exact.names[i])) {
        leaf = exact.names[i];
        return 0;
      }
      // A directory that ignores case answers for any spelling: only its
      // listing tells the entry's own, and only that one may reach the host.
      if (e == 0) break;
      if (e != ENOENT) return e;
      if (dotsOnly) return ENOENT;
    }
  }
  if (!t && ds && TooBigForOneName(*ds) && !CachedTable(*ds) &&
      key.find('~') == std::string::npos) {
    // No alias holds a name without '~', and the first of the host names
    // of that key is the one a table would give. After the first pass over
    // the directory its key filter knows a key that no entry has.
    if (const KeyFilter* f = FilterFor(*ds); f && f->Count(key) == 0) return ENOENT;
    bool earlier = false;
    int e = ScanFolded(dir, key, std::string(), leaf, earlier, ds);
    return e == EACCES ? ENOENT : e;  // an unreadable directory: only exact names are found
  }
  int err = 0;
  if (!t) t = ds ? TableFor(dir, *ds, err) : GetNameTable(dir, err);
  // An unreadable directory: only exact names are found. A directory that
  // cannot be listed for want of descriptors or memory is that failure.
  if (!t) return err == EMFILE || err == ENFILE || err == ENOMEM ? err : ENOENT;
  for (int pass = 0; pass < 2; ++pass) {
    std::uint32_t id = t->Names().FirstFolded(key);
    if (id == kNoEntry) id = FindDos(*t, key);
    if (id != kNoEntry) {
      leaf.assign(t->Names().Host(id));
      return 0;
    }
    // An alias handed out before names its file for the whole run, also when
    // the file came back after the table was brought up to date.
    const std::string_view aliasHost = t->aliases->HostOf(key);
    if (!aliasHost.empty()) {
      std::string host(aliasHost);
      if (!Absent(dir, host, t)) {
        leaf = std::move(host);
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
    auto it = resolver.found.find(spelled);
    if (it != resolver.found.end() && sameCall && resolver.checked.valid &&
        resolver.checked.dir == it->second.host && resolver.checked.st.key == it->second.key) {
      dir = it->second.host;
      ds = resolver.checked.st;
      known = true;
      return kDosOk;
    }
    if (it != resolver.found.end()) {
      int err = 0;
      if (StatDir(it->second.host, ds, err) && ds.key == it->second.key) {
        dir = it->second.host;
        known = true;
        return kDosOk;
      }
      resolver.found.erase(it);
    }
  }
  if (count == 0 && sameCall && resolver.checked.valid &&
      resolver.checked.dir == (dir.empty() ? "." : dir)) {
    ds = resolver.checked.st;
    known = true;
    return kDosOk;
  }
  if (count > 0) DirectoryLookedUp();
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
    if (resolver.found.size() >= kMaxFound) resolver.found.clear();
    resolver.found[spelled] = FoundDir{dir, ds.key};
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
  auto found = resolver.found.find(spelled);
  if (found == resolver.found.end()) return false;
  auto table = resolver.tables.find(found->second.key);
  if (table == resolver.tables.end()) return false;
  const std::string host = HostSpelling(leaf);
  if (table->second.Names().Find(host) == kNoEntry) return false;
  out.dir = found->second.host;
  out.leaf = host;
  out.path = JoinHost(out.dir, host);
  out.exists = true;
  out.unchecked = true;
  return true;
}

std::uint8_t Resolve(const char* dosName, ResolveFor purpose, bool sameCall, bool trustExact,
                     HostName& out) {
  out = HostName{};
  if (!sameCall) resolver.checked.valid = false;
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
  if (known) resolver.checked = CheckedDir{true, out.dir, ds};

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

  // A new name: spelled as the program gives it (without a final '.'), in
  // the host's character set, or, when a file of that DOS name was just
  // erased or renamed away here, the old file's host name.
  std::string_view wanted = StripFinalDots(parts.back());
  if (wanted.find_first_of("*?") != std::string_view::npos) return kDosPathNotFound;
  if (wanted.find_first_not_of('.') == std::string_view::npos) return kDosPathNotFound;
  if (!known) {
    int derr = 0;
    if (!StatDir(dir, ds, derr)) return DirectoryError(derr);
  }
  DirKey key = ds.key;
  out.leaf = HostSpelling(wanted);
  auto tdir = resolver.tunnels.find(key);
  if (tdir != resolver.tunnels.end()) {
    auto t = tdir->second.find(FoldName(wanted));
    if (t != tdir->second.end()) {
      // The name just looked for is known to be free; the old host name may
      // be another spelling.
      int terr = 0;
      NameTable* table = known ? TableFor(dir, ds, terr) : nullptr;
      if (t->second.host == out.leaf || t->second.host == HostSpelling(parts.back()) ||
          Absent(dir, t->second.host, table)) {
        out.leaf = t->second.host;
        out.tunnelled = true;
        out.tunnelMode = t->second.mode;
        out.tunnelUid = t->second.uid;
        out.tunnelGid = t->second.gid;
      }
    }
  }
  if (!out.tunnelled) {
    // A spelling asked for this very name, while its host name is free.
    const std::string wantedKey = FoldName(wanted);
    for (const AskedSpelling& a : resolver.spellings)
      if (a.key == key && a.dosKey == wantedKey) {
        int terr = 0;
        NameTable* table = known ? TableFor(dir, ds, terr) : nullptr;
        if (a.host == out.leaf || Absent(dir, a.host, table)) out.leaf = a.host;
        break;
      }
  }
  if (HasControlCharacter(out.leaf)) return kDosPathNotFound;
  out.path = JoinHost(dir, out.leaf);
  if (resolver.pending.size() >= 8) resolver.pending.erase(resolver.pending.begin());
  resolver.pending.push_back(PendingCreate{key, out.dir, out.leaf});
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
    if (host::Stat(out.path).Into(st)) return kDosOk;
    code = ResolveName(dosName, ResolveFor::Lookup, out);
  }
  if (code != kDosOk || out.device != Device::None) return code;
  if (const host::Result<struct stat> r = StatEntry(out.dir, out.leaf, out.path, true); !r.Into(st))
    return StatError(r.error());
  return kDosOk;
}

bool HasControlCharacter(std::string_view name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::uint8_t NameForNewEntry(const std::string& dosDir, std::string_view hostLeaf,
                             std::string_view dosAsWell, std::string& dosLeaf) {
  HostName dir;
  std::uint8_t code = ResolveName(dosDir.c_str(), ResolveFor::Lookup, dir);
  if (code == kDosFileNotFound) code = kDosPathNotFound;
  if (code) return code;
  if (dir.device != Device::None) return kDosPathNotFound;
  const std::string host(hostLeaf);
  if (host.empty() || host.size() > 255 || HasControlCharacter(host) ||
      host.find('/') != std::string::npos || host.find_first_not_of('.') == std::string::npos)
    return kDosPathNotFound;
  struct stat st;
  if (host::LStat(JoinHost(dir.path, host)).Into(st)) {
    dosLeaf = DosNameOfEntry(dir.path, host);
    if (!dosLeaf.empty()) return kDosOk;
  }
  std::string chosen;
  if (!dosAsWell.empty()) {
    HostName there;
    code = ResolveName((dosDir + std::string(dosAsWell)).c_str(), ResolveFor::Lookup, there);
    if (code == kDosOk && there.device == Device::None) {
      dosLeaf = dosAsWell;
      return kDosOk;
    }
    if (code == kDosFileNotFound) chosen = dosAsWell;
  }
  // Else the first of its plain DOS name, its hashed alias and its counter
  // aliases that names nothing in the directory.
  const std::string plain = PlainDosName(host);
  for (unsigned n = plain.empty() ? 1 : 0; n < 1000 && chosen.empty(); ++n) {
    const std::string candidate = n == 0 ? plain : AliasFor(host, n - 1);
    HostName there;
    code = ResolveName((dosDir + candidate).c_str(), ResolveFor::Lookup, there);
    if (code == kDosFileNotFound)
      chosen = candidate;
    else if (code != kDosOk)
      return code;
  }
  if (chosen.empty()) return kDosPathNotFound;
  dosLeaf = chosen;
  if (HostSpelling(chosen) == host) return kDosOk;
  DirStat ds;
  int err = 0;
  if (!StatDir(dir.path, ds, err)) return DirectoryError(err);
  if (resolver.spellings.size() >= 16) resolver.spellings.erase(resolver.spellings.begin());
  resolver.spellings.push_back(AskedSpelling{ds.key, FoldName(chosen), host});
  return kDosOk;
}

std::string DosPathOf(const std::string& hostPath) {
  resolver.checked.valid = false;
  std::string dir = !hostPath.empty() && hostPath.front() == '/' ? "/" : ".";
  std::string out;
  std::size_t i = 0;
  while (i < hostPath.size()) {
    while (i < hostPath.size() && hostPath[i] == '/') ++i;
    std::size_t j = hostPath.find('/', i);
    if (j == std::string::npos) j = hostPath.size();
    if (j == i) break;
    std::string comp = hostPath.substr(i, j - i);
    std::string dos = comp == "." || comp == ".." ? comp : DosNameOfEntry(dir, comp);
    if (dos.empty()) dos = FoldName(CompareSpelling(comp));
    if (!out.empty()) out.push_back('\\');
    out += dos;
    dir = JoinHost(dir, comp);
    i = j;
  }
  return out;
}

}  // namespace platform
