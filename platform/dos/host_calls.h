// The host's calls on file names, for paths of any length: a path within the
// host's limit goes to the host as it is; a longer one is walked to a
// directory near its end with openat, and the call is made relative to it.
// Each call returns 0 or an errno (a descriptor or nullptr where it opens).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <string>

namespace platform::host {

// The directory of this process's open descriptors, and the name in it of
// descriptor fd: a path that reaches the open file itself, for the calls
// that take no descriptor and for linking a nameless file.
inline constexpr char kProcFdDir[] = "/proc/self/fd";
std::string ProcFdName(int fd);

int Stat(const std::string& path, struct stat& st);   // links followed
int LStat(const std::string& path, struct stat& st);  // the entry itself
// statx with STATX_BASIC_STATS | STATX_BTIME, links followed.
int StatX(const std::string& path, struct statx& sx);
int Access(const std::string& path, int mode);  // with the effective ids
// A descriptor, or -1 with err set.
int Open(const std::string& path, int flags, mode_t mode, int& err);
// An open directory stream, or nullptr with err set.
DIR* OpenDir(const std::string& path, int& err);
int Unlink(const std::string& path);
int RemoveDir(const std::string& path);
int Link(const std::string& from, const std::string& to);
// A new regular file with no name in directory dir (O_TMPFILE), open for
// reading and writing, with mode; -1 with err set (EOPNOTSUPP, EISDIR or
// EINVAL where the file system makes no such files).
int OpenAnonymous(const std::string& dir, mode_t mode, int& err);
// Gives the file open as fd (a nameless one included) the name path; never
// replaces what stands there (EEXIST).
int LinkOpenFile(int fd, const std::string& path);
// renameat2 with flags (0 replaces what the new name holds).
int Rename(const std::string& from, const std::string& to, unsigned flags);
// A rename that never replaces an existing entry (EEXIST), on file systems
// with or without RENAME_NOREPLACE.
int RenameNoReplace(const std::string& from, const std::string& to, bool isDir);
// The same calls on an entry leaf of the directory open as dir: a name that
// no rename of a directory above can redirect.
int LinkOpenFileAt(int fd, int dir, const std::string& leaf);
int RenameAt(int fromDir, const std::string& from, int toDir, const std::string& to,
             unsigned flags);
// renameat that never replaces an entry, where RENAME_NOREPLACE is missing too.
int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to);
// listxattr / getxattr on what a path names, links followed: the size (0
// when there is nothing), or -1 with err set.
ssize_t ListXattr(const std::string& path, char* list, std::size_t size, int& err);
ssize_t GetXattr(const std::string& path, const char* name, void* value, std::size_t size,
                 int& err);
// The inode flags (FS_IOC_GETFLAGS: immutable, append-only, ...) of the file
// open as fd; ENOTTY or EOPNOTSUPP where the file system keeps none.
int InodeFlags(int fd, int& flags);
// fstatvfs on the file open as fd: what its file system is mounted with.
int StatVfs(int fd, struct statvfs& vs);

}  // namespace platform::host
