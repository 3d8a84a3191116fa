#!/bin/sh
# Fails when drive C: (platform/dos) or the terminal (platform/bios) makes a
# system call of its own instead of going through platform/host, the one
# room where each is wrapped. The room itself must be found making them, so
# that a look that finds nothing cannot pass for a clean tree.
#   raw_host_calls.sh SOURCE_ROOT
set -u
root=$1

# The C library's system calls, by the names the code would call them.
calls='access faccessat chmod fchmod fchmodat chown fchown lchown fchownat
close closedir opendir fdopendir readdir dup dup2 dup3 fcntl ioctl isatty
tcgetattr tcsetattr open openat creat read pread write pwrite readv writev
lseek stat lstat fstat fstatat statx statfs fstatfs statvfs fstatvfs link linkat symlink
symlinkat readlink readlinkat rename renameat renameat2 unlink unlinkat
mkdir mkdirat rmdir getcwd chdir fchdir truncate ftruncate fsync fdatasync
poll ppoll select pselect getxattr lgetxattr fgetxattr setxattr lsetxattr
fsetxattr listxattr llistxattr flistxattr removexattr fremovexattr umask
getuid geteuid getgid getegid getpid getppid kill raise signal sigaction
sigprocmask pthread_sigmask nanosleep clock_gettime clock_getres
clock_nanosleep time gettimeofday getrandom pipe pipe2 mmap munmap syscall'
names=$(echo $calls | tr ' ' '|')
# A call of one of them: the bare name or ::name, not a member (.x( or
# ->x() nor another namespace's (std::x(); comments left out.
pattern="(^|[^A-Za-z0-9_.>:])(::)?($names)[[:space:]]*\\("

raw() {
  find "$@" -name '*.cpp' -o -name '*.h' | sort | while read -r f; do
    sed -e 's#//.*##' "$f" | grep -nE "$pattern" | sed "s#^#$f:#"
  done
}

if [ -z "$(raw "$root/platform/host")" ]; then
  echo "the pattern finds no system call in platform/host itself: it is broken"
  exit 1
fi
found=$(raw "$root/platform/dos" "$root/platform/bios")
if [ -n "$found" ]; then
  echo "system calls made outside platform/host (wrap them in platform/host/host_calls.h):"
  echo "$found"
  exit 1
fi
echo "every system call of platform/dos and platform/bios goes through platform/host"
