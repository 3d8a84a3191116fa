// Inside the name layer: the resolver's state for the whole run, in one
// place, and what its parts (folding, aliases and tunnels, directory tables,
// the resolver) share: the directory state a table goes by and the helpers
// each part offers the others. The rest of platform/dos includes names.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "names.h"
#include "store.h"

namespace platform {

// --- folding and spelling (fold.cpp) ----------------------------------------------
bool IsSeparator(char c);
// The programs' upper-casing of one character of a DOS name (FoldName).
unsigned char FoldChar(unsigned char c);
// One character as names are compared (MatchKey).
unsigned char MatchChar(unsigned char c);

// A host name in the DOS world. A name that is text of the host's set is
// converted to code page 866; one that is not (code page 866 bytes on a
// UTF-8 disk) is taken byte for byte, as DOS would have written it.
enum class Spelling : std::uint8_t {
  Converted,  // dos is the name in code page 866
  AsBytes,    // dos is the name's bytes
  Lossy,      // a character code page 866 lacks stands as '_' in dos
};
Spelling DosSpelling(std::string_view host, std::string& dos);
// The code page 866 bytes a host name is compared by: its spelling, or its
// own bytes when a character of it has no code page 866 form (such a name is
// reached through its alias or its host bytes, never through a '_').
std::string CompareSpelling(std::string_view host);
// The DOS name a host name is listed under when it needs no alias: its
// spelling upper-cased when that is a valid 8.3 name, else "".
std::string PlainDosName(std::string_view host);
// The host name a DOS name stands for when it is made or looked up by its
// spelling: converted to the host's set, or its bytes as they are when a
// character of it has none there.
std::string HostSpelling(std::string_view dos);
// "MAKEFILE." names MAKEFILE; a name of dots only is left as it is.
std::string_view StripFinalDots(std::string_view s);
// True for an upper-case NAME or NAME.EXT of 1-8 and 0-3 characters DOS allows.
bool IsValidDosName(std::string_view upper);

// --- tables (tables.cpp) ---------------------------------------------------------
// The table of a host directory, listed once and kept while the directory is
// unchanged. nullptr (err set) when it cannot be listed. The pointer is valid
// until the next call of a table function.
NameTable* GetNameTable(const std::string& hostDir, int& err);
// As GetNameTable, but a directory that the call's resolution has just
// checked is taken as it was found then, without a second look at it.
NameTable* GetCheckedNameTable(const std::string& hostDir, int& err);
// Lists the directory again when the table may have missed a change made in
// the clock tick of its listing (racy), or also in that of this process's
// last change (unsure, for searches); returns the (possibly new) table. A
// directory the call's resolution has just checked is listed as found then.
NameTable* RelistIfRacy(const std::string& hostDir, NameTable* t);
NameTable* RelistIfUnsure(const std::string& hostDir, NameTable* t);

}  // namespace platform

namespace platform::names {

// The aliases handed out in one directory, for good for the run: each host
// name with its alias's number (0 for the hashed form; the alias is made from
// the two), found by either.
class AliasMemory {
 public:
  // The alias handed to host, else "".
  std::string AliasOf(std::string_view host) const;
  bool HasAliasFor(std::string_view host) const { return FindHost(host) != kNoEntry; }
  // The host name alias was handed to, else an empty view; valid until the
  // next Remember.
  std::string_view HostOf(std::string_view alias) const;
  bool Has(std::string_view alias) const { return !HostOf(alias).empty(); }
  // host gets the alias of number n.
  void Remember(std::string_view host, unsigned n);
  // Per alias stem (base.ext) that has given more than one counter: every
  // counter below this one is handed out for good.
  std::unordered_map<std::string, unsigned> firstFree;

 private:
  struct Rec {
    std::uint32_t at;
    std::uint32_t len : 8;
    std::uint32_t n : 24;
  };
  std::string_view Host(std::uint32_t id) const {
    return {bytes_.data() + recs_[id].at, recs_[id].len};
  }
  std::uint32_t FindHost(std::string_view host) const;
  std::vector<char> bytes_;
  std::vector<Rec> recs_;
  IdIndex byHost_;
  IdIndex byAlias_;
};

// Creates this process is about to make: NoteDirChanged applies them in place.
struct PendingCreate {
  DirKey key;
  std::string dir;
  std::string leaf;
};

// What a table needs to know of its directory.
struct DirStat {
  DirKey key;
  struct timespec mtime {
  }, ctime{};
  mode_t mode = 0;  // for the sticky bit
  uid_t uid = 0;
  gid_t gid = 0;
  std::uint64_t size = 0;  // bytes of entries: how big a table of it would be
};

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

// --- the key filter of a big directory ---------------------------------------------
// A directory too big to be listed into a table for the sake of one name
// keeps, from the first pass over it, the hash of every entry's key: a name
// whose key no entry has is known absent, and one that only its own entry
// has is known to have no twin, with no further pass. Kept, as a table is,
// while the directory's times are those it was made or brought up to date at.
struct KeyFilter {
  struct timespec mtime {
  }, ctime{};
  bool sure = false;                  // made outside the clock tick of the directory's last change
  std::vector<std::uint32_t> hashes;  // one for each entry
  // How many entries may have the key (a hash may stand for several keys).
  std::size_t Count(std::string_view key) const;
  void Add(std::string_view key);
};
std::uint32_t KeyHash(std::string_view key);

// A host spelling asked for a new name (NameForNewEntry): the next create of
// the DOS name whose key is dosKey in the directory makes the host name host.
struct AskedSpelling {
  DirKey key;
  std::string dosKey;
  std::string host;
};

// Everything the resolver keeps between calls.
struct ResolverState {
  // For the whole run: the aliases handed out and the tunnels remembered.
  std::map<DirKey, AliasMemory> aliases;
  std::map<DirKey, std::unordered_map<std::string, Tunnel>> tunnels;
  // File systems (by device) seen to give a directory's changes times finer than
  // the tick once its times were read, so that no later change can leave them
  // as they were: a table brought up to date there is sure of it at once.
  std::set<dev_t> fineTimes;
  // Directories seen to tell the cases of a name apart (a lookup of its other
  // case found nothing): their exact names need no second look.
  std::set<DirKey> caseKept;
  // Kept while the directories are unchanged.
  std::map<DirKey, NameTable> tables;
  std::map<DirKey, KeyFilter> filters;
  std::uint64_t useClock = 0;
  std::vector<PendingCreate> pending;
  // The last few spellings asked for; each is used by the create that follows it.
  std::vector<AskedSpelling> spellings;
  CheckedDir checked;
  std::unordered_map<std::string, FoundDir> found;
  // Whether this process may change the entries of a directory, as the host
  // answered for it while it had that owner, group and mode.
  struct Writable {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    int err;
  };
  std::map<FileIdentity, Writable> writable;
  // The looks of the service going on (ServiceLooks): how many scopes are
  // open, each directory looked at with what was found, and whether the
  // service has changed a directory yet.
  int looksOpen = 0;
  std::vector<std::pair<std::string, DirStat>> looks;
  bool changedInService = false;

  // Drops every kept table and key filter, every directory found before, the
  // creates and spellings seen coming and the last check: all but what lasts
  // the run, which stays, so that a name handed out keeps naming its file for
  // the whole run. The state starts afresh and takes back only those, so a
  // member added here is dropped with the rest unless it is named below.
  void DropKept() {
    ResolverState fresh;
    fresh.aliases = std::move(aliases);
    fresh.tunnels = std::move(tunnels);
    fresh.fineTimes = std::move(fineTimes);
    fresh.caseKept = std::move(caseKept);
    fresh.useClock = useClock;
    fresh.looksOpen = looksOpen;
    *this = std::move(fresh);
  }
};
extern ResolverState resolver;

// --- folding (fold.cpp)
// The characters DOS allows in an upper-case name besides letters and digits
// (every byte from 80h up among them).
bool IsDosNameChar(unsigned char c);

// --- aliases (aliases.cpp)
// The hashed forms of a name's alias: numbers below this one.
inline constexpr unsigned kHashedAliases = 16;
// The alias of number n that host gets: below kHashedAliases a hashed form
// (up to three characters of its base, '~' and four hex digits of the hash
// of round n), else its counter form (up to six characters of its base, '~'
// and the counter n - kHashedAliases + 1); up to three of its extension.
std::string AliasFor(std::string_view host, unsigned n);
// True when dos may not be handed to another host name in t.
bool Taken(const NameTable& t, const AliasMemory& mem, std::string_view dos);
// host takes the first hashed form of its alias, for good, when no name of t
// holds it; false otherwise.
bool TakeFirstHash(const NameTable& t, AliasMemory& mem, const std::string& host);
// A new alias for host, for good: the first of its hashed forms that is
// free, else the lowest counter its stem has free.
std::string NewAlias(const NameTable& t, AliasMemory& mem, const std::string& host);
// host joins t under the DOS name it had before in this run (its alias),
// else its plain DOS name when it has one and that is free, else a new
// alias.
void AddNew(NameTable& t, AliasMemory& mem, const std::string& host);
// The entry of t listed under the DOS name whose key is key, else kNoEntry.
std::uint32_t FindDos(const NameTable& t, std::string_view key);

// --- directory tables (tables.cpp)
bool SameTime(const struct timespec& a, const struct timespec& b);
bool StatDir(const std::string& dir, DirStat& ds, int& err);
// The look at dir that the service going on keeps, or nullptr: outside a
// service's looks, or for a directory it has not looked at yet.
const DirStat* ServiceLook(const std::string& dir);
// StatDir that asks the host even within a service's looks, and keeps what
// it found for the rest of them.
bool StatDirAfresh(const std::string& dir, DirStat& ds, int& err);
// The directory the last resolution checked, when it is dir.
bool Checked(const std::string& dir, DirStat& st);
bool ListInto(NameTable& t, const std::string& dir, int& err);
// The table is up to date with the directory as it is now.
void Stamp(NameTable& t, const DirStat& st);
NameTable* Relist(const std::string& dir, const DirStat& st, int& err);
NameTable* CachedTable(const DirStat& st);
// The table kept for the directory whose state st has just been read, while
// the directory's times are those it was brought up to date at; else nullptr.
NameTable* KeptTable(const DirStat& st);
// The table of dir, whose state st has just been read: the kept one, else a
// new listing.
NameTable* TableFor(const std::string& dir, const DirStat& st, int& err);
// A directory this big, and not listed before, is not listed into a table
// for the sake of one name: the name is looked for in one pass over its
// entries, which costs no memory however many there are. A directory that a
// search has listed keeps its table, and is listed again when it changes.
bool TooBigForOneName(const DirStat& st);
// The host entries of dir whose key (HostKey) is key, in one pass: the
// first of them in byte order (first), and whether another one sorts before
// leaf (earlier; leaf may be empty). 0 when one is there, ENOENT when none,
// or the errno of a directory that cannot be read.
// st, when given, is the directory's state as just read: the pass then makes
// its key filter too.
int ScanFolded(const std::string& dir, const std::string& key, const std::string& leaf,
               std::string& first, bool& earlier, const DirStat* st = nullptr);
// The key filter of the directory whose state st has just been read, while
// it is sure and its times are the directory's; else nullptr.
const KeyFilter* FilterFor(const DirStat& st);
// True when t knows every entry of its directory (see tables.cpp).
bool Sure(const NameTable* t);
// True when dir holds no entry named leaf: by its table t when that is sure,
// else by asking the host.
bool Absent(const std::string& dir, const std::string& leaf, const NameTable* t);

}  // namespace platform::names
