// Directory search (4Eh find first, 4Fh find next) over a directory's name
// table: entries in byte order of their DOS names, matched by the 8.3
// wildcard rule on those names (a mask too long for 8.3 by the shell's rule
// on their host names), filtered by the search attributes.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dos.h"
#include "dos_errors.h"
#include "entry_attrs.h"
#include "names/names.h"
#include "platform/host/host_calls.h"
#include "platform/runtime/interrupts.h"
#include "service_entry.h"

namespace platform {

namespace {

using names::AliasMemory;
using names::NameStore;

// Places of a search that are no entry of its table.
constexpr std::uint32_t kDot = 0xFFFFFFF0u;
constexpr std::uint32_t kDotDot = 0xFFFFFFF1u;
constexpr std::uint32_t kOneName = 0xFFFFFFF2u;

// A search in progress: what matched the mask when it began, and how far the
// finds have come. The directory may change meanwhile; the search goes on
// over what it saw, the table's names as they were then (a change to the
// table changes a copy of them).
struct Search {
  std::string dir;
  std::uint8_t attrs = 0;
  std::shared_ptr<const NameStore> store;
  const AliasMemory* aliases = nullptr;
  // Entries of store (or the places above), in byte order of their DOS names.
  std::vector<std::uint32_t> found;
  std::string oneDos, oneHost;  // kOneName: a plain name's entry
  std::size_t next = 0;
};

// The DOS and host names of a search's place.
void NamesAt(const Search& s, std::uint32_t place, std::string& dos, std::string& host) {
  switch (place) {
    case kDot:
      dos = host = ".";
      return;
    case kDotDot:
      dos = host = "..";
      return;
    case kOneName:
      dos = s.oneDos;
      host = s.oneHost;
      return;
    default:
      dos = names::DosNameIn(*s.store, *s.aliases, place);
      host.assign(s.store->Host(place));
  }
}

constexpr std::size_t kMaxSearches = 8;
std::map<std::uint32_t, Search> g_searches;
std::uint32_t g_lastId = 0;

void SplitParts(std::string_view s, std::string_view& name, std::string_view& ext) {
  std::size_t dot = s.find('.');
  name = s.substr(0, dot);
  ext = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
}

// One part of the 8.3 rule: '?' matches one character or the end of the
// part, '*' the rest of the part, anything else itself.
bool MatchPart(std::string_view pattern, std::string_view part) {
  std::size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p == '*') return true;
    if (p == '?') continue;
    if (i >= part.size() || part[i] != p) return false;
  }
  return i >= part.size();
}

bool AllWildcards(std::string_view s) {
  return s.find_first_not_of("*?") == std::string_view::npos;
}

// The shell's rule on a whole name: '?' matches one character, '*' any run
// of them, anything else itself ('[' included: DOS masks have no sets).
bool MatchGlob(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A mask that 8.3 cannot hold: a name part over 8 characters, an extension
// over 3, a second '.' or a blank. Such a mask is meant for the host's names.
bool LongForm(std::string_view key) {
  std::string_view n, e;
  SplitParts(key, n, e);
  return n.size() > 8 || e.size() > 3 || e.find('.') != std::string_view::npos ||
         key.find(' ') != std::string_view::npos;
}

// A mask's name and extension, compared with a DOS name as names are
// compared (MatchKey: ё and Ё are one letter). A long mask is compared with
// the whole host name instead, as a shell matches it but ignoring case, so
// that "*.html" finds "page.html" and not the 8.3 "INDEX.HTM" that its
// first three letters of extension would (a name starting with '.' only by
// a mask that does too).
struct Pattern {
  std::string name, ext;
  std::string glob;  // the whole mask, for host names; empty for an 8.3 mask
  bool Matches(std::string_view dos) const {
    const std::string key = MatchKey(dos);
    std::string_view n, e;
    SplitParts(key, n, e);
    return MatchPart(name, n) && MatchPart(ext, e);
  }
  bool MatchesHost(std::string_view host) const {
    if (glob.empty() || host.empty() || (host.front() == '.' && glob.front() != '.')) return false;
    return MatchGlob(glob, HostKey(host));
  }
  // "." and ".." are matched by masks that match any name.
  bool MatchesDots() const { return !name.empty() && AllWildcards(name) && AllWildcards(ext); }
};

Pattern MakePattern(std::string_view leaf) {
  std::string key = MatchKey(leaf);
  std::string_view n, e;
  SplitParts(key, n, e);
  return Pattern{std::string(n.substr(0, 8)), std::string(e.substr(0, 3)),
                 LongForm(key) ? key : std::string()};
}

// Hidden entries only with 02h, directories only with 10h; normal files
// (read-only or not) always.
bool Qualifies(std::uint8_t attr, std::uint8_t asked) {
  if ((attr & 0x02) && !(asked & 0x02)) return false;
  if ((attr & 0x10) && !(asked & 0x10)) return false;
  return true;
}

// Fills fd from the entry when it may be listed; false otherwise.
bool Describe(const std::string& dir, const std::string& dos, const std::string& host,
              std::uint8_t asked, FindData& fd) {
  struct stat st;
  if (!host::Stat(JoinHost(dir, host)).Into(st)) return false;  // gone, or a broken link
  std::uint8_t attr = AttrFromStat(st, host);
  if (attr == 0 || !Qualifies(attr, asked)) return false;
  fd.attr = attr;
  PackDosTime(st.st_mtime, fd.time, fd.date);
  fd.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  std::memset(fd.name, 0, sizeof fd.name);
  std::memcpy(fd.name, dos.data(), std::min(dos.size(), sizeof fd.name - 1));
  return true;
}

// The entries of t whose DOS names match p (and "." and ".." when asked),
// in byte order of their DOS names.
std::vector<std::uint32_t> Matching(const NameTable& t, const Pattern& p, bool dots) {
  constexpr std::size_t kLongest = 12;  // NAME.EXT
  struct Keyed {
    std::array<char, kLongest> dos;
    std::uint8_t len;
    std::uint32_t place;
    std::string_view Dos() const { return {dos.data(), len}; }
  };
  std::vector<Keyed> keyed;
  auto add = [&](std::string_view dos, std::uint32_t place) {
    Keyed k{{}, static_cast<std::uint8_t>(std::min(dos.size(), kLongest)), place};
    std::memcpy(k.dos.data(), dos.data(), k.len);
    keyed.push_back(k);
  };
  const NameStore& store = t.Names();
  for (std::uint32_t id = 0; id < store.End(); ++id) {
    if (!store.Live(id)) continue;
    const std::string dos = names::DosNameIn(store, *t.aliases, id);
    if (p.glob.empty() ? p.Matches(dos) : p.MatchesHost(store.Host(id))) add(dos, id);
  }
  if (dots) {
    add(".", kDot);
    add("..", kDotDot);
  }
  std::sort(keyed.begin(), keyed.end(),
            [](const Keyed& a, const Keyed& b) { return a.Dos() < b.Dos(); });
  std::vector<std::uint32_t> found;
  found.reserve(keyed.size());
  for (const Keyed& k : keyed) found.push_back(k.place);
  return found;
}

std::uint8_t Continue(std::uint32_t id, FindData& fd) {
  auto it = g_searches.find(id);
  if (it == g_searches.end()) return kDosNoMoreFiles;
  Search& s = it->second;
  // The find data area carries the position, so a copy saved earlier goes on
  // from where it was saved.
  if (fd.searchId == id && fd.next <= s.found.size()) s.next = fd.next;
  std::string dos, host;
  while (s.next < s.found.size()) {
    NamesAt(s, s.found[s.next++], dos, host);
    if (Describe(s.dir, dos, host, s.attrs, fd)) {
      fd.searchId = id;
      fd.next = static_cast<std::uint32_t>(s.next);
      return kDosOk;
    }
  }
  g_searches.erase(it);
  return kDosNoMoreFiles;
}

}  // namespace

std::uint8_t DosFindFirst(const char* mask, std::uint8_t attrs, FindData& fd) {
  int err = 0;
  if (EnterService(Service::FindFirst, err)) return DosCodeFromErrno(err);

  std::string_view m(mask);
  if (m.size() > 255) return kDosPathNotFound;
  std::size_t cut = m.find_last_of("\\/");
  if (cut == std::string_view::npos && m.size() >= 2 && m[1] == ':') cut = 1;
  std::string dirPart(cut == std::string_view::npos ? std::string_view{} : m.substr(0, cut + 1));
  std::string_view leaf = cut == std::string_view::npos ? m : m.substr(cut + 1);

  HostName dir;
  std::uint8_t code = ResolveName(dirPart.c_str(), ResolveFor::Lookup, dir);
  if (code == kDosFileNotFound) code = kDosPathNotFound;
  if (code) return code;
  // Devices are no directory entries.
  if (!leaf.empty() && DeviceOf(leaf) != Device::None) return kDosFileNotFound;

  Search s;
  s.dir = dir.path;
  s.attrs = attrs;
  bool wild = leaf.find_first_of("*?") != std::string_view::npos;
  if (!wild) {
    // A plain name: the one entry it resolves to, under its DOS name.
    HostName host;
    if (leaf.empty() || ResolveNextName(mask, ResolveFor::Lookup, host) != kDosOk ||
        host.leaf.empty())
      return kDosFileNotFound;
    std::string dos = DosNameOfEntry(host.dir, host.leaf);
    if (dos.empty()) return kDosFileNotFound;
    s.dir = host.dir;
    s.oneDos = std::move(dos);
    s.oneHost = host.leaf;
    s.found.push_back(kOneName);
  } else {
    Pattern p = MakePattern(leaf);
    int lerr = 0;
    // A table kept from before may have missed a change made in the tick of
    // its last update; a search lists such a directory afresh.
    NameTable* t = GetSearchTable(dir.path, lerr);
    if (!t) {
      if (lerr == ENOENT || lerr == ENOTDIR) return kDosPathNotFound;
      return DosCodeFromErrno(lerr);
    }
    s.store = t->names;
    s.aliases = t->aliases;
    s.found = Matching(*t, p, !t->root && (attrs & 0x10) && p.MatchesDots());
  }

  if (g_searches.size() >= kMaxSearches) g_searches.erase(g_searches.begin());
  std::uint32_t id = ++g_lastId;
  if (id == 0) id = ++g_lastId;
  g_searches[id] = std::move(s);
  fd.searchId = id;
  fd.next = 0;
  code = Continue(id, fd);
  if (code == kDosNoMoreFiles && !wild) return kDosFileNotFound;
  return code;
}

std::uint8_t DosFindNext(FindData& fd) {
  int err = 0;
  if (EnterService(Service::FindNext, err)) return DosCodeFromErrno(err);
  return Continue(fd.searchId, fd);
}

}  // namespace platform
