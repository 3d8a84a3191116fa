// The descriptors held on the directories the services work in: each the
// directory a service's look at its path found, so that an entry is named
// by that descriptor and its leaf and the host walks no whole path per call.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "names.h"
#include "platform/host/host_calls.h"
#include "platform/runtime/runtime.h"
#include "state.h"

namespace platform {

namespace {

struct HeldDir {
  std::string path;  // as the resolver names the directory
  FileIdentity key;  // the directory the descriptor is on
  int fd = -1;
};

// The last directories used, the latest at the back.
constexpr std::size_t kHeld = 4;
std::vector<HeldDir> held;

// The entry at path is leaf in dir, a plain name.
bool PlainLeaf(const std::string& dir, const std::string& leaf, const std::string& path) {
  return !leaf.empty() && leaf != "." && leaf != ".." && leaf.find('/') == std::string::npos &&
         path == JoinHost(dir, leaf);
}

// Whether a directory may be held on descriptor fd: the standard handles'
// numbers stay theirs, and a process short of descriptors keeps every one it
// has for the program's own files (kSpare at least above the held ones).
bool RoomFor(int fd) {
  constexpr std::uint64_t kSpare = 16;
  static const std::uint64_t limit = [] {
    const host::Result<std::uint64_t> got = host::DescriptorLimit();
    return got.ok() ? got.value() : 0;
  }();
  return fd >= 3 && static_cast<std::uint64_t>(fd) + kSpare < limit;
}

// The descriptor on dir as this service looked at it, or -1.
int HeldDirectory(const std::string& dir) {
  if (dir.empty() || dir == ".") return -1;  // the current directory: no walk to save
  const names::DirStat* look = names::ServiceLook(dir);
  if (!look) return -1;
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i].path != dir) continue;
    if (held[i].key == look->key.file) {
      if (i + 1 != held.size()) {
        HeldDir h = std::move(held[i]);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
        held.push_back(std::move(h));
      }
      return held.back().fd;
    }
    // The path leads to another directory now: the old one goes.
    host::Close(held[i].fd);
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  const host::Result<int> fd = host::Open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!fd.ok()) return -1;
  if (!RoomFor(fd.value())) {
    host::Close(fd.value());
    return -1;
  }
  struct stat st;
  // Held only when it is the directory looked at, not one put there since.
  if (!host::FStat(fd.value()).Into(st) || KeyOf(st) != look->key.file) {
    host::Close(fd.value());
    return -1;
  }
  if (held.size() >= kHeld) {
    host::Close(held.front().fd);
    held.erase(held.begin());
  }
  held.push_back({dir, KeyOf(st), fd.value()});
  AddExitProc(&ReleaseHeldDirectories);
  return fd.value();
}

}  // namespace

host::Result<struct stat> StatEntry(const std::string& dir, const std::string& leaf,
                                    const std::string& path, bool follow) {
  if (PlainLeaf(dir, leaf, path)) {
    if (const int fd = HeldDirectory(dir); fd >= 0)
      return host::FStatAt(fd, leaf, follow ? 0 : AT_SYMLINK_NOFOLLOW);
  }
  return follow ? host::Stat(path) : host::LStat(path);
}

host::Result<int> OpenEntry(const std::string& dir, const std::string& leaf,
                            const std::string& path, int flags, mode_t mode) {
  if (PlainLeaf(dir, leaf, path)) {
    if (const int fd = HeldDirectory(dir); fd >= 0) {
      const host::Result<int> opened = host::OpenAt(fd, leaf, flags, mode);
      if (opened.ok() || !HeldDirectoriesLetGo(opened.error())) return opened;
    }
  }
  return host::Open(path, flags, mode);
}

host::Result<void> UnlinkEntry(const std::string& dir, const std::string& leaf,
                               const std::string& path) {
  if (PlainLeaf(dir, leaf, path)) {
    if (const int fd = HeldDirectory(dir); fd >= 0) return host::UnlinkAt(fd, leaf, 0);
  }
  return host::Unlink(path);
}

bool HeldDirectoriesLetGo(int err) {
  if ((err != EMFILE && err != ENFILE) || held.empty()) return false;
  ReleaseHeldDirectories();
  return true;
}

void ReleaseHeldDirectories() {
  for (HeldDir& h : held) host::Close(h.fd);
  held.clear();
}

}  // namespace platform
