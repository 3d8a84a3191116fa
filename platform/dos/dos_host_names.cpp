// The host's own names, where the command line meets drive C:: the DOS name
// that leads back to an existing host entry, and the host name an entry is
// spelled with, which may be longer than 8.3.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "dos.h"
#include "dos_errors.h"
#include "names/names.h"
#include "platform/host/host_calls.h"
#include "service_entry.h"

namespace platform {

std::uint8_t DosNameOfHostPath(const std::string& hostPath, std::string& dosName) {
  int err = 0;
  if (EnterService(Service::HostNames, err)) return DosCodeFromErrno(err);
  if (hostPath.empty()) return kDosFileNotFound;
  // The entry itself, not what a link at it points to: a link is a name too.
  struct stat st;
  if (const host::Result<struct stat> r = host::LStat(hostPath); !r.Into(st))
    return r.error() == ENOENT ? std::uint8_t{kDosFileNotFound} : StatError(r.error());
  dosName = DosPathOf(hostPath);
  if (hostPath.front() == '/') dosName.insert(0, "C:\\");
  return kDosOk;
}

std::uint8_t DosHostName(const char* dosName, std::string& hostName) {
  int err = 0;
  if (EnterService(Service::HostNames, err)) return DosCodeFromErrno(err);
  HostName host;
  if (std::uint8_t code = ResolveName(dosName, ResolveFor::Lookup, host)) return code;
  if (host.device != Device::None || host.leaf.empty()) return kDosFileNotFound;
  hostName = host.leaf;
  return kDosOk;
}

std::uint8_t DosNameForNew(const std::string& dosDir, std::string_view hostLeaf,
                           std::string_view dosAsWell, std::string& dosName) {
  int err = 0;
  if (EnterService(Service::HostNames, err)) return DosCodeFromErrno(err);
  std::string leaf;
  if (std::uint8_t code = NameForNewEntry(dosDir, hostLeaf, dosAsWell, leaf)) return code;
  dosName = dosDir + leaf;
  return kDosOk;
}

}  // namespace platform
