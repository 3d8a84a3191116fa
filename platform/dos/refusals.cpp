// The host's refusals of a replace, asked of the open file: its inode flags
// and its mount's flags. A DOS handle is the host descriptor.
#include "refusals.h"

#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>

#include "dos_errors.h"
#include "platform/host/host_calls.h"

namespace platform {

std::uint8_t DosReplaceRefusal(std::uint16_t handle) {
  const host::Result<struct stat> got = host::FStat(handle);
  if (!got.ok()) return DosCodeFromErrno(got.error());
  const struct stat& st = got.value();
  // Only a regular file is ever replaced; anything else is written through.
  if (!S_ISREG(st.st_mode)) return kDosOk;
  // The codes are those the host's own refusal would give later: rename and
  // unlink fail with EPERM on such a file, and every change with EROFS.
  const host::Result<int> flags = host::InodeFlags(handle);
  if (flags.ok() && (flags.value() & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
    return DosCodeFromErrno(EPERM);
  const host::Result<struct statvfs> vs = host::StatVfs(handle);
  if (vs.ok() && (vs.value().f_flag & ST_RDONLY)) return DosCodeFromErrno(EROFS);
  return kDosOk;
}

}  // namespace platform
