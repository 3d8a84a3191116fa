// The host's calls on file names, for paths of any length: a path within the
// host's limit goes to the host as it is; a longer one is walked to a
// directory near its end with openat, and the call is made relative to it.
// Each call returns 0 or an errno (a descriptor or nullptr where it opens).
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace platform::host {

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
// renameat2 with flags (0 replaces what the new name holds).
int Rename(const std::string& from, const std::string& to, unsigned flags);
// listxattr / getxattr on what a path names, links followed: the size (0
// when there is nothing), or -1 with err set.
ssize_t ListXattr(const std::string& path, char* list, std::size_t size, int& err);
ssize_t GetXattr(const std::string& path, const char* name, void* value, std::size_t size,
                 int& err);

}  // namespace platform::host
