// How DOS names map onto host paths: drive C: is '/', case-insensitive lookup
// in code page 866, 8.3 aliases for host names that do not fit, devices, and
// name tunnelling.
// Used by the handle and name services of this layer only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platform {

enum class Device : std::uint8_t { None, Nul, Con, NotReady };

// A file's identity on the host.
struct FileKey {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const FileKey&, const FileKey&) = default;
};
inline FileKey KeyOf(const struct stat& st) {
  return FileKey{st.st_dev, st.st_ino};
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

// Resolves a name for a service that looks at an existing entry, and stats
// what it names (links followed): 0 with st set, or the DOS code of the
// failure. A device is resolved with st left as it was.
std::uint8_t ResolveAndStat(const char* dosName, HostName& out, struct stat& st);

// Tells the name tables that a directory's entries changed (a file was created,
// erased or renamed by this process).
void NoteDirChanged(const std::string& hostDir);

}  // namespace platform
