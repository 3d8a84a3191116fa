// Every host system call of drive C: (platform/dos) and the terminal
// (platform/bios), each named by the call it makes and giving back a Result
// (result.h): its value, or the errno it failed with. A call that a signal
// can interrupt is made again (EINTR) unless the caller must see the signal;
// a whole run of bytes is written in one loop. The calls on names take paths
// of any length: a path within the host's limit goes to the host as it is, a
// longer one is walked to a directory near its end with openat, and the call
// is made relative to it. Calls that cannot fail give their value as it is.
#pragma once

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "result.h"

namespace platform::host {

// The directory of this process's open descriptors, and the name in it of
// descriptor fd: a path that reaches the open file itself, for the calls
// that take no descriptor and for linking a nameless file.
inline constexpr char kProcFdDir[] = "/proc/self/fd";
std::string ProcFdName(int fd);

// --- names, paths of any length -----------------------------------------------------
Result<struct stat> Stat(const std::string& path);   // links followed
Result<struct stat> LStat(const std::string& path);  // the entry itself
// statx with STATX_BASIC_STATS | STATX_BTIME, links followed.
Result<struct statx> StatX(const std::string& path);
Result<void> Access(const std::string& path, int mode);  // with the effective ids
// A descriptor.
Result<int> Open(const std::string& path, int flags, mode_t mode = 0);
// An open directory stream (closed by CloseDir).
Result<DIR*> OpenDir(const std::string& path);
Result<void> Unlink(const std::string& path);
Result<void> RemoveDir(const std::string& path);
Result<void> Link(const std::string& from, const std::string& to);
// A new regular file with no name in directory dir (O_TMPFILE), open for
// reading and writing, with mode; EOPNOTSUPP, EISDIR or EINVAL where the
// file system makes no such files.
Result<int> OpenAnonymous(const std::string& dir, mode_t mode);
// Gives the file open as fd (a nameless one included) the name path; never
// replaces what stands there (EEXIST).
Result<void> LinkOpenFile(int fd, const std::string& path);
// renameat2 with flags (0 replaces what the new name holds).
Result<void> Rename(const std::string& from, const std::string& to, unsigned flags);
// A rename that never replaces an existing entry (EEXIST), on file systems
// with or without RENAME_NOREPLACE.
Result<void> RenameNoReplace(const std::string& from, const std::string& to, bool isDir);
// chmod on a name as it is (a descriptor's entry in /proc, say).
Result<void> ChMod(const std::string& path, mode_t mode);
// listxattr / getxattr on what a path names, links followed: the size (0
// when there is nothing).
Result<std::size_t> ListXattr(const std::string& path, char* list, std::size_t size);
Result<std::size_t> GetXattr(const std::string& path, const char* name, void* value,
                             std::size_t size);
// readlink: the bytes of the link's target put in buf (not terminated).
Result<std::size_t> ReadLink(const char* path, char* buf, std::size_t size);
// The current directory's path.
Result<std::string> GetCwd();

// --- an entry of a directory open as dir: a name that no rename of a directory
// above can redirect ---------------------------------------------------------------
Result<int> OpenAt(int dir, const std::string& leaf, int flags, mode_t mode = 0);
Result<struct stat> FStatAt(int dir, const std::string& leaf, int flags);
Result<void> MkDirAt(int dir, const std::string& leaf, mode_t mode);
Result<void> UnlinkAt(int dir, const std::string& leaf, int flags);
Result<void> LinkOpenFileAt(int fd, int dir, const std::string& leaf);
Result<void> RenameAt(int fromDir, const std::string& from, int toDir, const std::string& to,
                      unsigned flags);
// renameat that never replaces an entry, where RENAME_NOREPLACE is missing too.
Result<void> RenameNoReplaceAt(int fromDir, const std::string& from, int toDir,
                               const std::string& to);
// readlinkat: the bytes of the target put in buf (not terminated).
Result<std::size_t> ReadLinkAt(int dir, const char* leaf, char* buf, std::size_t size);

// --- open descriptors ---------------------------------------------------------------
// The descriptor is released even when close reports an error, so it is
// never made again.
Result<void> Close(int fd);
Result<struct stat> FStat(int fd);
Result<struct statfs> FStatFs(int fd);
Result<off_t> LSeek(int fd, off_t offset, int whence);
// fcntl F_DUPFD_CLOEXEC: a copy of fd numbered atLeast or above.
Result<int> DupFd(int fd, int atLeast);
Result<void> FChMod(int fd, mode_t mode);
Result<void> FChOwn(int fd, uid_t uid, gid_t gid);
Result<std::size_t> FGetXattr(int fd, const char* name, void* value, std::size_t size);
Result<void> FSetXattr(int fd, const char* name, const void* value, std::size_t size, int flags);
// The inode flags (FS_IOC_GETFLAGS: immutable, append-only, ...) of the file
// open as fd; ENOTTY or EOPNOTSUPP where the file system keeps none.
Result<int> InodeFlags(int fd);
// fstatvfs on the file open as fd: what its file system is mounted with.
Result<struct statvfs> StatVfs(int fd);
// One read of up to n bytes (0 at the end of input). A signal gives EINTR
// back, so that a wait for keys looks at what its handlers set.
Result<std::size_t> Read(int fd, void* buf, std::size_t n);
// One transfer of up to n bytes; a non-blocking descriptor that has nothing
// for the moment is waited for (EAGAIN).
Result<std::size_t> ReadSome(int fd, void* buf, std::size_t n);
// pread of up to n bytes at offset.
Result<std::size_t> PRead(int fd, void* buf, std::size_t n, off_t offset);
// Writes the n bytes, one transfer after another (waiting where the
// descriptor is not ready). value() is the bytes written, also on an error:
// all n, unless a transfer failed (error() its errno) or moved nothing
// (fewer, with no error).
Result<std::size_t> WriteAll(int fd, const void* buf, std::size_t n);
// poll of one descriptor: the events that came (0 when timeoutMs passed).
// A look that does not wait (timeoutMs 0) is made again after a signal; a
// wait gives EINTR back, so that the caller sees what the signal changed.
Result<short> Poll(int fd, short events, int timeoutMs);

// --- terminals ------------------------------------------------------------------------
// isatty: ENOTTY (or EBADF) for no terminal.
Result<void> IsATty(int fd);
Result<struct winsize> GetWindowSize(int fd);  // ioctl TIOCGWINSZ
Result<struct termios> TcGetAttr(int fd);
Result<void> TcSetAttr(int fd, int when, const struct termios& t);

// --- signals (all of them safe in a signal handler) ----------------------------------
Result<void> SigAction(int sig, const struct sigaction* act, struct sigaction* old);
Result<void> SigProcMask(int how, const sigset_t* set, sigset_t* old);
Result<void> Raise(int sig);
// Ignores signal sig from now on.
Result<void> IgnoreSignal(int sig);

// --- the process, the clock, randomness -------------------------------------------------
uid_t GetEUid();
pid_t GetPid();
// The soft limit of this process's descriptors (RLIMIT_NOFILE): the
// lowest number no descriptor can have.
Result<std::uint64_t> DescriptorLimit();
// Sets the file creation mask: the one it replaces.
mode_t UMask(mode_t mask);
time_t Time();
Result<struct timespec> ClockGetTime(clockid_t clock);
Result<struct timespec> ClockGetRes(clockid_t clock);
// Sleeps for d, through any signal that comes meanwhile.
void NanoSleep(struct timespec d);
// getrandom: the bytes put in buf.
Result<std::size_t> GetRandom(void* buf, std::size_t n, unsigned flags);
// readdir: the next entry of d, nullptr at the end.
Result<struct dirent*> ReadDir(DIR* d);
Result<void> CloseDir(DIR* d);
// flistxattr: the names of the extended attributes of the file open as fd,
// each ending in a zero byte (the size wanted when size is 0).
Result<std::size_t> FListXattr(int fd, char* list, std::size_t size);

}  // namespace platform::host
