// Host file identity through the name resolver and stat.
#include "identity.h"

#include <sys/stat.h>

#include <string>

#include "erase_hold.h"
#include "names/names.h"
#include "new_files.h"
#include "platform/host/host_calls.h"

namespace platform {

namespace {
std::string ParentOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}
}  // namespace

std::optional<FileIdentity> IdentifyFile(const char* dosName) {
  CarryOutHeldErase();  // the host then shows what DOS does
  // A result just put at the name: the file the service put there.
  if (const FileIdentity* placed = PlacedAt(dosName)) return *placed;
  const ServiceLooks looks;
  if (const NewFile* f = FindNewFile(dosName)) return f->key;
  HostName host;
  struct stat st;
  if (ResolveAndStat(dosName, host, st) != 0 || host.device != Device::None) return std::nullopt;
  return KeyOf(st);
}

bool SameFile(const char* dosA, const char* dosB) {
  const std::optional<FileIdentity> a = IdentifyFile(dosA), b = IdentifyFile(dosB);
  if (a || b) return a == b;
  // Neither exists yet: the same final name in the same host directory.
  HostName ha, hb;
  if (ResolveName(dosA, ResolveFor::Create, ha) != 0 ||
      ResolveName(dosB, ResolveFor::Create, hb) != 0)
    return false;
  if (ha.device != Device::None || hb.device != Device::None) return false;
  struct stat da, db;
  if (!host::Stat(ParentOf(ha.path)).Into(da) || !host::Stat(ParentOf(hb.path)).Into(db))
    return false;
  std::string na = ha.path.substr(ha.path.find_last_of('/') + 1);
  std::string nb = hb.path.substr(hb.path.find_last_of('/') + 1);
  auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return s;
  };
  return da.st_dev == db.st_dev && da.st_ino == db.st_ino && fold(na) == fold(nb);
}

}  // namespace platform
