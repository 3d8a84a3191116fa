// The name layer of drive C:, the one header the rest of platform/dos
// includes: how DOS names map onto host paths (drive C: is '/', lookup that
// ignores case in code page 866, 8.3 aliases for host names that do not fit,
// devices, name tunnelling), the per-directory tables that say which DOS name
// each host entry is listed under, and how the services tell the layer of the
// changes they make.
//
// Inside the folder: fold.cpp (upper-casing, spellings in code page 866, the
// 8.3 rules, devices), aliases.cpp (aliases, the run's alias memory and the
// tunnels), tables.cpp (the tables, kept while their directory is unchanged,
// and the changes this process makes to them), resolver.cpp (DOS name to
// host path, component by component), store.h (the compact store of a
// table's names), held_dirs.cpp (the descriptors held on the directories
// the services work in, through which their entries are named) and state.h (the state kept for the
// run, and what the parts offer each other).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/host/result.h"
#include "platform/runtime/file_identity.h"
#include "store.h"

namespace platform {

namespace names {
class AliasMemory;
}

// --- resolving ------------------------------------------------------------------
enum class Device : std::uint8_t { None, Nul, Con, NotReady };

// The identity of the file st describes. FileKey is its older name, which
// the new files and the held erase keep.
using FileKey = FileIdentity;
inline FileIdentity KeyOf(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino};
}

enum class ResolveFor : std::uint8_t {
  Lookup,  // every component must exist
  Create,  // the directory must exist; the last component may be new
};

struct HostName {
  std::string path;              // host path to use
  bool exists = false;           // the last component names an existing host entry
  Device device = Device::None;  // the name is a DOS device
  bool tunnelled = false;        // Create: reuses an erased/renamed-away file's host name
  mode_t tunnelMode = 0;         // ... and its permission bits
  uid_t tunnelUid = 0;
  gid_t tunnelGid = 0;
  std::string dir;         // host directory that holds the last component ("." = current)
  std::string leaf;        // host name of the last component (empty when the name ends in '\')
  bool unchecked = false;  // ResolveTrustingExact: taken without a look at its directory
};

// Resolves a DOS name. Returns 0 or a DOS code (2 missing final component,
// 3 missing or non-directory directory / name too long, 15 invalid drive).
// A component matches an exact host name first (spelled in the host's
// character set, then byte for byte), then the host name whose code page 866
// spelling is equal once both are upper-cased (ё as Ё), then an 8.3 alias; a
// final '.' is ignored. A name to be created is spelled in the host's set.
std::uint8_t ResolveName(const char* dosName, ResolveFor purpose, HostName& out);

// As ResolveName, for a service that looks at, opens or creates over an entry
// that exists: when the name's directory was found before and the table kept
// for it lists the final component spelled exactly so, the entry is taken
// without a look at the directory, and out.unchecked says so. An exact host
// name outranks every other match, so the service's own host call on out.path
// shows whether the entry is still there; when that call fails, the service
// resolves the name with ResolveName and goes on from there.
std::uint8_t ResolveTrustingExact(const char* dosName, ResolveFor purpose, HostName& out);

// The DOS name (final component) under which the host entry hostLeaf (the
// host's bytes) of the existing DOS directory dosDir ("C:\DIR\", or "" for the
// current one) is reached or made: the entry's own DOS name when it exists,
// else the entry dosAsWell names there, when it names one, else one that
// names nothing there yet (dosAsWell first), whose create then makes the
// host name hostLeaf (case, blanks and length kept). 0, the
// directory's DOS code, or 3 for a leaf no file system should get (a control
// character, a separator, nothing but dots).
std::uint8_t NameForNewEntry(const std::string& dosDir, std::string_view hostLeaf,
                             std::string_view dosAsWell, std::string& dosLeaf);
// True when a new host name holds a byte no file system should get in a
// name: a control character (newline, tab, ESC...) or DEL.
bool HasControlCharacter(std::string_view name);

// Resolves a second name in the same service call (a rename's new name): a
// directory that the call's previous resolution has just checked is taken as
// it was found then. Otherwise as ResolveName.
std::uint8_t ResolveNextName(const char* dosName, ResolveFor purpose, HostName& out);

// Resolves a name for a service that looks at an existing entry, and stats
// what it names (links followed): 0 with st set, or the DOS code of the
// failure. A device is resolved with st left as it was.
std::uint8_t ResolveAndStat(const char* dosName, HostName& out, struct stat& st);

// The DOS code of a failed stat on a name the resolver found.
std::uint8_t StatError(int err);

// --- names ----------------------------------------------------------------------
// The programs' upper-casing of a DOS name: Latin and code page 866 letters
// (ё stays as it is).
std::string FoldName(std::string_view s);
// What names are compared by: upper-cased, and ё as Ё, so that the two spell
// one letter.
std::string MatchKey(std::string_view dos);
// The key a host name is compared by: MatchKey of its code page 866
// spelling (its own bytes where code page 866 cannot spell it).
std::string HostKey(std::string_view host);
// The device a final component names: a bare device name, maybe with a
// final colon (never one with an extension).
Device DeviceOf(std::string_view leaf);
// The key a DOS name's final component is remembered by (upper case, no final '.').
std::string FinalComponentKey(std::string_view dosName);
// dir joined with leaf; dir "" or "." is the current directory.
std::string JoinHost(const std::string& dir, std::string_view leaf);
// The DOS form of a host path: each component by its DOS name (".." and "."
// as they are), joined with '\', without a leading one ("" for '/'). A
// relative path gives a name relative to the current directory.
std::string DosPathOf(const std::string& hostPath);

// --- tables -------------------------------------------------------------------
// A directory's identity: device and inode, and its birth time where the file
// system keeps one, so that a directory made later on a reused inode is
// another directory.
struct DirKey {
  FileIdentity file;
  std::int64_t bornSec = 0;
  std::uint32_t bornNsec = 0;
  friend auto operator<=>(const DirKey&, const DirKey&) = default;
};

struct NameTable {
  const names::NameStore& Names() const { return *names; }
  names::NameStore& ChangeNames() {
    if (names.use_count() > 1) names = std::make_shared<names::NameStore>(*names);
    return *names;
  }

  DirKey key;
  bool root = false;
  // The entries' host names, each with whether it is listed under an alias
  // (one of aliases) or under its plain DOS name. Shared with the searches
  // that go over them; a change to a shared one changes a copy.
  std::shared_ptr<names::NameStore> names;
  names::AliasMemory* aliases = nullptr;  // the directory's, for the run
  // validity: the directory's times when the table was last brought up to date
  struct timespec mtime {
  }, ctime{};
  bool racy = false;       // listed in the clock tick of the last change: may miss one
  bool unsure = false;     // brought up to date (listed, or changed here) in that tick
  bool dirty = false;      // changed by this process in a way not applied to the table
  bool searchable = true;  // this process may look names up in the directory
  std::uint64_t lastUse = 0;
};

// The table of a host directory for a search, listed once and kept while the
// directory is unchanged: a directory that the call's resolution has just
// checked is taken as it was found then, and a kept table that may have
// missed a change made in the clock tick of its last update is listed
// afresh. nullptr (err set) when it cannot be listed. The pointer is valid
// until the next call of a table function.
NameTable* GetSearchTable(const std::string& hostDir, int& err);
namespace names {
// The DOS name of entry id of store, a table's names whose aliases mem holds.
std::string DosNameIn(const NameStore& store, const AliasMemory& mem, std::uint32_t id);
}  // namespace names
// The DOS name of an existing host entry; empty when it cannot be told. For the
// directory of the name resolved last it goes by the table as that resolution
// checked it (the steps of one service call that follow its resolution).
std::string DosNameOfEntry(const std::string& hostDir, const std::string& leaf);
// The mode and owner of a host directory, as the call's resolution found it
// when it looked at it; false when it cannot be read.
bool DirectoryOwner(const std::string& hostDir, mode_t& mode, uid_t& uid);
// The identity of a host directory, as the call's resolution found it when it
// looked at it; false when it cannot be read.
bool DirectoryKey(const std::string& hostDir, FileIdentity& key);
// Whether this process may add and remove entries of a host directory
// (write and search permission, by its effective ids): 0 or the errno the
// host gave. Asked of the host once per directory, and again when its owner,
// group or mode is not as the call's resolution found it any more.
int MayChangeEntries(const std::string& hostDir);
// Two host directories, however spelled, are one.
bool SameDirectory(const std::string& a, const std::string& b);
// The identity of a host directory as the host has it now; within a
// service's looks (ServiceLooks), as this service looked at it. False when
// it cannot be read.
bool DirectoryKeyNow(const std::string& hostDir, FileIdentity& key);

// The looks of one DOS service at its directories. While one is open, a
// directory this layer has looked at is taken as found then by the later
// steps of the same service, until this process changes one (the change
// looks again); outside of one, every look asks the host. So a service looks
// at each directory once, and each service looks afresh.
class ServiceLooks {
 public:
  ServiceLooks();
  ~ServiceLooks();
  ServiceLooks(const ServiceLooks&) = delete;
  ServiceLooks& operator=(const ServiceLooks&) = delete;
};

// --- entries through held directories (held_dirs.cpp) -------------------------------
// The calls on an entry name it relative to a descriptor held on its
// directory (O_PATH), so that the host does not walk the whole path at each
// call. A directory is held only as this service looked at it: the
// descriptor names the directory whose device and inode the service's look
// at the path found, else it is opened again; outside a service's looks, or
// for a directory it has not looked at, the entry is named by its path. The
// last few directories are held, and ReleaseHeldDirectories lets them go.
// The entry is leaf in dir, at path; follow: a link at the leaf is followed.
host::Result<struct stat> StatEntry(const std::string& dir, const std::string& leaf,
                                    const std::string& path, bool follow);
host::Result<int> OpenEntry(const std::string& dir, const std::string& leaf,
                            const std::string& path, int flags, mode_t mode = 0);
host::Result<void> UnlinkEntry(const std::string& dir, const std::string& leaf,
                               const std::string& path);
void ReleaseHeldDirectories();
// A held directory never costs the program a handle: when an open failed
// with err for want of descriptors, the held ones are let go (true: the open
// may be made again).
bool HeldDirectoriesLetGo(int err);

// --- changes made by the services ---------------------------------------------------
// True unless a table is kept for the directory that may lack a change made
// since it was last brought up to date. A change this process makes later
// than the call that looked its name up asks first: when false, the change
// is told with NoteDirChanged instead of being applied to the table.
bool NameTableCurrent(const std::string& hostDir);
// This process added or removed one entry, or moved one (a rename): the table
// follows without a listing.
void NoteEntryAdded(const std::string& hostDir, const std::string& leaf);
void NoteEntryRemoved(const std::string& hostDir, const std::string& leaf);
void NoteEntryMoved(const std::string& fromDir, const std::string& fromLeaf,
                    const std::string& toDir, const std::string& toLeaf);
// Tells the name tables that a directory's entries changed (a file was created,
// erased or renamed by this process).
void NoteDirChanged(const std::string& hostDir);

// --- tunnels ------------------------------------------------------------------
struct Tunnel {
  std::string host;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};
// Remembers that the file dosKey in hostDir was erased or renamed away (the
// directory as the last resolution found it when it is that one).
void RememberTunnel(const std::string& hostDir, const std::string& dosKey, const Tunnel& t);

}  // namespace platform
