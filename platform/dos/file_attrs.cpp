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

#include "platform/host/host_calls.h"

namespace platform {

namespace {

bool XattrValue(const std::string& path, const char* name, std::vector<char>& value) {
  for (int tries = 0; tries < 4; ++tries) {
    const host::Result<std::size_t> size = host::GetXattr(path, name, nullptr, 0);
    if (!size.ok()) return false;
    value.resize(size.value());
    const host::Result<std::size_t> n = host::GetXattr(path, name, value.data(), value.size());
    if (n.ok()) {
      value.resize(n.value());
      return true;
    }
    if (n.error() != ERANGE) return false;  // ERANGE: the value grew meanwhile
  }
  return false;
}

}  // namespace

std::vector<char> XattrNames(const std::string& path) {
  std::vector<char> list;
  for (int tries = 0; tries < 4; ++tries) {
    const host::Result<std::size_t> size = host::ListXattr(path, nullptr, 0);
    if (!size.ok() || size.value() == 0) return {};
    list.resize(size.value());
    const host::Result<std::size_t> n = host::ListXattr(path, list.data(), list.size());
    if (n.ok()) {
      list.resize(n.value());
      return list;
    }
    if (n.error() != ERANGE) return {};  // ERANGE: the list grew meanwhile
  }
  return {};
}

bool XattrNamesOf(int fd, std::vector<char>& list) {
  list.clear();
  for (int tries = 0; tries < 4; ++tries) {
    host::Result<std::size_t> n = host::FListXattr(fd, nullptr, 0);
    if (!n.ok()) return false;
    if (n.value() == 0) return true;
    list.resize(n.value());
    n = host::FListXattr(fd, list.data(), list.size());
    if (n.ok()) {
      list.resize(n.value());
      return true;
    }
    if (n.error() != ERANGE) return false;  // ERANGE: the list grew meanwhile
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
  const host::Result<std::size_t> got =
      host::FGetXattr(fd, "system.posix_acl_access", acl, sizeof acl);
  const ssize_t n = got.ok() ? static_cast<ssize_t>(got.value()) : -1;
  constexpr unsigned kGroupObj = 0x04;
  for (ssize_t at = 4; n > 4 && at + 8 <= n; at += 8) {
    const unsigned tag = acl[at] | (acl[at + 1] << 8);
    const unsigned perm = acl[at + 2] | (acl[at + 3] << 8);
    if (tag == kGroupObj) return (mode & ~static_cast<mode_t>(070)) | ((perm & 07) << 3);
  }
  return mode;
}

int SetModeThrough(int fd, bool pathOnly, mode_t mode) {
  return (pathOnly ? host::ChMod(ProcFdName(fd), mode) : host::FChMod(fd, mode)).error();
}

bool NotAllowed(int err) {
  return err == EPERM || err == EACCES || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS;
}

int GiveMode(int fd, mode_t mode) {
  const host::Result<void> r = host::FChMod(fd, mode);
  return NotAllowed(r.error()) ? 0 : r.error();
}

int CopyAttributes(const std::string& from, const std::vector<char>& names, const struct stat& old,
                   int to, const struct stat& now, mode_t modeMask) {
  int failed = 0;
  auto note = [&](const host::Result<void>& r) {
    if (!r.ok() && failed == 0 && !NotAllowed(r.error())) failed = r.error();
  };
  bool touched = false;  // something above may have changed the mode
  // The owner first: a change of owner clears the set-id bits, which the
  // mode below puts back.
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    touched = true;
    const host::Result<void> r = host::FChOwn(to, old.st_uid, old.st_gid);
    if (!r.ok() && NotAllowed(r.error()) && now.st_gid != old.st_gid) {
      // An ordinary user cannot give a file away, but may still give it a
      // group the user belongs to.
      note(host::FChOwn(to, static_cast<uid_t>(-1), old.st_gid));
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
      const host::Result<void> r = host::FSetXattr(to, name, value.data(), value.size(), 0);
      note(r);
      if (r.ok()) touched = true;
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
