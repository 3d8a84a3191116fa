// The one home of the rule for interrupted and would-block host calls: a call
// that a signal interrupts (EINTR) is made again, and a transfer on a
// non-blocking descriptor that has nothing for the moment (EAGAIN) waits
// until the descriptor is ready and is made again. Also the one loop that
// writes a whole run of bytes.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace platform::io {

// Calls call() until it does not fail with EINTR; returns its last result.
template <typename Call>
auto RetryInterrupted(Call call) {
  decltype(call()) r;
  do r = call();
  while (r < 0 && errno == EINTR);
  return r;
}

// Waits until fd is ready for events (POLLIN, POLLOUT).
void WaitReady(int fd, short events);

// One transfer of up to n bytes: the bytes moved (0 at the end of input), or
// -1 with errno set on any failure but EINTR and EAGAIN.
ssize_t ReadSome(int fd, void* buf, std::size_t n);
// Writes the n bytes, one transfer after another: the bytes written, which
// are all n unless a transfer failed (errno set) or moved nothing (errno 0).
std::size_t WriteAll(int fd, const void* buf, std::size_t n);

}  // namespace platform::io
