// Attributes copied from one file to another through descriptors.
#include "file_attrs.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host_calls.h"

namespace platform {

namespace {

bool XattrValue(const std::string& path, const char* name, std::vector<char>& value) {
  int err = 0;
  for (int tries = 0; tries < 4; ++tries) {
    ssize_t n = host::GetXattr(path, name, nullptr, 0, err);
    if (n < 0) return false;
    value.resize(static_cast<std::size_t>(n));
    n = host::GetXattr(path, name, value.data(), value.size(), err);
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (err != ERANGE) return false;  // ERANGE: the value grew meanwhile
  }
  return false;
}

}  // namespace

std::vector<char> XattrNames(const std::string& path) {
  std::vector<char> list;
  int err = 0;
  for (int tries = 0; tries < 4; ++tries) {
    ssize_t n = host::ListXattr(path, nullptr, 0, err);
    if (n <= 0) return {};
    list.resize(static_cast<std::size_t>(n));
    n = host::ListXattr(path, list.data(), list.size(), err);
    if (n >= 0) {
      list.resize(static_cast<std::size_t>(n));
      return list;
    }
    if (err != ERANGE) return {};  // ERANGE: the list grew meanwhile
  }
  return {};
}

bool XattrNamesOf(int fd, std::vector<char>& list) {
  list.clear();
  for (int tries = 0; tries < 4; ++tries) {
    ssize_t n = ::flistxattr(fd, nullptr, 0);
    if (n < 0) return false;
    if (n == 0) return true;
    list.resize(static_cast<std::size_t>(n));
    n = ::flistxattr(fd, list.data(), list.size());
    if (n >= 0) {
      list.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: the list grew meanwhile
  }
  return false;
}

bool HasAccessAcl(const std::vector<char>& names) {
  constexpr std::string_view kAcl = "system.posix_acl_access";
  for (std::size_t i = 0; i < names.size();) {
    const std::string_view name(names.data() + i);
    if (name == kAcl) return true;
    i += name.size() + 1;
  }
  return false;
}

mode_t HeldPermissions(int fd, mode_t mode) {
  // The access ACL as the kernel stores it: a 4-byte version, then entries
  // of a 2-byte tag, a 2-byte permission set and a 4-byte id.
  unsigned char acl[512];
  ssize_t n = ::fgetxattr(fd, "system.posix_acl_access", acl, sizeof acl);
  constexpr unsigned kGroupObj = 0x04;
  for (ssize_t at = 4; n > 4 && at + 8 <= n; at += 8) {
    const unsigned tag = acl[at] | (acl[at + 1] << 8);
    const unsigned perm = acl[at + 2] | (acl[at + 3] << 8);
    if (tag == kGroupObj) return (mode & ~static_cast<mode_t>(070)) | ((perm & 07) << 3);
  }
  return mode;
}

int SetModeThrough(int fd, bool pathOnly, mode_t mode) {
  int r = pathOnly ? ::chmod(ProcFdName(fd).c_str(), mode) : ::fchmod(fd, mode);
  return r == 0 ? 0 : errno;
}

bool NotAllowed(int err) {
  return err == EPERM || err == EACCES || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS;
}

int GiveMode(int fd, mode_t mode) {
  if (::fchmod(fd, mode) == 0) return 0;
  return NotAllowed(errno) ? 0 : errno;
}

int CopyAttributes(const std::string& from, const std::vector<char>& names, const struct stat& old,
                   int to, const struct stat& now, mode_t modeMask) {
  int failed = 0;
  auto note = [&](int r) {
    if (r != 0 && failed == 0 && !NotAllowed(errno)) failed = errno;
  };
  bool touched = false;  // something above may have changed the mode
  // The owner first: a change of owner clears the set-id bits, which the
  // mode below puts back.
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    touched = true;
    const int r = ::fchown(to, old.st_uid, old.st_gid);
    if (r != 0 && NotAllowed(errno) && now.st_gid != old.st_gid) {
      // An ordinary user cannot give a file away, but may still give it a
      // group the user belongs to.
      note(::fchown(to, static_cast<uid_t>(-1), old.st_gid));
    } else {
      note(r);
    }
  }
  {
    std::vector<char> value;
    for (std::size_t i = 0; i < names.size();) {
      const char* name = names.data() + i;
      std::size_t len = std::char_traits<char>::length(name);
      i += len + 1;
      if (len == 0) continue;
      // Attributes this process may not set (security labels, trusted.*
      // for an ordinary user) are left to the file system's defaults.
      if (!XattrValue(from, name, value)) continue;
      const int r = ::fsetxattr(to, name, value.data(), value.size(), 0);
      note(r);
      if (r == 0) touched = true;
    }
  }
  // Last, the permission bits: an ACL set above keeps its entries, and its
  // mask becomes the group bits again as they were.
  const mode_t mode = old.st_mode & modeMask;
  if (touched || (now.st_mode & 07777) != mode) {
    const int err = GiveMode(to, mode);
    if (err != 0 && failed == 0) failed = err;
  }
  return failed;
}

}  // namespace platform
