// The limit the replacer's buffer size sets: a plain copy of a file through
// read and write calls of 64000 bytes, the size of one of its buffers.
//
//   bench_copy SOURCE TARGET   copy to a separate target
//   bench_copy -i FILE         rewrite FILE through FILE.tmp renamed over it
//   bench_copy -r FILE         read FILE through 64000-byte calls, write nothing
//                              (the floor of a search through such buffers)
//
// The in-place form commits as the replacer does, with one rename of the work
// file over FILE, so that FILE's name never goes missing. ext4 starts writing
// out a file renamed over another one (its auto_da_alloc); the copy pays that
// as the replacer does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kBlock = 64000;

[[noreturn]] void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "bench_copy: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  std::exit(1);
}

// Copies from to to; with to empty only reads.
void Copy(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY);
  if (in < 0) Fail("open", from);
  const int out = to.empty() ? -1 : ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 && !to.empty()) Fail("create", to);
  static char block[kBlock];
  for (;;) {
    const ssize_t got = ::read(in, block, kBlock);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail("read", from);
    if (got == 0) break;
    for (ssize_t done = 0; out >= 0 && done < got;) {
      const ssize_t n = ::write(out, block + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail("write", to);
      done += n;
    }
  }
  if (out >= 0 && ::close(out) != 0) Fail("close", to);
  ::close(in);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "-i") == 0) {
    const std::string file = argv[2];
    const std::string work = file + ".tmp";
    Copy(file, work);
    if (::rename(work.c_str(), file.c_str()) != 0) Fail("rename", work);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "-r") == 0) {
    Copy(argv[2], "");
    return 0;
  }
  if (argc == 3) {
    Copy(argv[1], argv[2]);
    return 0;
  }
  std::fputs("usage: bench_copy SOURCE TARGET | bench_copy -i FILE | bench_copy -r FILE\n", stderr);
  return 2;
}
