// The DOS handle services on real files in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/runtime/interrupts.h"
#include "platform/testing/seams.h"
#include "tests/support/held_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using support::TempDir;

class HandlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFaults();
    ASSERT_TRUE(tmp_.ok());
  }
  void TearDown() override { ClearFaults(); }
  std::string Path(const std::string& name) const { return tmp_.Path(name); }
  void Put(const std::string& name, const std::string& content) const { tmp_.Put(name, content); }
  std::string Get(const std::string& name) const { return tmp_.Get(name); }
  TempDir tmp_;
};

// Device number and inode: whether two descriptors are the same open object.
bool SameObject(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

TEST_F(HandlesTest, OpenRefusesWhatIsNotARegularFile) {
  std::uint16_t h = 0;
  fs::create_directory(Path("sub"));
  EXPECT_EQ(DosOpen(Path("sub").c_str(), 0, h), 5);
  EXPECT_EQ(DosOpen(Path("sub").c_str(), 2, h), 5);
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  // Must neither hang for lack of a writer nor hand out the FIFO.
  EXPECT_EQ(DosOpen(Path("pipe").c_str(), 0, h), 5);
  EXPECT_EQ(DosCreate(Path("sub").c_str(), 0x20, h), 5);
  EXPECT_EQ(DosOpen(Path("missing").c_str(), 0, h), 2);
  EXPECT_EQ(DosCreate(Path("nodir/new").c_str(), 0x20, h), 3);
  Put("file", "x");
  EXPECT_EQ(DosOpen(Path("file").c_str(), 3, h), 12);
}

TEST_F(HandlesTest, CreateTruncatesButNotAReadOnlyFile) {
  Put("old", "previous content");
  std::uint16_t h = 0;
  ASSERT_EQ(DosCreate(Path("old").c_str(), 0x20, h), 0);
  EXPECT_GE(h, 3);
  EXPECT_EQ(::fcntl(h, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  std::uint32_t written = 0;
  ASSERT_EQ(DosWrite(h, "new", 3, written), 0);
  EXPECT_EQ(written, 3u);
  // A handle of a created file reads as well as writes.
  std::uint64_t pos = 0;
  ASSERT_EQ(DosSeek(h, 0, 0, pos), 0);
  char buf[8] = {};
  std::uint32_t got = 0;
  ASSERT_EQ(DosRead(h, buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "new");
  EXPECT_EQ(DosClose(h), 0);
  EXPECT_EQ(Get("old"), "new");

  Put("ro", "keep");
  ::chmod(Path("ro").c_str(), 0444);
  EXPECT_EQ(DosCreate(Path("ro").c_str(), 0x20, h), 5);  // also when running as root
  EXPECT_EQ(Get("ro"), "keep");
  // Read-only to DOS is read-only for writing too, whoever runs the test.
  EXPECT_EQ(DosOpen(Path("ro").c_str(), 1, h), 5);
  EXPECT_EQ(DosOpen(Path("ro").c_str(), 2, h), 5);
  ASSERT_EQ(DosOpen(Path("ro").c_str(), 0, h), 0);
  DosClose(h);
}

TEST_F(HandlesTest, AccessCodesGiveTheirDirections) {
  Put("f", "abc");
  std::uint16_t h = 0;
  std::uint32_t n = 0;
  char c;
  ASSERT_EQ(DosOpen(Path("f").c_str(), 0, h), 0);
  EXPECT_NE(DosWrite(h, "x", 1, n), 0);
  DosClose(h);
  ASSERT_EQ(DosOpen(Path("f").c_str(), 1, h), 0);
  EXPECT_NE(DosRead(h, &c, 1, n), 0);
  EXPECT_EQ(DosWrite(h, "X", 1, n), 0);
  DosClose(h);
  ASSERT_EQ(DosOpen(Path("f").c_str(), 2, h), 0);
  ASSERT_EQ(DosRead(h, &c, 1, n), 0);
  EXPECT_EQ(c, 'X');
  EXPECT_EQ(DosWrite(h, "Y", 1, n), 0);
  DosClose(h);
  EXPECT_EQ(Get("f"), "XYc");
  EXPECT_EQ(DosClose(h), 6);  // closed already
}

TEST_F(HandlesTest, Devices) {
  std::uint16_t h = 0;
  std::uint32_t n = 99;
  char buf[4];
  // NUL in any directory.
  ASSERT_EQ(DosOpen((tmp_.path() + "/nul").c_str(), 0, h), 0);
  EXPECT_EQ(DosRead(h, buf, sizeof buf, n), 0);
  EXPECT_EQ(n, 0u);
  DosClose(h);
  ASSERT_EQ(DosCreate("NUL", 0x20, h), 0);
  EXPECT_EQ(DosWrite(h, "data", 4, n), 0);
  EXPECT_EQ(n, 4u);
  DosClose(h);
  EXPECT_FALSE(fs::exists(Path("nul")));

  // CON: standard input for reading, standard output for writing.
  ASSERT_EQ(DosOpen("CON", 0, h), 0);
  EXPECT_GE(h, 3);
  EXPECT_TRUE(SameObject(h, 0));
  DosClose(h);
  ASSERT_EQ(DosOpen("con", 1, h), 0);
  EXPECT_TRUE(SameObject(h, 1));
  DosClose(h);

  for (const char* name : {"LPT1", "PRN", "aux", "C:\\COM2"}) {
    EXPECT_EQ(DosOpen(name, 0, h), 152) << name;
    EXPECT_EQ(DosCreate(name, 0x20, h), 152) << name;
  }
}

TEST_F(HandlesTest, InjectedFaultsReachTheCaller) {
  Put("f", "abcdef");
  std::uint16_t h = 0;
  ASSERT_EQ(DosOpen(Path("f").c_str(), 2, h), 0);
  char buf[8];
  std::uint32_t n = 0;
  InjectFault(Service::Read, 1, EIO);
  EXPECT_EQ(DosRead(h, buf, 6, n), 162);
  EXPECT_EQ(DosRead(h, buf, 6, n), 0);  // only the one call fails
  EXPECT_EQ(n, 6u);

  InjectFault(Service::Open, 1, EACCES);
  std::uint16_t h2 = 0;
  EXPECT_EQ(DosOpen(Path("f").c_str(), 0, h2), 5);

  // A short write cuts the transfer and reports the count, not an error.
  InjectShortWrite(1, 2);
  EXPECT_EQ(DosWrite(h, "123456", 6, n), 0);
  EXPECT_EQ(n, 2u);
  // A full disk, a used-up quota and the size limit are a short count (here
  // none at all), which the programs report as a full disk; other errors are
  // errors.
  for (int err : {ENOSPC, EDQUOT, EFBIG}) {
    InjectFault(Service::Write, 1, err);
    n = 99;
    EXPECT_EQ(DosWrite(h, "123456", 6, n), 0) << err;
    EXPECT_EQ(n, 0u) << err;
  }
  InjectFault(Service::Write, 1, EIO);
  EXPECT_EQ(DosWrite(h, "123456", 6, n), 162);
  InjectFault(Service::Seek, 1, EIO);
  std::uint64_t pos = 0;
  EXPECT_EQ(DosSeek(h, 1, 0, pos), 162);
  DosClose(h);
  EXPECT_EQ(Get("f"), "abcdef12");
}

int breaksSeen = 0;
void CountBreak() {
  ++breaksSeen;
}

TEST_F(HandlesTest, PendingBreakIsTakenInsideAService) {
  Put("f", "abc");
  InterruptHandler old = GetVector(0x23);
  SetVector(0x23, &CountBreak);
  std::uint16_t h = 0;
  ASSERT_EQ(DosOpen(Path("f").c_str(), 0, h), 0);
  breaksSeen = 0;
  NoteBreak();
  char buf[4];
  std::uint32_t got = 0;
  EXPECT_EQ(DosRead(h, buf, 3, got), 0);
  EXPECT_EQ(breaksSeen, 1);
  SetBreakChecking(false);  // DOS checks in its file services only when asked to
  NoteBreak();
  std::uint64_t pos;
  DosSeek(h, 0, 0, pos);
  EXPECT_EQ(breaksSeen, 1);
  SetBreakChecking(true);
  ClearBreak();
  SetVector(0x23, old);
  DosClose(h);
}

TEST_F(HandlesTest, ReadLoopsOverAFileAndStopsAtItsEnd) {
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  Put("big", big);
  std::uint16_t h = 0;
  ASSERT_EQ(DosOpen(Path("big").c_str(), 0, h), 0);
  std::vector<char> buf(400000);
  std::uint32_t got = 0;
  ASSERT_EQ(DosRead(h, buf.data(), 400000, got), 0);
  ASSERT_EQ(got, big.size());
  EXPECT_EQ(std::memcmp(buf.data(), big.data(), got), 0);
  ASSERT_EQ(DosRead(h, buf.data(), 10, got), 0);
  EXPECT_EQ(got, 0u);
  DosClose(h);
}

// Read system calls made by this process so far (its I/O accounting), or -1.
long HostReads() {
  const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return -1;
  buf[n] = '\0';
  const char* at = std::strstr(buf, "syscr: ");
  return at ? std::strtol(at + 7, nullptr, 10) : -1;
}

// A short count is the file's end: the host said so once within the read,
// and the read after it asks no more. A write through another handle, or a
// seek, makes the next read ask again.
TEST_F(HandlesTest, TheEndOfAFileIsAskedForOnce) {
  const std::string text = "twenty-nine bytes of a file\r\n";
  ASSERT_EQ(text.size(), 29u);
  Put("small", text);
  std::uint16_t h = 0, w = 0;
  ASSERT_EQ(DosOpen(Path("small").c_str(), 0, h), 0);
  std::vector<char> buf(64000);
  std::uint32_t got = 0;
  const long start = HostReads();
  const long looking = HostReads() - start;  // what the look itself costs
  if (start < 0) GTEST_SKIP() << "no I/O accounting (/proc/self/io) here";
  const long before = HostReads();
  ASSERT_EQ(DosRead(h, buf.data(), 64000, got), 0);
  EXPECT_EQ(std::string(buf.data(), got), text);
  ASSERT_EQ(DosRead(h, buf.data(), 64000, got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(HostReads() - before - looking, 2);  // 29 bytes, then the host's 0

  std::uint64_t pos = 0;
  ASSERT_EQ(DosSeek(h, 0, 0, pos), 0);
  ASSERT_EQ(DosRead(h, buf.data(), 64000, got), 0);  // the end met again
  ASSERT_EQ(got, 29u);
  ASSERT_EQ(DosOpen(Path("small").c_str(), 1, w), 0);
  ASSERT_EQ(DosSeek(w, 2, 0, pos), 0);
  std::uint32_t written = 0;
  ASSERT_EQ(DosWrite(w, "more", 4, written), 0);
  ASSERT_EQ(DosRead(h, buf.data(), 64000, got), 0);
  EXPECT_EQ(std::string(buf.data(), got), "more");

  ASSERT_EQ(DosSeek(h, 0, 0, pos), 0);
  ASSERT_EQ(DosRead(h, buf.data(), 64000, got), 0);
  EXPECT_EQ(std::string(buf.data(), got), text + "more");
  DosClose(w);
  DosClose(h);
}

// A reader's seeks move its DOS position exactly, wherever the host's stands:
// the end it is told follows what a write through another handle adds, and
// each read starts where the seeks before it left the handle.
TEST_F(HandlesTest, AReadersSeeksFollowWritesThroughAnotherHandle) {
  Put("grow", "0123456789");
  std::uint16_t h = 0, w = 0;
  ASSERT_EQ(DosOpen(Path("grow").c_str(), 0, h), 0);
  std::uint64_t pos = 0;
  ASSERT_EQ(DosSeek(h, 2, 0, pos), 0);
  EXPECT_EQ(pos, 10u);
  ASSERT_EQ(DosSeek(h, 1, -7, pos), 0);
  EXPECT_EQ(pos, 3u);
  char buf[16];
  std::uint32_t got = 0;
  ASSERT_EQ(DosRead(h, buf, 4, got), 0);
  EXPECT_EQ(std::string(buf, got), "3456");
  EXPECT_NE(DosSeek(h, 1, -8, pos), 0) << "a place before the start";
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, 7u);

  ASSERT_EQ(DosOpen(Path("grow").c_str(), 1, w), 0);
  ASSERT_EQ(DosSeek(w, 2, 0, pos), 0);
  std::uint32_t written = 0;
  ASSERT_EQ(DosWrite(w, "abc", 3, written), 0);
  ASSERT_EQ(DosSeek(h, 2, -4, pos), 0);
  EXPECT_EQ(pos, 9u);
  ASSERT_EQ(DosRead(h, buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "9abc");
  DosClose(w);
  DosClose(h);
}

TEST_F(HandlesTest, SparseFileBeyondFourGiB) {
  const std::uint64_t size = 5ull << 30;
  int fd = ::open(Path("sparse").c_str(), O_CREAT | O_RDWR, 0644);
  ASSERT_GE(fd, 0);
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    GTEST_SKIP() << "the file system here cannot hold a 5 GiB sparse file";
  }
  ASSERT_EQ(::pwrite(fd, "Z", 1, static_cast<off_t>(size - 1)), 1);
  ::close(fd);

  std::uint16_t h = 0;
  ASSERT_EQ(DosOpen(Path("sparse").c_str(), 0, h), 0);
  std::uint64_t pos = 0;
  ASSERT_EQ(DosSeek(h, 2, 0, pos), 0);
  EXPECT_EQ(pos, size);
  ASSERT_EQ(DosSeek(h, 0, static_cast<std::int64_t>(size - 1), pos), 0);
  EXPECT_EQ(pos, size - 1);
  std::uint8_t status = 0;
  ASSERT_EQ(DosIoctlStatus(h, false, status), 0);
  EXPECT_EQ(status, 0xFF);
  char c = 0;
  std::uint32_t got = 0;
  ASSERT_EQ(DosRead(h, &c, 1, got), 0);
  EXPECT_EQ(c, 'Z');
  ASSERT_EQ(DosSeek(h, 1, 0, pos), 0);
  EXPECT_EQ(pos, size);
  ASSERT_EQ(DosIoctlStatus(h, false, status), 0);
  EXPECT_EQ(status, 0x00);
  DosClose(h);
}

TEST_F(HandlesTest, IoctlStatus) {
  Put("f", "ab");
  std::uint16_t h = 0;
  std::uint8_t status = 0x55;
  ASSERT_EQ(DosOpen(Path("f").c_str(), 0, h), 0);
  ASSERT_EQ(DosIoctlStatus(h, false, status), 0);
  EXPECT_EQ(status, 0xFF);
  std::uint64_t pos;
  DosSeek(h, 2, 0, pos);
  ASSERT_EQ(DosIoctlStatus(h, false, status), 0);
  EXPECT_EQ(status, 0x00);
  ASSERT_EQ(DosIoctlStatus(h, true, status), 0);
  EXPECT_EQ(status, 0xFF);
  DosClose(h);
  EXPECT_EQ(DosIoctlStatus(h, false, status), 6);

  // A pipe: ready while data waits, not ready once drained and closed.
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ASSERT_EQ(::write(p[1], "x", 1), 1);
  ::close(p[1]);
  ASSERT_EQ(DosIoctlStatus(static_cast<std::uint16_t>(p[0]), false, status), 0);
  EXPECT_EQ(status, 0xFF);
  char c;
  std::uint32_t got = 0;
  ASSERT_EQ(DosRead(static_cast<std::uint16_t>(p[0]), &c, 10, got), 0);
  EXPECT_EQ(got, 1u);  // a pipe delivers what it has
  ASSERT_EQ(DosIoctlStatus(static_cast<std::uint16_t>(p[0]), false, status), 0);
  EXPECT_EQ(status, 0x00);
  ::close(p[0]);
}

// A real full disk: a small tmpfs mounted for the test.
class FullDiskTest : public HandlesTest {
 protected:
  void SetUp() override {
    HandlesTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "not root: cannot mount a small tmpfs";
    if (::mount("zk-full", tmp_.path().c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(tmp_.path().c_str(), MNT_DETACH);
    HandlesTest::TearDown();
  }
  bool mounted_ = false;
};

TEST_F(FullDiskTest, WritePastTheEndGivesAShortCount) {
  std::uint16_t h = 0;
  ASSERT_EQ(DosCreate(Path("fill").c_str(), 0x20, h), 0);
  std::vector<char> data(256 * 1024, 'q');
  std::uint32_t written = 0;
  ASSERT_EQ(DosWrite(h, data.data(), static_cast<std::uint32_t>(data.size()), written), 0);
  EXPECT_LT(written, data.size());
  EXPECT_GT(written, 0u);
  // Full now: the next write goes nowhere, still as a count.
  std::uint32_t more = 99;
  EXPECT_EQ(DosWrite(h, data.data(), 4096, more), 0);
  EXPECT_EQ(more, 0u);
  support::HeldFile held(h);
  EXPECT_EQ(held.Size(), written);
  // A file that did not fit is never named.
  DosClose(h);
  EXPECT_FALSE(fs::exists(Path("fill")));
}

}  // namespace

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Whatever file stands at a name that is created, the file made there is a
// new, private one without a name while it is written; what stands at the
// name stays as it was until the file is closed whole, and is then replaced:
// a link is replaced, not followed; a file someone else holds open is not
// reused. (What is no file is never replaced: special_files_test.cpp.)
TEST_F(HandlesTest, CreateReplacesWhatStandsAtTheName) {
  struct Case {
    const char* what;
    void (*plant)(const TempDir&, const std::string& at);
  };
  const Case cases[] = {
      {"nothing", [](const TempDir&, const std::string&) {}},
      {"a link to a file elsewhere",
       [](const TempDir& t, const std::string& at) {
         t.Put("victim", "victim");
         ASSERT_EQ(::symlink(t.Path("victim").c_str(), at.c_str()), 0);
       }},
      {"a dangling link",
       [](const TempDir& t, const std::string& at) {
         ASSERT_EQ(::symlink(t.Path("victim").c_str(), at.c_str()), 0);
       }},
      {"a file another process holds open",
       [](const TempDir&, const std::string& at) {
         std::ofstream(at) << "planted";
         ASSERT_EQ(::chmod(at.c_str(), 0666), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path("victim"));
    const std::string at = Path("WORK.TMP");
    std::filesystem::remove(at);
    c.plant(tmp_, at);
    const mode_t planted = ModeOf(at);
    int held = ::open(at.c_str(), O_RDONLY | O_NONBLOCK);
    std::uint16_t h = 0;
    ASSERT_EQ(DosCreate(at.c_str(), 0x20, h), 0);
    // Private while it is written, and nowhere to be seen.
    struct stat st;
    ASSERT_EQ(::fstat(h, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u);
    std::uint32_t n = 0;
    ASSERT_EQ(DosWrite(h, "secret", 6, n), 0);
    EXPECT_EQ(ModeOf(at), planted);
    ASSERT_EQ(DosClose(h), 0);
    EXPECT_TRUE(S_ISREG(ModeOf(at)));
    EXPECT_EQ(Get("WORK.TMP"), "secret");
    EXPECT_FALSE(std::filesystem::exists(Path("victim")) && Get("victim") != "victim");
    if (held >= 0) {
      // The inode the other process holds is not the new file.
      struct stat a, b;
      ASSERT_EQ(::fstat(held, &a), 0);
      ASSERT_EQ(::stat(at.c_str(), &b), 0);
      EXPECT_NE(a.st_ino, b.st_ino);
      ::close(held);
    }
  }
  // Nothing was left beside the name.
  for (const auto& e : fs::directory_iterator(tmp_.path()))
    EXPECT_TRUE(e.path().filename() == "WORK.TMP" || e.path().filename() == "victim") << e.path();
}

// A file written here gets its mode once it is named: what the umask leaves,
// for its group and others no more than the file it is made from allows (that
// one only when it is named: an open file is not guessed at), read and write
// for its owner, read-only when asked.
TEST_F(HandlesTest, CreatedFileTakesItsModeFromTheFileItIsMadeFrom) {
  const mode_t mask = ::umask(022);
  struct Case {
    mode_t source;  // 0: no file open for reading
    bool named;     // the create names it as the file the new one is made from
    std::uint8_t attr;
    mode_t expected;
  };
  const Case cases[] = {
      {0, false, 0x20, 0644},    {0600, true, 0x20, 0600}, {0640, true, 0x20, 0640},
      {0755, true, 0x20, 0755},  {0644, true, 0x21, 0444}, {0444, true, 0x20, 0644},
      {0600, false, 0x20, 0644},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + (c.named ? " named" : ""));
    std::uint16_t src = 0, h = 0;
    if (c.source) {
      Put("src", "x");
      ASSERT_EQ(::chmod(Path("src").c_str(), c.source), 0);
      ASSERT_EQ(DosOpen(Path("src").c_str(), 0, src), 0);
    }
    std::filesystem::remove(Path("NEW.TXT"));
    CreateHow how;
    if (c.named) how.madeFrom = src;
    ASSERT_EQ(DosCreate(Path("NEW.TXT").c_str(), c.attr, h, how), 0);
    struct stat st;
    ASSERT_EQ(::fstat(h, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(DosClose(h), 0);
    EXPECT_EQ(ModeOf(Path("NEW.TXT")) & 0777, c.expected);
    if (c.source) {
      ASSERT_EQ(DosClose(src), 0);
    }
    ::chmod(Path("NEW.TXT").c_str(), 0644);
  }
  ::umask(mask);
}

}  // namespace
