// The built programs on names that are links or no file at all: a rewrite
// through a link keeps the link and rewrites the file it leads to, once; a
// link that another user planted never hands root's rewrite the file it
// points at (a set-ID program); a separate target that is a device, a FIFO
// or standard output is written through and counts as done, and kelmith's
// .MST that is no file is refused and left. Device nodes are made on a tmpfs
// of the test's own mount namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/reliability/file_meta.h"
#include "tests/reliability/rel_util.h"
#include "tests/replacer/zorvane_harness.h"
#include "tests/support/fifo_reader.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kZorvane = ZK_BUILD_DIR "/replacer/zorvane";
const std::string kKelmith = ZK_BUILD_DIR "/linemover/kelmith";

// What an entry is (lstat): the same after a run when it is left alone.
struct Node {
  ino_t ino = 0;
  mode_t mode = 0;
  uid_t uid = 0;
  dev_t rdev = 0;
  std::string link;
  friend bool operator==(const Node&, const Node&) = default;
};

Node NodeOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  Node n{st.st_ino, st.st_mode, st.st_uid, st.st_rdev, ""};
  if (S_ISLNK(st.st_mode)) n.link = fs::read_symlink(path).string();
  return n;
}

std::vector<std::string> List(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct Outcome {
  int code = -1;
  std::string out;
};

// zorvane's dialogue answered on a terminal, in dir.
Outcome Zorvane(const std::string& dir, const std::string& search, const std::string& replacement,
                const std::string& source, const std::string& target) {
  rel::PtyChild child(std::vector<std::string>{kZorvane}, dir);
  child.WaitFor("search:", 10000);
  child.Send(ztest::Answers(search, replacement, source, target));
  Outcome r;
  r.code = child.Wait(30000);
  r.out = child.output();
  return r;
}

Outcome Kelmith(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), kKelmith);
  rel::PtyChild child(args, dir);
  Outcome r;
  r.code = child.Wait(30000);
  r.out = child.output();
  return r;
}

// A source named by a link is rewritten where the link leads, by both
// programs: beside it (and, listed by the same mask, not rewritten a second
// time), in another directory, by an absolute path. The links stay as they
// were, the files keep their modes, and nothing is left beside either.
TEST(LinkSources, BothProgramsRewriteWhereTheLinkLeadsAndKeepTheLink) {
  support::TempDir dir;
  const std::string sub = dir.Path("sub");
  fs::create_directory(sub);
  dir.Put("real.txt", "a b a\n", 0640);
  dir.Put("sub/other.txt", "a\n", 0604);
  dir.Put("sub/lines.txt", "take 1\nleave 2\ntake 3\n", 0640);
  ASSERT_EQ(::symlink("real.txt", dir.Path("l1.txt").c_str()), 0);
  ASSERT_EQ(::symlink("sub/other.txt", dir.Path("l2.txt").c_str()), 0);
  ASSERT_EQ(::symlink((sub + "/lines.txt").c_str(), dir.Path("l3.log").c_str()), 0);
  const Node l1 = NodeOf(dir.Path("l1.txt")), l2 = NodeOf(dir.Path("l2.txt")),
             l3 = NodeOf(dir.Path("l3.log"));

  // Each a doubled once: a second rewrite of real.txt would double it again.
  const Outcome z = Zorvane(dir.path(), "a", "aa", "*.TXT", "*.TXT");
  EXPECT_EQ(z.code, 0) << z.out;
  EXPECT_NE(z.out.find("Files is modified: 2"), std::string::npos) << z.out;
  const Outcome k = Kelmith(dir.path(), {"l3.log", "m", "take"});
  EXPECT_EQ(k.code, 0) << k.out;

  EXPECT_EQ(dir.Get("real.txt"), "aa b aa\n");
  EXPECT_EQ(dir.Get("sub/other.txt"), "aa\n");
  EXPECT_EQ(dir.Get("sub/lines.txt"), "leave 2\n");
  EXPECT_EQ(dir.Get("l3.MST"), "take 1\ntake 3\n");
  EXPECT_EQ(dir.Mode("real.txt"), 0640u);
  EXPECT_EQ(dir.Mode("sub/other.txt"), 0604u);
  EXPECT_EQ(dir.Mode("sub/lines.txt"), 0640u);
  EXPECT_EQ(NodeOf(dir.Path("l1.txt")), l1);
  EXPECT_EQ(NodeOf(dir.Path("l2.txt")), l2);
  EXPECT_EQ(NodeOf(dir.Path("l3.log")), l3);
  EXPECT_EQ(dir.List(),
            (std::vector<std::string>{"l1.txt", "l2.txt", "l3.MST", "l3.log", "real.txt", "sub"}));
  EXPECT_EQ(List(sub), (std::vector<std::string>{"lines.txt", "other.txt"}));
}

// A link that another real user put in a directory anyone may write, leading
// to a set-ID program of root's: root's rewrite by either program does not
// read through it; in a directory of root's that the user may not write,
// root reads through it but does not commit through it. The program and
// the link stay as they were, and nothing of the program's is left with its
// set-ID bit.
TEST(LinkSources, AnotherUsersLinkNeverHandsRootsRewriteTheFileItPointsAt) {
  const int planter = rel::SecondUserUid();
  if (planter < 0) GTEST_SKIP() << "needs root and a second user (useradd) to plant a link";
  struct Case {
    const char* what;
    mode_t dirMode;
    const char* zorvaneSays;  // zorvane's report of the link
  };
  const Case cases[] = {
      {"a sticky directory anyone may write", 01777, "Error 5 of ready NOTES.TXT!"},
      {"a directory of root's", 0755, "Can'not create"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::TempDir dir, bin;
    ASSERT_EQ(::chmod(dir.path().c_str(), c.dirMode), 0);
    const std::string prog = bin.Path("prog");
    bin.Put("prog", "a cat program\n", 04755);
    const std::string link = dir.Path("notes.txt");
    ASSERT_EQ(::symlink(prog.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), static_cast<uid_t>(planter), static_cast<gid_t>(planter)), 0);
    const Node progBefore = NodeOf(prog), linkBefore = NodeOf(link);

    const Outcome z = Zorvane(dir.path(), "cat", "dog", "notes.txt", "notes.txt");
    EXPECT_NE(z.out.find(c.zorvaneSays), std::string::npos) << z.out;
    const Outcome k = Kelmith(dir.path(), {"notes.txt", "m", "cat"});
    EXPECT_EQ(k.code, 1);
    EXPECT_EQ(k.out.find("is modified"), std::string::npos) << k.out;

    EXPECT_EQ(NodeOf(prog), progBefore);
    EXPECT_EQ(bin.Get("prog"), "a cat program\n");
    EXPECT_EQ(NodeOf(link), linkBefore);
    for (const std::string& name : dir.List()) {
      const rel::Meta m = rel::MetaOf(dir.Path(name));
      if (name != "notes.txt") {
        EXPECT_EQ(m.mode & 06000, 0u) << name;
      }
    }
    EXPECT_EQ(bin.List(), std::vector<std::string>{"prog"});
  }
}

// As root in a mount namespace of the test's own, with a tmpfs where the
// nodes are made.
class NodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make device nodes in a mount of its own";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
      GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
    char tmpl[] = "/tmp/zk_rel_nodes_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    path_ = tmpl;
    ASSERT_EQ(::mount("zk_nodes", path_.c_str(), "tmpfs", 0, "mode=0755"), 0)
        << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  std::string path_;
  bool mounted_ = false;
};

// zorvane's separate target that is no file takes the output as the host
// writes to it, and the file counts as done, in the dialogue and from a
// script (exit code 0): the null device, a FIFO that cat reads (cat gets the
// bytes), a link to standard output (the terminal or the pipe shows them).
// Each stays what it was.
TEST_F(NodesTest, ASeparateTargetThatIsNoFileIsWrittenThroughAndCounts) {
  rel::WriteFile(path_ + "/s.txt", "a cat\n", 0644);
  ASSERT_EQ(::mknod((path_ + "/nulldev").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(::mkfifo((path_ + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/proc/self/fd/1", (path_ + "/stdout").c_str()), 0);
  for (const bool script : {false, true}) {
    for (const std::string target : {"nulldev", "fifo", "stdout"}) {
      SCOPED_TRACE(target + (script ? " from a script" : " in the dialogue"));
      const std::string at = path_ + "/" + target;
      const Node before = NodeOf(at);
      const std::vector<std::string> names = List(path_);
      // cat's end is open before the run starts.
      std::optional<support::FifoReader> cat;
      if (target == "fifo") {
        cat.emplace(at, path_ + "/cat.out");
        ASSERT_TRUE(cat->Started());
      }
      Outcome z;
      if (script) {
        const support::ShellResult r = support::RunShell(
            "cd '" + path_ + "' && '" + kZorvane + "' -t " + target + " cat dog s.txt </dev/null");
        z = Outcome{r.code, r.out};
      } else {
        z = Zorvane(path_, "cat", "dog", "S.TXT", target);
      }
      const std::string read = cat ? cat->Wait() : std::string();

      EXPECT_EQ(z.code, 0);
      EXPECT_NE(z.out.find("Files is modified: 1"), std::string::npos) << z.out;
      EXPECT_EQ(z.out.find("Error"), std::string::npos) << z.out;
      if (cat) {
        EXPECT_EQ(read, "a dog\n");
      }
      if (target == "stdout") {
        EXPECT_NE(z.out.find("a dog"), std::string::npos) << z.out;
      }
      ::unlink((path_ + "/cat.out").c_str());
      EXPECT_EQ(NodeOf(at), before);
      EXPECT_EQ(List(path_), names);
      EXPECT_EQ(rel::ReadFile(path_ + "/s.txt"), "a cat\n");
    }
  }
}

// kelmith's .MST that is a FIFO, a device or a link to one is refused with
// its error and left as it is; the source keeps every line, and the moved
// lines are kept in KELMITH.MST.
TEST_F(NodesTest, KelmithsMovedLinesNeverReplaceWhatIsNoFile) {
  struct Case {
    const char* what;
    void (*make)(const std::string& at);
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
      {"the null device",
       [](const std::string& at) {
         ASSERT_EQ(::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
       }},
      {"a link to the null device",
       [](const std::string& at) {
         ASSERT_EQ(::mknod((at + ".dev").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         ASSERT_EQ(::symlink((at + ".dev").c_str(), at.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = path_ + "/" + std::to_string(&c - cases);
    fs::create_directory(dir);
    rel::WriteFile(dir + "/n.txt", "buy milk\ncall bank\n", 0644);
    c.make(dir + "/n.MST");
    const Node before = NodeOf(dir + "/n.MST");

    const Outcome k = Kelmith(dir, {"n.txt", "m", "buy"});
    EXPECT_EQ(k.code, 1);
    EXPECT_NE(k.out.find("Can't write KELMITH.MST. Error DOS: 5!"), std::string::npos) << k.out;
    EXPECT_EQ(NodeOf(dir + "/n.MST"), before);
    EXPECT_EQ(rel::ReadFile(dir + "/n.txt"), "buy milk\ncall bank\n");
    EXPECT_EQ(rel::ReadFile(dir + "/KELMITH.MST"), "buy milk\n");
  }
}

}  // namespace
