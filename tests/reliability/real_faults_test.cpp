// Real faults instead of injected ones: a full disk and a read-only file
// system (small tmpfs mounts, in a mount namespace of the test's own, so
// root only), and a source that disappears while the file list is walked.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "linemover/kelmith.h"
#include "platform/testing/seams.h"
#include "tests/linemover/kelmith_harness.h"
#include "tests/reliability/rel_util.h"
#include "tests/replacer/zorvane_harness.h"

namespace {

using platform::Service;

// A tmpfs of `kib` KiB, mounted for the test in a mount namespace that only
// this process (and its children) sees; it goes away with the process.
class Mounted : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
      GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
    char tmpl[] = "/tmp/zk_rel_mnt_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    path_ = tmpl;
  }
  void TearDown() override {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  void Mount(unsigned kib) {
    std::string opts = "size=" + std::to_string(kib) + "k,mode=0755";
    ASSERT_EQ(::mount("zk_rel", path_.c_str(), "tmpfs", 0, opts.c_str()), 0)
        << std::strerror(errno);
    mounted_ = true;
  }
  void MakeReadOnly() {
    ASSERT_EQ(::mount("zk_rel", path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
  }
  // Empties the file system (read-write again) for the next case.
  void Clear() {
    ::mount("zk_rel", path_.c_str(), nullptr, MS_REMOUNT, nullptr);
    for (const auto& [name, content] : rel::ReadDir(path_)) ::unlink((path_ + "/" + name).c_str());
  }
  void Put(const std::string& name, const std::string& content) const {
    kt::WriteFile(path_ + "/" + name, content);
  }

  std::string path_;
  bool mounted_ = false;
};

std::string Big(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "take ab line " + std::to_string(s.size()) + "\r\n";
  return s;
}

std::string Reports(const std::string& screen) {
  std::string after = ztest::AfterDialogue(screen);
  std::string out;
  std::size_t at = 0;
  while (at < after.size()) {
    std::size_t eol = after.find('\n', at);
    std::string line = after.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
    at = eol == std::string::npos ? after.size() : eol + 1;
    if (line.empty() || line.rfind("Count of replace in ", 0) == 0 || line.rfind("      ", 0) == 0)
      continue;
    out += line + "\n";
  }
  return out;
}

kt::RunResult Kelmith(const std::string& dir, bool deleteMode) {
  return kt::RunForked([&] {
    if (::chdir(dir.c_str()) != 0) ::_exit(98);
    std::vector<std::string> args = {"kelmith", "list.txt"};
    if (deleteMode) args.push_back("m");
    args.push_back("take");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    KelmithMain(static_cast<int>(args.size()), argv.data());
  });
}

TEST_F(Mounted, FullDisk) {
  Mount(256);
  const std::string big = Big(150 * 1024);
  std::int64_t n = 0;
  struct Case {
    const char* title;
    std::string replacement, target;
    std::string report;  // "" for a run that succeeds
    bool changed;        // A.TXT has its new content afterwards
  };
  const Case cases[] = {
      {"through the work file", "xyz", "*.TXT", "C: full!\n   Work is terminated!\n", false},
      {"to a separate target", "xyz", "*.OUT", "C: full!\n   Work is terminated!\n", false},
      {"no room for the work file: redone in place", "cd", "*.TXT", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Clear();
    Put("A.TXT", big);
    ztest::RunResult r =
        ztest::RunZorvane(path_, {ztest::Answers("ab", c.replacement, "*.TXT", c.target)});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Reports(r.screen), c.report) << r.screen;
    const std::string expected = ztest::ReferenceReplace(big, "ab", c.replacement, n);
    EXPECT_EQ(rel::ReadDir(path_), (rel::Files{{"A.TXT", c.changed ? expected : big}}));
  }

  Clear();
  Put("list.txt", big);
  kt::RunResult k = Kelmith(path_, true);
  // To a pipe: the plain report, the error on standard error too.
  EXPECT_EQ(k.code, 1);
  EXPECT_EQ(k.err, "Disk  full!\n");
  const std::string full = "Disk  full!\n";
  EXPECT_EQ(k.out.substr(k.out.size() - std::min(k.out.size(), full.size())), full) << k.out;
  EXPECT_EQ(rel::ReadDir(path_)["list.txt"], big);
}

TEST_F(Mounted, ReadOnlyFileSystem) {
  Mount(256);
  struct Case {
    const char* title;
    std::string replacement, target, report;
  };
  const Case cases[] = {
      {"through the work file", "xyz", "*.TXT", "Error 150 of write A.TXT!\n"},
      {"to a separate target", "xyz", "*.OUT", "Error 150 of write A.OUT!\n"},
      {"the work file, then in place", "cd", "*.TXT", "Error 150 of write A.TXT!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Clear();
    Put("A.TXT", "xxabyyab");
    MakeReadOnly();
    ztest::RunResult r =
        ztest::RunZorvane(path_, {ztest::Answers("ab", c.replacement, "*.TXT", c.target)});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Reports(r.screen), c.report) << r.screen;
    EXPECT_EQ(rel::ReadDir(path_), (rel::Files{{"A.TXT", "xxabyyab"}}));
  }

  // kelmith m is told that the source cannot lose its lines before it
  // makes anything; plain kelmith only finds no room for its .MST.
  for (const bool deleteMode : {false, true}) {
    SCOPED_TRACE(deleteMode ? "kelmith m" : "kelmith");
    Clear();
    Put("list.txt", "take 1\r\nleave 2\r\n");
    MakeReadOnly();
    kt::RunResult k = Kelmith(path_, deleteMode);
    EXPECT_EQ(k.code, 1);
    const std::string msg = deleteMode ? "Can't write list.txt. Error DOS: 150!\n"
                                       : "Can't write KELMITH.MST. Error DOS: 150!\n";
    EXPECT_EQ(k.err, msg);
    EXPECT_EQ(k.out.substr(k.out.size() - std::min(k.out.size(), msg.size())), msg) << k.out;
    EXPECT_EQ(rel::ReadDir(path_), (rel::Files{{"list.txt", "take 1\r\nleave 2\r\n"}}));
  }
}

// The second source goes away after the list was built, just before it is
// opened: it is reported as not found, the first file keeps its result and
// the third is left alone.
std::string removeWhat;
void RemoveNow() {
  ::unlink(removeWhat.c_str());
}

TEST(SourceRemoved, WhileTheListIsWalked) {
  ztest::TempDir dir;
  dir.Put("A.TXT", "1 ab");
  dir.Put("B.TXT", "2 ab");
  dir.Put("C.TXT", "3 ab");
  removeWhat = dir.Path("B.TXT");
  ztest::RunResult r =
      ztest::RunZorvane(dir.path(), {ztest::Answers("ab", "xyz", "*.TXT", "*.TXT")}, [] {
        platform::ClearFaults();
        // Opens are those of the readers: A, B, C.
        platform::InjectHook(Service::Open, 2, &RemoveNow);
      });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(Reports(r.screen), "B.TXT not find!\n   Work is terminated!\n") << r.screen;
  EXPECT_EQ(rel::ReadDir(dir.path()), (rel::Files{{"A.TXT", "1 xyz"}, {"C.TXT", "3 ab"}}));

  // The line mover's source goes away between the command line and the open.
  kt::TempDir kdir;
  kt::WriteFile(kdir / "list.txt", "take 1\r\n");
  removeWhat = kdir / "list.txt";
  kt::RunResult k = kt::RunForked([&] {
    if (::chdir(kdir.path().c_str()) != 0) ::_exit(98);
    platform::ClearFaults();
    platform::InjectHook(Service::Open, 1, &RemoveNow);
    char a0[] = "kelmith", a1[] = "list.txt", a2[] = "take";
    char* argv[] = {a0, a1, a2, nullptr};
    KelmithMain(3, argv);
  });
  EXPECT_EQ(k.code, 1);
  const std::string msg = "File list.txt not found!\n";
  EXPECT_EQ(k.err, msg);
  EXPECT_EQ(k.out.substr(k.out.size() - std::min(k.out.size(), msg.size())), msg) << k.out;
  EXPECT_TRUE(rel::ReadDir(kdir.path()).empty());
}

}  // namespace
