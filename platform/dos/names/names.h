// Per-directory name tables behind the resolver: which DOS name each host
// entry is listed under (8.3 as it is, or an alias), the alias and tunnel
// memory of the run, and the attribute and date rules shared by the services.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/host_names.h"
#include "store.h"

namespace platform {

namespace names {
class AliasMemory;
}

// --- names --------------------------------------------------------------------
bool IsSeparator(char c);
// The programs' upper-casing of a DOS name: Latin and code page 866 letters
// (ё stays as it is).
unsigned char FoldChar(unsigned char c);
std::string FoldName(std::string_view s);
// What names are compared by: upper-cased, and ё as Ё, so that the two spell
// one letter.
unsigned char MatchChar(unsigned char c);
std::string MatchKey(std::string_view dos);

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
// The key of a host name: MatchKey of its CompareSpelling.
std::string HostKey(std::string_view host);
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
// The device a final component names: a bare device name, maybe with a
// final colon (never one with an extension).
Device DeviceOf(std::string_view leaf);
// The key a DOS name's final component is remembered by (upper case, no final '.').
std::string FinalComponentKey(std::string_view dosName);
// dir joined with leaf; dir "" or "." is the current directory.
std::string JoinHost(const std::string& dir, std::string_view leaf);

// Resolves a second name in the same service call (a rename's new name): a
// directory that the call's previous resolution has just checked is taken as
// it was found then. Otherwise as ResolveName.
std::uint8_t ResolveNextName(const char* dosName, ResolveFor purpose, HostName& out);

// The DOS code of a failed stat on a name the resolver found.
std::uint8_t StatError(int err);

// --- tables -------------------------------------------------------------------
// A directory's identity: device and inode, and its birth time where the file
// system keeps one, so that a directory made later on a reused inode is
// another directory.
struct DirKey {
  dev_t dev = 0;
  ino_t ino = 0;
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

// The table of a host directory, listed once and kept while the directory is
// unchanged. nullptr (err set) when it cannot be listed. The pointer is valid
// until the next call of a table function.
NameTable* GetNameTable(const std::string& hostDir, int& err);
// As GetNameTable, but a directory that the call's resolution has just
// checked is taken as it was found then, without a second look at it.
NameTable* GetCheckedNameTable(const std::string& hostDir, int& err);
// The table of a host directory for a search: as GetCheckedNameTable, but a
// kept table that may have missed a change made in the clock tick of its
// last update (unsure) is listed afresh.
NameTable* GetSearchTable(const std::string& hostDir, int& err);
// Lists the directory again when the table may have missed a change made in
// the clock tick of its listing (racy), or also in that of this process's
// last change (unsure, for searches); returns the (possibly new) table. A
// directory the call's resolution has just checked is listed as found then.
NameTable* RelistIfRacy(const std::string& hostDir, NameTable* t);
NameTable* RelistIfUnsure(const std::string& hostDir, NameTable* t);
// The DOS name of an existing host entry; empty when it cannot be told. For the
// directory of the name resolved last it goes by the table as that resolution
// checked it (the steps of one service call that follow its resolution).
std::string DosNameOfEntry(const std::string& hostDir, const std::string& leaf);
// The mode and owner of a host directory, as the call's resolution found it
// when it looked at it; false when it cannot be read.
bool DirectoryOwner(const std::string& hostDir, mode_t& mode, uid_t& uid);
// The identity of a host directory, as the call's resolution found it when it
// looked at it; false when it cannot be read.
bool DirectoryKey(const std::string& hostDir, FileKey& key);
// Two host directories, however spelled, are one.
bool SameDirectory(const std::string& a, const std::string& b);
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
// The DOS form of an absolute host path: each component by its DOS name,
// joined with '\', without a leading one ("" for '/').
std::string DosPathOf(const std::string& absHostPath);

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

// --- attributes and dates ---------------------------------------------------------
// The DOS attribute byte of an entry: 10h directory, 20h regular file, 01h
// without the owner's write bit, 02h for names starting with '.'. 0 for
// anything else (FIFOs, sockets, devices), which DOS never sees.
std::uint8_t AttrFromStat(const struct stat& st, std::string_view leaf);
// The packed DOS date and time of a host time, in local time (1980-2107).
void PackDosTime(time_t t, std::uint16_t& time, std::uint16_t& date);

}  // namespace platform
