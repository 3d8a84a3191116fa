// Host transfers made again after a signal or a would-block answer.
#include "host_io.h"

#include <poll.h>
#include <unistd.h>

namespace platform::io {

void WaitReady(int fd, short events) {
  struct pollfd p = {fd, events, 0};
  // No time limit. The result of poll is dropped: an error or hang-up on fd ends the wait too, and
  // the caller's repeated transfer then reports it.
  RetryInterrupted([&] { return ::poll(&p, 1, -1); });
}

ssize_t ReadSome(int fd, void* buf, std::size_t n) {
  for (;;) {
    const ssize_t r = RetryInterrupted([&] { return ::read(fd, buf, n); });
    if (r >= 0 || errno != EAGAIN) return r;
    WaitReady(fd, POLLIN);
  }
}

namespace {

ssize_t WriteSome(int fd, const void* buf, std::size_t n) {
  for (;;) {
    const ssize_t r = RetryInterrupted([&] { return ::write(fd, buf, n); });
    if (r >= 0 || errno != EAGAIN) return r;
    WaitReady(fd, POLLOUT);
  }
}

}  // namespace

std::size_t WriteAll(int fd, const void* buf, std::size_t n) {
  const char* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    // Of 10 bytes, a first write that moves 4 leaves 6 to offer from p + 4.
    const ssize_t r = WriteSome(fd, p + done, n - done);
    if (r <= 0) {
      // A write that returns 0 sets no errno; clearing it keeps an older error from being taken
      // for this one.
      if (r == 0) errno = 0;
      break;
    }
    done += static_cast<std::size_t>(r);
  }
  return done;
}

}  // namespace platform::io
