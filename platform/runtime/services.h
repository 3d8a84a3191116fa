// The services of the platform by name: the DOS services of platform/dos and
// the runtime's allocation. A service's name tells what it does with an erase
// held back (platform/dos/run_files.h), and is what tests count and fail
// calls by (platform/testing/seams.h).
#pragma once

#include <cstdint>

namespace platform {

enum class Service : std::uint8_t {
  Create,
  Open,
  Close,
  Read,
  Write,
  Seek,
  Ioctl,
  GetAttr,
  SetAttr,
  Delete,
  RemoveDir,
  Rename,
  FindFirst,
  FindNext,
  CurrentDir,
  HostNames,
  Alloc,
  kCount
};

}  // namespace platform
