// WriteAll on a pipe: a run far longer than the pipe holds, on a descriptor
// that does not block, arrives whole and in order; a pipe nobody reads any
// more ends the run with the bytes written so far and errno set.
#include "platform/runtime/host_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}

TEST(HostIoTest, WriteAllWaitsForANonBlockingPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string sent = Pattern(1 << 20);  // sixteen times a pipe's default size
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t r; (r = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, r);
  });
  EXPECT_EQ(platform::io::WriteAll(fds[1], sent.data(), sent.size()), sent.size());
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(got == sent) << got.size() << " bytes arrived of " << sent.size();
}

TEST(HostIoTest, WriteAllStopsWhereNobodyReads) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old), 0);
  errno = 0;
  EXPECT_EQ(platform::io::WriteAll(fds[1], "abc", 3), 0u);
  EXPECT_EQ(errno, EPIPE);
  ::sigaction(SIGPIPE, &old, nullptr);
  ::close(fds[1]);
}

}  // namespace
