// The host's refusals of a replace, asked of the open file: its inode flags
// and its mount's flags. A DOS handle is the host descriptor; what the open
// told of it (a regular file, its device) is in the run's record of handles.
#include "refusals.h"

#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdint>
#include <set>

#include "dos_errors.h"
#include "platform/host/host_calls.h"
#include "run_files.h"

namespace platform {

namespace {

// The devices the run has found mounted for writing, each asked once: a
// mount made read-only later in the run is met by the rename, which fails and
// leaves the file as it was. A read-only answer is not kept, so that a mount
// made writable again is never refused.
std::set<std::uint64_t> writableMounts;

bool MountReadOnly(std::uint16_t handle, std::uint64_t dev) {
  if (writableMounts.count(dev) != 0) return false;
  const host::Result<struct statvfs> vs = host::StatVfs(handle);
  if (!vs.ok()) return false;  // not told: counts as allowed, and asked again
  if (vs.value().f_flag & ST_RDONLY) return true;
  writableMounts.insert(dev);
  return false;
}

}  // namespace

std::uint8_t DosReplaceRefusal(std::uint16_t handle) {
  std::uint64_t dev = 0;
  if (handle < runFiles.handles.size() && runFiles.handles[handle].regular) {
    dev = runFiles.handles[handle].file.dev;
  } else {
    // A handle the layer does not know as a regular file: the host tells.
    const host::Result<struct stat> got = host::FStat(handle);
    if (!got.ok()) return DosCodeFromErrno(got.error());
    // Only a regular file is ever replaced; anything else is written through.
    if (!S_ISREG(got.value().st_mode)) return kDosOk;
    dev = got.value().st_dev;
  }
  // The codes are those the host's own refusal would give later: rename and
  // unlink fail with EPERM on such a file, and every change with EROFS.
  const host::Result<int> flags = host::InodeFlags(handle);
  if (flags.ok() && (flags.value() & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
    return DosCodeFromErrno(EPERM);
  if (MountReadOnly(handle, dev)) return DosCodeFromErrno(EROFS);
  return kDosOk;
}

}  // namespace platform
