// no_tmpfile [--no-mkdir] COMMAND [ARG...]: runs COMMAND where no file
// system makes nameless files. A seccomp filter, inherited by every process
// the command starts, makes open and openat with O_TMPFILE fail with
// EOPNOTSUPP, as a file system without them answers (FAT, exFAT and NTFS
// through FUSE, older NFS); with --no-mkdir, mkdir and mkdirat fail with
// EPERM as well, so that no directory can be made either. Every other call
// goes through. For tests only: nothing shipped links or runs it.
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "no_tmpfile knows the seccomp arch of x86_64 and aarch64 only"
#endif

// The low 32 bits of argument i (little-endian: the first word of it).
constexpr unsigned ArgLow(unsigned i) {
  return static_cast<unsigned>(offsetof(struct seccomp_data, args) + 8 * i);
}

constexpr unsigned kTmpFile = O_TMPFILE;
constexpr unsigned kRefuse = SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA);
// openat2 passes its flags behind a pointer, which a filter cannot read: it
// is answered as a kernel without it answers, so that callers use openat.
constexpr unsigned kNoSuchCall = SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA);
constexpr unsigned kNotPermitted = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);

}  // namespace

int main(int argc, char** argv) {
  const bool noMkdir = argc > 1 && std::strcmp(argv[1], "--no-mkdir") == 0;
  char** command = argv + (noMkdir ? 2 : 1);
  if (!*command) {
    std::fprintf(stderr, "usage: no_tmpfile [--no-mkdir] COMMAND [ARG...]\n");
    return 2;
  }
  // mkdirat, and mkdir where the ABI has it, answered EPERM; or, without
  // --no-mkdir, a number no call has.
  const unsigned mkdirAt = noMkdir ? __NR_mkdirat : ~0u;
#if defined(__NR_mkdir)
  const unsigned mkdirCall = noMkdir ? __NR_mkdir : ~0u;
#else
  const unsigned mkdirCall = mkdirAt;
#endif
  struct sock_filter filter[] = {
    // Another ABI's calls (i386, x32) carry other numbers: they end the process.
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
#if defined(__x86_64__)
    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
#endif
#if defined(__NR_openat2)
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat2, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, kNoSuchCall),
#endif
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, mkdirAt, 1, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, mkdirCall, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, kNotPermitted),
    // openat: the flags are argument 2.
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 4),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(2)),
    BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kTmpFile),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kTmpFile, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, kRefuse),
#if defined(__NR_open)
    // open: the flags are argument 1.
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 4),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(1)),
    BPF_STMT(BPF_ALU | BPF_AND | BPF_K, kTmpFile),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kTmpFile, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, kRefuse),
#endif
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog prog = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    std::fprintf(stderr, "no_tmpfile: PR_SET_NO_NEW_PRIVS: %s\n", std::strerror(errno));
    return 125;
  }
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog) != 0) {
    std::fprintf(stderr, "no_tmpfile: seccomp: %s\n", std::strerror(errno));
    return 125;
  }
  ::execvp(command[0], command);
  std::fprintf(stderr, "no_tmpfile: %s: %s\n", command[0], std::strerror(errno));
  return 127;
}
