// What a file keeps when another takes its place, and the mode a new file
// gets: owner, group, permission bits, ACLs and extended attributes, always
// set through a descriptor, never by name.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/host/host_calls.h"
#include "run_values.h"

namespace platform {

// A descriptor to read a file's attributes from: opened for reading where
// that is allowed, else as a bare path descriptor (O_PATH).
struct AttrSource {
  int fd = -1;
  bool pathOnly = false;
};

// The permission bits of the file open as fd (its mode is mode) as the
// owner, its group and others hold them: where an ACL gives the group bits
// of the mode to its mask, the owning group's own entry takes their place.
mode_t HeldPermissions(int fd, mode_t mode);

// Sets mode on the file fd stands for; fd may be a path descriptor. 0 or an errno.
int SetModeThrough(int fd, bool pathOnly, mode_t mode);
// A refusal that is the host's rule, not a failure: what this process may
// not set (another owner, trusted.* for an ordinary user, a security label)
// or what the file system does not keep (FAT, exFAT and NTFS through FUSE
// answer ENOSYS, EOPNOTSUPP or EPERM).
bool NotAllowed(int err);
// Gives the file open as fd the permission bits mode; a file system that
// keeps none is left as it makes the file. 0, or the errno of a real fault
// (EIO, EROFS...).
int GiveMode(int fd, mode_t mode);

// The names of the extended attributes of what path names (links
// followed), each ending in a zero byte; empty when none or unknown.
std::vector<char> XattrNames(const std::string& path);
// The same of the file open as fd; false when the host cannot tell them.
bool XattrNamesOf(int fd, std::vector<char>& names);
// True when names (as XattrNames gives them) hold an access ACL.
bool HasAccessAcl(const std::vector<char>& names);

// Gives the file behind to (opened for reading or writing; its state now)
// the owner, group, extended attributes (names, ACLs among them) and the
// permission bits within modeMask of the file at path from, whose state is
// old. What this process may not set (another owner, for an ordinary user)
// is left as it is. 0, or the errno of an attribute that could not be given.
int CopyAttributes(const std::string& from, const std::vector<char>& names, const struct stat& old,
                   int to, const struct stat& now, mode_t modeMask = 07777);

// The name under which the file open as fd (a path descriptor included) can
// be given to calls that take a name (host_calls.h).
using host::ProcFdName;

}  // namespace platform
