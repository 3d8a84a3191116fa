// The DOS name of a host path, through the platform's service.
#include "filelib/host_names.h"

#include "platform/dos/dos.h"

std::uint8_t DosNameForHostPath(const std::string& hostPath, std::string& dosName) {
  return platform::DosNameOfHostPath(hostPath, dosName);
}
