// The host's system calls of drive C: and the terminal, and the walk that
// takes the calls on names to paths of any length.
#include "host_calls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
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
  // A path of up to 4000 bytes is kept as it is, with the descriptor left at AT_FDCWD. A longer
  // one is walked: each step opens the directory named by the next piece relative to the last one,
  // until what remains fits. The rest points into the caller's string and is not a copy, so path
  // must outlive this object. A failure is kept in err_, so error() has to be looked at before
  // fd() or rest() is used.
  explicit At(const std::string& path) : rest_(path.c_str()) {
    if (path.size() <= kWhole) return;
    std::size_t from = 0;
    if (path.front() == '/') {
      // An absolute path starts its walk at the root; a relative one starts from AT_FDCWD, the
      // current directory. O_PATH asks for no read permission, so directories that can only be
      // searched can be walked too.
      fd_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      from = 1;
      if (fd_ < 0) {
        err_ = errno;
        return;
      }
    }
    // Each step opens the directories of one piece that ends at a separator.
    while (path.size() - from > kWhole) {
      // The last separator at or before from + 4000 ends the piece. With from 0 and separators at
      // 3990 and 4010, the cut is at 3990, the piece is bytes 0 to 3989 and the next one starts at
      // 3991.
      std::size_t cut = path.rfind('/', from + kWhole);
      if (cut == std::string::npos || cut < from) {
        err_ = ENAMETOOLONG;  // one component longer than any name can be
        return;
      }
      // A separator right at from (a doubled slash) would give an empty piece, which openat
      // refuses with ENOENT; "." stays in the same directory instead.
      std::string piece = cut > from ? path.substr(from, cut - from) : std::string(".");
      int next = ::openat(fd_, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      // errno is saved here because the close below may change it.
      int err = errno;
      // The new directory is open by now, so the previous one is no longer needed and one
      // descriptor at most is kept between steps. The test leaves out AT_FDCWD, which is negative
      // and not an open descriptor.
      if (fd_ >= 0) ::close(fd_);
      fd_ = next;
      if (fd_ < 0) {
        err_ = err;
        return;
      }
      from = cut + 1;
    }
    rest_ = path.c_str() + from;
    // Nothing is left when the last cut fell on a trailing separator: a relative path of 4001
    // bytes ending in '/' is cut at 4000, and the directory just opened is itself the target.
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
  // Borrowed from the path given to the constructor, or the literal ".".
  const char* rest_;
  int err_ = 0;
};

// The Result of a call that returns 0 or -1 with errno set.
Result<void> Done(int r) {
  if (r == 0) return {};
  return Error{errno};
}

// The Result of a call that returns a count or -1 with errno set.
Result<std::size_t> Count(ssize_t n) {
  if (n < 0) return Error{errno};
  return static_cast<std::size_t>(n);
}

// A name for calls that take no directory descriptor: the path itself, or
// the rest of it below the descriptor's entry in /proc.
std::string Whole(const At& at) {
  // The /proc form adds little to a rest of at most 4000 bytes: with descriptor 7 the prefix
  // "/proc/self/fd/7/" is 16 bytes, 4016 in all, below PATH_MAX. The name works only while at
  // lives, since its destructor closes the descriptor.
  if (at.fd() == AT_FDCWD) return at.rest();
  return ProcFdName(at.fd()) + "/" + at.rest();
}

}  // namespace

std::string ProcFdName(int fd) {
  return std::string(kProcFdDir) + "/" + std::to_string(fd);
}

// --- names ------------------------------------------------------------------------

Result<struct stat> Stat(const std::string& path) {
  At at(path);
  if (at.error()) return Error{at.error()};
  struct stat st;
  if (::fstatat(at.fd(), at.rest(), &st, 0) != 0) return Error{errno};
  return st;
}

Result<struct stat> LStat(const std::string& path) {
  At at(path);
  if (at.error()) return Error{at.error()};
  struct stat st;
  // The flag concerns the last component only; links among the directories before it are still
  // followed.
  if (::fstatat(at.fd(), at.rest(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Error{errno};
  return st;
}

Result<struct statx> StatX(const std::string& path) {
  At at(path);
  if (at.error()) return Error{at.error()};
  struct statx sx;
  // A file system that keeps no birth time still lets the call succeed; stx_mask in the answer
  // tells which fields were filled.
  if (::statx(at.fd(), at.rest(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return Error{errno};
  return sx;
}

Result<void> Access(const std::string& path, int mode) {
  At at(path);
  if (at.error()) return Error{at.error()};
  return Done(::faccessat(at.fd(), at.rest(), mode, AT_EACCESS));
}

Result<int> Open(const std::string& path, int flags, mode_t mode) {
  At at(path);
  if (at.error()) return Error{at.error()};
  const int fd = io::RetryInterrupted([&] { return ::openat(at.fd(), at.rest(), flags, mode); });
  // The errno is copied into the Result before the destructor of at closes its directory, so that
  // close cannot disturb it.
  if (fd < 0) return Error{errno};
  return fd;
}

Result<DIR*> OpenDir(const std::string& path) {
  const Result<int> fd = Open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!fd.ok()) return Error{fd.error()};
  // On success the stream owns the descriptor, and CloseDir closes both. On failure it still
  // belongs to this function, which has to close it.
  DIR* d = ::fdopendir(fd.value());
  if (!d) {
    const int err = errno;
    ::close(fd.value());
    return Error{err};
  }
  return d;
}

Result<void> Unlink(const std::string& path) {
  At at(path);
  if (at.error()) return Error{at.error()};
  return Done(::unlinkat(at.fd(), at.rest(), 0));
}

Result<void> RemoveDir(const std::string& path) {
  At at(path);
  if (at.error()) return Error{at.error()};
  return Done(::unlinkat(at.fd(), at.rest(), AT_REMOVEDIR));
}

Result<void> Link(const std::string& from, const std::string& to) {
  At a(from), b(to);
  if (a.error()) return Error{a.error()};
  if (b.error()) return Error{b.error()};
  // Without AT_SYMLINK_FOLLOW a symbolic link given as from is linked itself, not its target.
  return Done(::linkat(a.fd(), a.rest(), b.fd(), b.rest(), 0));
}

Result<int> OpenAnonymous(const std::string& dir, mode_t mode) {
  // O_EXCL is left out on purpose of the later step: with it the nameless file could not be given
  // a name by LinkOpenFile.
  return Open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

Result<void> LinkOpenFile(int fd, const std::string& path) {
  At at(path);
  if (at.error()) return Error{at.error()};
  // Through the descriptor's entry in /proc, which any user may link from;
  // where /proc is missing, the descriptor itself (a right only root has).
  const std::string self = ProcFdName(fd);
  // The entry in /proc is a symbolic link, so AT_SYMLINK_FOLLOW is needed to reach the open file;
  // without it the call would try to link the entry itself.
  Result<void> r = Done(::linkat(AT_FDCWD, self.c_str(), at.fd(), at.rest(), AT_SYMLINK_FOLLOW));
  // ENOENT can also mean that the directory of the new name is missing. Only when the /proc
  // directory cannot be reached either is the second way tried.
  if (r.error() == ENOENT && ::access(kProcFdDir, X_OK) != 0)
    r = Done(::linkat(fd, "", at.fd(), at.rest(), AT_EMPTY_PATH));
  return r;
}

Result<void> Rename(const std::string& from, const std::string& to, unsigned flags) {
  At a(from), b(to);
  if (a.error()) return Error{a.error()};
  if (b.error()) return Error{b.error()};
  return Done(::renameat2(a.fd(), a.rest(), b.fd(), b.rest(), flags));
}

Result<void> RenameNoReplace(const std::string& from, const std::string& to, bool isDir) {
  Result<void> r = Rename(from, to, RENAME_NOREPLACE);
  // Success (error 0) leaves here too, as does a real failure such as EEXIST. The three codes let
  // through are those a kernel or file system gives when it does not know the flag.
  if (r.error() != EINVAL && r.error() != ENOSYS && r.error() != EOPNOTSUPP) return r;
  if (!isDir) {
    // link fails with EEXIST when the new name is taken, in one step, which keeps the promise not
    // to replace. Directories cannot be hard linked, hence the isDir test.
    r = Link(from, to);
    if (r.ok()) {
      r = Unlink(from);
      // The old name could not be removed, so the new one is taken back and the file does not stay
      // under both; the caller gets the error of the first Unlink.
      if (!r.ok()) (void)Unlink(to);
      return r;
    }
    if (r.error() == EEXIST) return r;
  }
  // No hard links here either: check, then rename.
  if (LStat(to).ok()) return Error{EEXIST};
  return Rename(from, to, 0);
}

Result<void> ChMod(const std::string& path, mode_t mode) {
  return Done(::chmod(path.c_str(), mode));
}

Result<std::size_t> ListXattr(const std::string& path, char* list, std::size_t size) {
  At at(path);
  if (at.error()) return Error{at.error()};
  return Count(::listxattr(Whole(at).c_str(), list, size));
}

Result<std::size_t> GetXattr(const std::string& path, const char* name, void* value,
                             std::size_t size) {
  At at(path);
  if (at.error()) return Error{at.error()};
  return Count(::getxattr(Whole(at).c_str(), name, value, size));
}

Result<std::size_t> ReadLink(const char* path, char* buf, std::size_t size) {
  // A count equal to size may mean that the target was cut short, as readlink does not report it.
  return Count(::readlink(path, buf, size));
}

Result<std::string> GetCwd() {
  std::string buf(256, '\0');
  // ERANGE means the buffer is too small, so it doubles: a path of 700 bytes passes through 256
  // and 512 and fits in 1024.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return Error{errno};
    buf.resize(buf.size() * 2);
  }
  // Drops the zero padding behind the path, so that size() is the length of the text.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

// --- entries of an open directory ---------------------------------------------------

Result<int> OpenAt(int dir, const std::string& leaf, int flags, mode_t mode) {
  const int fd = io::RetryInterrupted([&] { return ::openat(dir, leaf.c_str(), flags, mode); });
  if (fd < 0) return Error{errno};
  return fd;
}

Result<struct stat> FStatAt(int dir, const std::string& leaf, int flags) {
  struct stat st;
  if (::fstatat(dir, leaf.c_str(), &st, flags) != 0) return Error{errno};
  return st;
}

Result<void> MkDirAt(int dir, const std::string& leaf, mode_t mode) {
  return Done(::mkdirat(dir, leaf.c_str(), mode));
}

Result<void> UnlinkAt(int dir, const std::string& leaf, int flags) {
  return Done(::unlinkat(dir, leaf.c_str(), flags));
}

Result<void> LinkOpenFileAt(int fd, int dir, const std::string& leaf) {
  const std::string self = ProcFdName(fd);
  Result<void> r = Done(::linkat(AT_FDCWD, self.c_str(), dir, leaf.c_str(), AT_SYMLINK_FOLLOW));
  if (r.error() == ENOENT && ::access(kProcFdDir, X_OK) != 0)
    r = Done(::linkat(fd, "", dir, leaf.c_str(), AT_EMPTY_PATH));
  return r;
}

Result<void> RenameAt(int fromDir, const std::string& from, int toDir, const std::string& to,
                      unsigned flags) {
  return Done(::renameat2(fromDir, from.c_str(), toDir, to.c_str(), flags));
}

Result<void> RenameNoReplaceAt(int fromDir, const std::string& from, int toDir,
                               const std::string& to) {
  Result<void> r = RenameAt(fromDir, from, toDir, to, RENAME_NOREPLACE);
  if (r.error() != EINVAL && r.error() != ENOSYS && r.error() != EOPNOTSUPP) return r;
  // There is no isDir here: linkat refuses a directory with an error other than EEXIST, and
  // control goes on to the check and plain rename below.
  r = Done(::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0));
  if (r.ok()) {
    r = UnlinkAt(fromDir, from, 0);
    if (!r.ok()) (void)UnlinkAt(toDir, to, 0);
    return r;
  }
  if (r.error() == EEXIST) return r;
  // Links are not followed, so a dangling one counts as an entry; following it would give ENOENT
  // and let the rename replace it.
  if (FStatAt(toDir, to, AT_SYMLINK_NOFOLLOW).ok()) return Error{EEXIST};
  return RenameAt(fromDir, from, toDir, to, 0);
}

Result<std::size_t> ReadLinkAt(int dir, const char* leaf, char* buf, std::size_t size) {
  return Count(::readlinkat(dir, leaf, buf, size));
}

// --- open descriptors ---------------------------------------------------------------

Result<void> Close(int fd) {
  return Done(::close(fd));
}

Result<struct stat> FStat(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Error{errno};
  return st;
}

Result<struct statfs> FStatFs(int fd) {
  struct statfs fs;
  if (::fstatfs(fd, &fs) != 0) return Error{errno};
  return fs;
}

Result<off_t> LSeek(int fd, off_t offset, int whence) {
  const off_t r = ::lseek(fd, offset, whence);
  if (r < 0) return Error{errno};
  return r;
}

Result<int> DupFd(int fd, int atLeast) {
  const int r = ::fcntl(fd, F_DUPFD_CLOEXEC, atLeast);
  if (r < 0) return Error{errno};
  return r;
}

Result<void> FChMod(int fd, mode_t mode) {
  return Done(::fchmod(fd, mode));
}

Result<void> FChOwn(int fd, uid_t uid, gid_t gid) {
  return Done(::fchown(fd, uid, gid));
}

Result<std::size_t> FGetXattr(int fd, const char* name, void* value, std::size_t size) {
  return Count(::fgetxattr(fd, name, value, size));
}

Result<void> FSetXattr(int fd, const char* name, const void* value, std::size_t size, int flags) {
  return Done(::fsetxattr(fd, name, value, size, flags));
}

Result<int> InodeFlags(int fd) {
  // An int, though the request is declared with a long: Linux file systems store an int here.
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return Error{errno};
  return flags;
}

Result<struct statvfs> StatVfs(int fd) {
  struct statvfs vs;
  if (::fstatvfs(fd, &vs) != 0) return Error{errno};
  return vs;
}

Result<std::size_t> Read(int fd, void* buf, std::size_t n) {
  return Count(::read(fd, buf, n));
}

Result<std::size_t> ReadSome(int fd, void* buf, std::size_t n) {
  return Count(io::ReadSome(fd, buf, n));
}

Result<std::size_t> PRead(int fd, void* buf, std::size_t n, off_t offset) {
  return Count(io::RetryInterrupted([&] { return ::pread(fd, buf, n, offset); }));
}

Result<std::size_t> WriteAll(int fd, const void* buf, std::size_t n) {
  const std::size_t done = io::WriteAll(fd, buf, n);
  // errno counts only when fewer than n bytes went out; after a full write it may be left over
  // from an earlier call. If 60 of 100 bytes went before ENOSPC, value() is 60, error() is ENOSPC
  // and ok() is false.
  return Result<std::size_t>(done, done < n ? errno : 0);
}

Result<short> Poll(int fd, short events, int timeoutMs) {
  struct pollfd p = {fd, events, 0};
  const int r = timeoutMs == 0 ? io::RetryInterrupted([&] { return ::poll(&p, 1, 0); })
                               : ::poll(&p, 1, timeoutMs);
  if (r < 0) return Error{errno};
  // revents can hold POLLERR, POLLHUP or POLLNVAL though events did not ask for them, so a nonzero
  // answer does not by itself mean data is ready.
  return r == 0 ? short{0} : p.revents;
}

// --- terminals ------------------------------------------------------------------------

Result<void> IsATty(int fd) {
  // isatty answers 1 or 0, not 0 or -1, so Done would read it the wrong way round.
  if (::isatty(fd) == 1) return {};
  return Error{errno};
}

Result<struct winsize> GetWindowSize(int fd) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return Error{errno};
  return ws;
}

Result<struct termios> TcGetAttr(int fd) {
  struct termios t {};
  if (::tcgetattr(fd, &t) != 0) return Error{errno};
  return t;
}

Result<void> TcSetAttr(int fd, int when, const struct termios& t) {
  // tcsetattr reports success when any of the changes could be made; a caller that needs all of
  // them has to read them back with TcGetAttr.
  return Done(::tcsetattr(fd, when, &t));
}

// --- signals ------------------------------------------------------------------------

Result<void> SigAction(int sig, const struct sigaction* act, struct sigaction* old) {
  return Done(::sigaction(sig, act, old));
}

Result<void> SigProcMask(int how, const sigset_t* set, sigset_t* old) {
  return Done(::sigprocmask(how, set, old));
}

Result<void> Raise(int sig) {
  return Done(::raise(sig));
}

Result<void> IgnoreSignal(int sig) {
  // signal returns the previous handler, not a status, so failure shows as SIG_ERR.
  if (::signal(sig, SIG_IGN) == SIG_ERR) return Error{errno};
  return {};
}

// --- the process, the clock, randomness -------------------------------------------------

Result<std::uint64_t> DescriptorLimit() {
  struct rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return Error{errno};
  return static_cast<std::uint64_t>(lim.rlim_cur);
}

uid_t GetEUid() {
  return ::geteuid();
}

pid_t GetPid() {
  return ::getpid();
}

mode_t UMask(mode_t mask) {
  // The mask belongs to the whole process and can be read only by setting it, so a caller that
  // just wants to look must put the old one back.
  return ::umask(mask);
}

time_t Time() {
  return ::time(nullptr);
}

Result<struct timespec> ClockGetTime(clockid_t clock) {
  struct timespec ts {};
  if (::clock_gettime(clock, &ts) != 0) return Error{errno};
  return ts;
}

Result<struct timespec> ClockGetRes(clockid_t clock) {
  struct timespec ts {};
  if (::clock_getres(clock, &ts) != 0) return Error{errno};
  return ts;
}

void NanoSleep(struct timespec d) {
  // The time left is written back into d, so each round sleeps only the remainder: 5 s interrupted
  // after 2 s goes on for 3 s. Another error, such as a nanosecond field out of range, ends the
  // loop at once.
  while (::nanosleep(&d, &d) != 0 && errno == EINTR) {
  }
}

Result<std::size_t> GetRandom(void* buf, std::size_t n, unsigned flags) {
  // One call only, so the count can be below n and has to be checked.
  return Count(::getrandom(buf, n, flags));
}

Result<struct dirent*> ReadDir(DIR* d) {
  // readdir returns null both at the end and on an error, and leaves errno alone at the end;
  // clearing it first tells the two apart. The entry belongs to the stream and may be overwritten
  // by the next ReadDir on d.
  errno = 0;
  struct dirent* e = ::readdir(d);
  if (!e && errno != 0) return Error{errno};
  return e;
}

Result<void> CloseDir(DIR* d) {
  // This also closes the descriptor under the stream, which must not be closed again.
  return Done(::closedir(d));
}

Result<std::size_t> FListXattr(int fd, char* list, std::size_t size) {
  // A list that has grown since its size was asked for fails with ERANGE.
  return Count(::flistxattr(fd, list, size));
}

}  // namespace platform::host
