// The host's calls on file names, for paths of any length.
#include "host_calls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/runtime/host_io.h"

namespace platform::host {

namespace {

// Paths up to this length go to the host whole; PATH_MAX (4096) counts the
// terminating zero, and the walk keeps each piece well below it.
constexpr std::size_t kWhole = 4000;

// A path made short enough for the host: a directory descriptor (AT_FDCWD for
// a short path) and the rest of the path relative to it.
class At {
 public:
  explicit At(const std::string& path) : rest_(path.c_str()) {
    if (path.size() <= kWhole) return;
    std::size_t from = 0;
    if (path.front() == '/') {
      fd_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      from = 1;
      if (fd_ < 0) {
        err_ = errno;
        return;
      }
    }
    // Each step opens the directories of one piece that ends at a separator.
    while (path.size() - from > kWhole) {
      std::size_t cut = path.rfind('/', from + kWhole);
      if (cut == std::string::npos || cut < from) {
        err_ = ENAMETOOLONG;  // one component longer than any name can be
        return;
      }
      std::string piece = cut > from ? path.substr(from, cut - from) : std::string(".");
      int next = ::openat(fd_, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      int err = errno;
      if (fd_ >= 0) ::close(fd_);
      fd_ = next;
      if (fd_ < 0) {
        err_ = err;
        return;
      }
      from = cut + 1;
    }
    rest_ = path.c_str() + from;
    if (*rest_ == '\0') rest_ = ".";
  }
  ~At() {
    if (fd_ >= 0) ::close(fd_);
  }
  At(const At&) = delete;
  At& operator=(const At&) = delete;

  int fd() const { return fd_; }
  const char* rest() const { return rest_; }
  int error() const { return err_; }

 private:
  int fd_ = AT_FDCWD;
  const char* rest_;
  int err_ = 0;
};

int Result(int r) {
  return r == 0 ? 0 : errno;
}

// A name for calls that take no directory descriptor: the path itself, or
// the rest of it below the descriptor's entry in /proc.
std::string Whole(const At& at) {
  if (at.fd() == AT_FDCWD) return at.rest();
  return ProcFdName(at.fd()) + "/" + at.rest();
}

}  // namespace

std::string ProcFdName(int fd) {
  return std::string(kProcFdDir) + "/" + std::to_string(fd);
}

int Stat(const std::string& path, struct stat& st) {
  At at(path);
  if (at.error()) return at.error();
  return Result(::fstatat(at.fd(), at.rest(), &st, 0));
}

int LStat(const std::string& path, struct stat& st) {
  At at(path);
  if (at.error()) return at.error();
  return Result(::fstatat(at.fd(), at.rest(), &st, AT_SYMLINK_NOFOLLOW));
}

int StatX(const std::string& path, struct statx& sx) {
  At at(path);
  if (at.error()) return at.error();
  return Result(::statx(at.fd(), at.rest(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx));
}

int Access(const std::string& path, int mode) {
  At at(path);
  if (at.error()) return at.error();
  return Result(::faccessat(at.fd(), at.rest(), mode, AT_EACCESS));
}

int Open(const std::string& path, int flags, mode_t mode, int& err) {
  At at(path);
  if ((err = at.error())) return -1;
  const int fd = io::RetryInterrupted([&] { return ::openat(at.fd(), at.rest(), flags, mode); });
  err = fd < 0 ? errno : 0;
  return fd;
}

DIR* OpenDir(const std::string& path, int& err) {
  int fd = Open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, err);
  if (fd < 0) return nullptr;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    err = errno;
    ::close(fd);
  }
  return d;
}

int Unlink(const std::string& path) {
  At at(path);
  if (at.error()) return at.error();
  return Result(::unlinkat(at.fd(), at.rest(), 0));
}

int RemoveDir(const std::string& path) {
  At at(path);
  if (at.error()) return at.error();
  return Result(::unlinkat(at.fd(), at.rest(), AT_REMOVEDIR));
}

int Link(const std::string& from, const std::string& to) {
  At a(from), b(to);
  if (a.error()) return a.error();
  if (b.error()) return b.error();
  return Result(::linkat(a.fd(), a.rest(), b.fd(), b.rest(), 0));
}

int OpenAnonymous(const std::string& dir, mode_t mode, int& err) {
  return Open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, mode, err);
}

int LinkOpenFile(int fd, const std::string& path) {
  At at(path);
  if (at.error()) return at.error();
  // Through the descriptor's entry in /proc, which any user may link from;
  // where /proc is missing, the descriptor itself (a right only root has).
  const std::string self = ProcFdName(fd);
  int err = Result(::linkat(AT_FDCWD, self.c_str(), at.fd(), at.rest(), AT_SYMLINK_FOLLOW));
  if (err == ENOENT && ::access(kProcFdDir, X_OK) != 0)
    err = Result(::linkat(fd, "", at.fd(), at.rest(), AT_EMPTY_PATH));
  return err;
}

int Rename(const std::string& from, const std::string& to, unsigned flags) {
  At a(from), b(to);
  if (a.error()) return a.error();
  if (b.error()) return b.error();
  return Result(::renameat2(a.fd(), a.rest(), b.fd(), b.rest(), flags));
}

int RenameNoReplace(const std::string& from, const std::string& to, bool isDir) {
  int err = Rename(from, to, RENAME_NOREPLACE);
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  if (!isDir) {
    err = Link(from, to);
    if (err == 0) {
      err = Unlink(from);
      if (err) Unlink(to);
      return err;
    }
    if (err == EEXIST) return err;
  }
  // No hard links here either: check, then rename.
  struct stat st;
  if (LStat(to, st) == 0) return EEXIST;
  return Rename(from, to, 0);
}

int LinkOpenFileAt(int fd, int dir, const std::string& leaf) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  int err = Result(::linkat(AT_FDCWD, self.c_str(), dir, leaf.c_str(), AT_SYMLINK_FOLLOW));
  if (err == ENOENT && ::access("/proc/self/fd", X_OK) != 0)
    err = Result(::linkat(fd, "", dir, leaf.c_str(), AT_EMPTY_PATH));
  return err;
}

int RenameAt(int fromDir, const std::string& from, int toDir, const std::string& to,
             unsigned flags) {
  return Result(::renameat2(fromDir, from.c_str(), toDir, to.c_str(), flags));
}

int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
  int err = RenameAt(fromDir, from, toDir, to, RENAME_NOREPLACE);
  if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return err;
  err = Result(::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0));
  if (err == 0) {
    err = Result(::unlinkat(fromDir, from.c_str(), 0));
    if (err) ::unlinkat(toDir, to.c_str(), 0);
    return err;
  }
  if (err == EEXIST) return err;
  struct stat st;
  if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return RenameAt(fromDir, from, toDir, to, 0);
}

ssize_t ListXattr(const std::string& path, char* list, std::size_t size, int& err) {
  At at(path);
  if ((err = at.error())) return -1;
  ssize_t n = ::listxattr(Whole(at).c_str(), list, size);
  err = n < 0 ? errno : 0;
  return n;
}

ssize_t GetXattr(const std::string& path, const char* name, void* value, std::size_t size,
                 int& err) {
  At at(path);
  if ((err = at.error())) return -1;
  ssize_t n = ::getxattr(Whole(at).c_str(), name, value, size);
  err = n < 0 ? errno : 0;
  return n;
}

int InodeFlags(int fd, int& flags) {
  return Result(::ioctl(fd, FS_IOC_GETFLAGS, &flags));
}

int StatVfs(int fd, struct statvfs& vs) {
  return Result(::fstatvfs(fd, &vs));
}

}  // namespace platform::host
