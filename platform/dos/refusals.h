// What the host will refuse to do to a file open on a DOS handle, told
// before anything is written for it: a file that is immutable or
// append-only, or on a file system mounted read-only, cannot be replaced.
#pragma once

#include <cstdint>

namespace platform {

// 0 when nothing the host keeps says that the file open as handle may not be
// replaced or changed; else the DOS code of the host's refusal: 5 (access
// denied) for an immutable or append-only file, 150 (write protected) for
// one on a read-only mount. What the host cannot tell (a file system without
// inode flags, a device) counts as allowed.
std::uint8_t DosReplaceRefusal(std::uint16_t handle);

}  // namespace platform
