// The host room's calls: the errno each gives back, a path longer than the
// host takes whole, and the transfers and the look that does not wait.
#include "platform/host/host_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

using namespace platform;

namespace {

TEST(HostCallsTest, FailuresCarryTheirErrno) {
  support::TempDir d;
  ASSERT_EQ(::mkdir(d.Path("sub").c_str(), 0755), 0);
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  struct Case {
    const char* what;
    int err;
    int want;
  } cases[] = {
      {"Open of a missing name", host::Open(d.Path("missing"), O_RDONLY).error(), ENOENT},
      {"LStat of a missing name", host::LStat(d.Path("missing")).error(), ENOENT},
      {"Unlink of a directory", host::Unlink(d.Path("sub")).error(), EISDIR},
      {"MkDirAt of a name taken", host::MkDirAt(AT_FDCWD, d.Path("sub"), 0755).error(), EEXIST},
      {"FStat of no descriptor", host::FStat(-1).error(), EBADF},
      {"Close of no descriptor", host::Close(-1).error(), EBADF},
      {"LSeek on a pipe", host::LSeek(p[0], 0, SEEK_CUR).error(), ESPIPE},
      {"IsATty of a pipe", host::IsATty(p[0]).error(), ENOTTY},
  };
  for (const Case& c : cases) EXPECT_EQ(c.err, c.want) << c.what;
  EXPECT_TRUE(host::Stat(d.Path("sub")).ok());
  EXPECT_EQ(host::Stat(d.Path("sub")).error(), 0);
  ::close(p[0]);
  ::close(p[1]);
}

TEST(HostCallsTest, NamesLongerThanTheHostTakesWhole) {
  support::TempDir d;
  // Made one level at a time through descriptors, as the host takes no
  // name this long; each level's descriptor is kept to remove it again.
  const std::string piece(200, 'd');
  std::vector<int> levels = {::open(d.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
  std::string path = d.path();
  while (path.size() <= PATH_MAX + 200u) {
    ASSERT_EQ(::mkdirat(levels.back(), piece.c_str(), 0755), 0);
    levels.push_back(::openat(levels.back(), piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(levels.back(), 0);
    path += "/" + piece;
  }
  const std::string file = path + "/f";
  EXPECT_EQ(::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644), -1);
  EXPECT_EQ(errno, ENAMETOOLONG);
  const host::Result<int> fd = host::Open(file, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_TRUE(fd.ok()) << fd.error();
  EXPECT_EQ(host::WriteAll(fd.value(), "abc", 3).value(), 3u);
  EXPECT_TRUE(host::Close(fd.value()).ok());
  const host::Result<struct stat> st = host::Stat(file);
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(st.value().st_size, 3);
  EXPECT_TRUE(host::Rename(file, path + "/g", 0).ok());
  EXPECT_TRUE(host::Unlink(path + "/g").ok());
  EXPECT_EQ(host::LStat(path + "/g").error(), ENOENT);
  for (std::size_t i = levels.size() - 1; i > 0; --i) {
    ::close(levels[i]);
    EXPECT_EQ(::unlinkat(levels[i - 1], piece.c_str(), AT_REMOVEDIR), 0);
  }
  ::close(levels[0]);
}

TEST(HostCallsTest, TransfersAndALookThatDoesNotWait) {
  int p[2];
  ASSERT_EQ(::pipe2(p, O_NONBLOCK), 0);
  EXPECT_EQ(host::Poll(p[0], POLLIN, 0).value(), 0);
  const host::Result<std::size_t> put = host::WriteAll(p[1], "hello", 5);
  EXPECT_TRUE(put.ok());
  EXPECT_EQ(put.value(), 5u);
  const host::Result<short> ready = host::Poll(p[0], POLLIN, 0);
  ASSERT_TRUE(ready.ok());
  EXPECT_TRUE(ready.value() & POLLIN);
  char buf[8];
  const host::Result<std::size_t> got = host::ReadSome(p[0], buf, sizeof buf);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buf, got.value()), "hello");
  // Nothing more for now: a single read says so, and the end comes once
  // the writer is gone.
  EXPECT_EQ(host::Read(p[0], buf, sizeof buf).error(), EAGAIN);
  ::close(p[1]);
  EXPECT_EQ(host::Read(p[0], buf, sizeof buf).value(), 0u);
  ::close(p[0]);
}

}  // namespace
