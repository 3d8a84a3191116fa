// What is no file, and links, at the names the layer writes: a target that
// is a device, a FIFO, a socket or a link to one is written through or
// refused, never replaced; a rewrite through a symbolic link replaces the
// file the link leads to and keeps the link; a link that may not be followed
// leaves everything as it was. As root, in a mount namespace of the test's
// own, on tmpfs mounts where the device nodes are made (never the machine's
// /dev).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/testing/seams.h"
#include "tests/support/fifo_reader.h"

using namespace platform;

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// What an entry is, as lstat tells it: it must be the same after a run.
struct Node {
  ino_t ino = 0;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  dev_t rdev = 0;
  std::string link;  // a link's target
  friend bool operator==(const Node&, const Node&) = default;
};

Node NodeOf(const std::string& path) {
  Node n;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return n;
  n = Node{st.st_ino, st.st_mode, st.st_uid, st.st_gid, st.st_rdev, ""};
  if (S_ISLNK(st.st_mode)) n.link = fs::read_symlink(path).string();
  return n;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& content, mode_t mode) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  ::chmod(path.c_str(), mode);
}

// The names in dir, sorted.
std::vector<std::string> List(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A UNIX socket bound at path; its descriptor (the test closes it).
int BindSocket(const std::string& path) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un a {};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (s < 0 || ::bind(s, reinterpret_cast<struct sockaddr*>(&a), sizeof a) != 0) return -1;
  return s;
}

using Cat = support::FifoReader;

// A mount namespace of the test's own with a tmpfs at root(), and a second
// one at far() without devices, another file system for links to lead to.
class SpecialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFaults();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make device nodes in a mount of its own";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
      GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
    char tmpl[] = "/tmp/zk_nodes_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    ASSERT_EQ(::mount("zk_nodes", root_.c_str(), "tmpfs", 0, "mode=0755"), 0)
        << std::strerror(errno);
    ASSERT_EQ(::mkdir(far().c_str(), 0755), 0);
    ASSERT_EQ(::mount("zk_far", far().c_str(), "tmpfs", MS_NODEV, "mode=0755"), 0)
        << std::strerror(errno);
  }
  void TearDown() override {
    ClearFaults();
    if (root_.empty()) return;
    ::umount2(far().c_str(), MNT_DETACH);
    ::umount2(root_.c_str(), MNT_DETACH);
    ::rmdir(root_.c_str());
  }
  std::string root() const { return root_; }
  std::string far() const { return root_ + "/far"; }
  // A fresh directory below base for one case.
  std::string Fresh(const std::string& base) {
    const std::string dir = base + "/case" + std::to_string(++cases_);
    fs::create_directories(dir);
    return dir;
  }

 private:
  std::string root_;
  int cases_ = 0;
};

// A target that is no file takes what is written as the host writes to it
// (the null device swallows it, the full device takes none, cat reads it
// from a FIFO) or is refused with 5; in every case the entry stays what it
// was, and nothing else appears beside it.
TEST_F(SpecialFilesTest, ATargetThatIsNoFileIsWrittenThroughOrRefusedNeverReplaced) {
  struct Case {
    const char* what;
    // Makes the target at `at` in dir (and whatever it needs there).
    std::function<void(const std::string& dir, const std::string& at)> make;
    std::uint8_t create;    // what DosCreate answers
    std::uint32_t written;  // bytes of "data" that go
    bool catReads = false;  // cat reads the FIFO at `at`, and must get them
    bool inFar = false;     // made on the file system without devices
  };
  auto chr = [](unsigned minor) {
    return [minor](const std::string&, const std::string& at) {
      ASSERT_EQ(::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, minor)), 0);
    };
  };
  auto linkTo = [](const char* name, std::function<void(const std::string&)> make) {
    return [name, make](const std::string& dir, const std::string& at) {
      make(dir + "/" + name);
      ASSERT_EQ(::symlink(name, at.c_str()), 0);
    };
  };
  auto fifo = [](const std::string&, const std::string& at) {
    ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
  };
  std::vector<int> sockets;
  auto sock = [&](const std::string& at) { sockets.push_back(BindSocket(at)); };
  const Case cases[] = {
      {"the null device", chr(3), 0, 4},
      {"the full device", chr(7), 0, 0},
      {"a link to the null device",
       linkTo("nul0",
              [](const std::string& p) { ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)); }),
       0, 4},
      {"another user's link to the null device",
       [](const std::string& dir, const std::string& at) {
         ASSERT_EQ(::mknod((dir + "/nul0").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         ASSERT_EQ(::symlink("nul0", at.c_str()), 0);
         ASSERT_EQ(::lchown(at.c_str(), kNobody, kNogroup), 0);
       },
       5, 0},
      {"a FIFO that cat reads", fifo, 0, 4, true},
      {"a FIFO that nobody reads", fifo, 5, 0},
      {"another user's FIFO in a sticky directory anyone may write",
       [](const std::string& dir, const std::string& at) {
         ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
         ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
         ASSERT_EQ(::chown(at.c_str(), kNobody, kNogroup), 0);
       },
       5, 0, true},
      {"a socket", [&](const std::string&, const std::string& at) { sock(at); }, 5, 0},
      {"a link to a socket", linkTo("sock0", sock), 5, 0},
      {"a block device where devices cannot be opened",
       [](const std::string&, const std::string& at) {
         ASSERT_EQ(::mknod(at.c_str(), S_IFBLK | 0666, makedev(7, 0)), 0);
       },
       5, 0, false, true},
      {"a directory",
       [](const std::string&, const std::string& at) { ASSERT_EQ(::mkdir(at.c_str(), 0755), 0); },
       5, 0},
      {"a link to a directory",
       linkTo("sub", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }), 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = Fresh(c.inFar ? far() : root());
    const std::string at = dir + "/target";
    c.make(dir, at);
    const Node before = NodeOf(at);
    const std::vector<std::string> names = List(dir);
    std::vector<Node> pointed;
    for (const std::string& n : names) pointed.push_back(NodeOf(dir + "/" + n));

    std::optional<Cat> cat;
    if (c.catReads) cat.emplace(at, root() + "/cat.out");
    std::uint16_t h = 0;
    ASSERT_EQ(DosCreate(at.c_str(), 0x20, h), c.create);
    if (c.create == 0) {
      std::uint32_t n = 0;
      EXPECT_EQ(DosWrite(h, "data", 4, n), 0);
      EXPECT_EQ(n, c.written);
      EXPECT_EQ(DosClose(h), 0);
    }
    if (cat) {
      EXPECT_EQ(cat->Wait(), c.create == 0 ? "data" : "");
    }
    EXPECT_EQ(NodeOf(at), before);
    EXPECT_EQ(List(dir), names);
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(NodeOf(dir + "/" + names[i]), pointed[i]);
  }
  for (int s : sockets) ::close(s);
}

// A link to /proc/self/fd/1, as /dev/stdout is, stands for whatever the
// process's standard output is: a pipe and a file get the bytes (the file
// truncated first, as the shell's '>' does), a socket cannot be opened and is
// refused; the link stays as it was.
TEST_F(SpecialFilesTest, ALinkToStandardOutputWritesToWhatItIs) {
  const std::string link = root() + "/stdout";
  ASSERT_EQ(::symlink("/proc/self/fd/1", link.c_str()), 0);
  const Node before = NodeOf(link);
  enum Kind { kPipe, kFile, kSocket };
  struct Case {
    const char* what;
    Kind kind;
    std::uint8_t create;
  };
  const Case cases[] = {{"a pipe", kPipe, 0}, {"a file", kFile, 0}, {"a socket", kSocket, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2] = {-1, -1};
    const std::string file = root() + "/out.txt";
    if (c.kind == kPipe) {
      ASSERT_EQ(::pipe(ends), 0);
    }
    if (c.kind == kFile) {
      Write(file, "an old and longer content", 0644);
      ends[1] = ::open(file.c_str(), O_WRONLY);
    }
    if (c.kind == kSocket) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    }
    ASSERT_GE(ends[1], 0);
    // Standard output is that end while the services run; no test output
    // goes there meanwhile.
    std::fflush(stdout);
    const int saved = ::dup(1);
    ::dup2(ends[1], 1);
    std::uint16_t h = 0;
    std::uint32_t n = 0;
    const std::uint8_t created = DosCreate(link.c_str(), 0x20, h);
    const std::uint8_t wrote = created == 0 ? DosWrite(h, "data", 4, n) : 0;
    const std::uint8_t closed = created == 0 ? DosClose(h) : 0;
    ::dup2(saved, 1);
    ::close(saved);
    ::close(ends[1]);

    EXPECT_EQ(created, c.create);
    EXPECT_EQ(wrote, 0);
    EXPECT_EQ(closed, 0);
    if (c.create == 0) {
      EXPECT_EQ(n, 4u);
    }
    if (c.kind == kPipe) {
      char buf[16] = {};
      EXPECT_EQ(::read(ends[0], buf, sizeof buf), 4);
      EXPECT_STREQ(buf, "data");
    }
    if (c.kind == kFile) {
      EXPECT_EQ(Read(file), "data");
    }
    if (ends[0] >= 0) ::close(ends[0]);
    EXPECT_EQ(NodeOf(link), before);
  }
}

// What a name turns into while a target is written, or what stands at the
// name a finished work file is renamed onto, is never renamed over when it
// is no file: the target's close and the rename are refused (5), the entry
// stays, and only the work file is kept, under its own name.
TEST_F(SpecialFilesTest, ANameThatIsNoFileIsNeverRenamedOver) {
  struct Case {
    const char* what;
    void (*make)(const std::string& at);
    bool linked = false;  // a link to what is made beside it
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
      {"a character device",
       [](const std::string& at) {
         ASSERT_EQ(::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
       }},
      {"a link to a FIFO",
       [](const std::string& at) {
         ASSERT_EQ(::mkfifo((at + ".fifo").c_str(), 0644), 0);
         ASSERT_EQ(::symlink((at + ".fifo").c_str(), at.c_str()), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = Fresh(root());
    const std::string target = dir + "/target", named = dir + "/named";
    std::uint16_t h = 0;
    std::uint32_t n = 0;
    // A target created while its name was free.
    ASSERT_EQ(DosCreate(target.c_str(), 0x20, h), 0);
    ASSERT_EQ(DosWrite(h, "data", 4, n), 0);
    c.make(target);
    const Node there = NodeOf(target);
    EXPECT_EQ(DosClose(h), 5);
    EXPECT_EQ(NodeOf(target), there);
    // A work file renamed onto such a name.
    c.make(named);
    const Node stands = NodeOf(named);
    CreateHow work;
    work.work = true;
    ASSERT_EQ(DosCreate((dir + "/ZORVANE.TMP").c_str(), 0x20, h, work), 0);
    ASSERT_EQ(DosWrite(h, "data", 4, n), 0);
    ASSERT_EQ(DosClose(h), 0);
    EXPECT_EQ(DosRename((dir + "/ZORVANE.TMP").c_str(), named.c_str()), 5);
    EXPECT_EQ(NodeOf(named), stands);
    EXPECT_EQ(Read(dir + "/ZORVANE.TMP"), "data");
    std::vector<std::string> expected = {"ZORVANE.TMP", "named", "target"};
    if (c.linked) expected = {"ZORVANE.TMP", "named", "named.fifo", "target", "target.fifo"};
    EXPECT_EQ(List(dir), expected);
  }
}

// The steps of a rewrite through the work file, as the programs make them:
// the source read through its name, the work file made from it, the source
// erased and the work file renamed onto its name. Each code, 0 when the step
// was not reached.
struct RewriteCodes {
  std::uint8_t open = 0, erase = 0, rename = 0;
};
RewriteCodes Rewrite(const std::string& dir, const std::string& source,
                     const std::string& content) {
  RewriteCodes r;
  std::uint16_t src = 0, h = 0;
  if ((r.open = DosOpen(source.c_str(), 0, src))) return r;
  CreateHow how;
  how.work = true;
  how.madeFrom = src;
  const std::string work = dir + "/ZORVANE.TMP";
  EXPECT_EQ(DosCreate(work.c_str(), 0x20, h, how), 0);
  std::uint32_t n = 0;
  EXPECT_EQ(DosWrite(h, content.data(), static_cast<std::uint32_t>(content.size()), n), 0);
  EXPECT_EQ(DosClose(h), 0);
  EXPECT_EQ(DosClose(src), 0);
  if ((r.erase = DosDelete(source.c_str()))) return r;
  r.rename = DosRename(work.c_str(), source.c_str());
  return r;
}

// The parameter: the file system makes no nameless files.
class LinkRewriteTest : public SpecialFilesTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    SpecialFilesTest::SetUp();
    if (GetParam()) RefuseAnonymousFiles();
  }
};

// A source that is a link this user may follow is rewritten where the link
// leads: beside it, in another directory (relative and absolute), at the end
// of a chain, on another file system, or from a sticky directory whose owner
// owns the link. The links stay as they were; the file keeps its own mode
// and owner; nothing is left in either directory.
TEST_P(LinkRewriteTest, ARewriteThroughALinkReplacesTheFileItLeadsToAndKeepsTheLink) {
  enum Where { kBeside, kOtherDir, kOtherFs };
  struct Case {
    const char* what;
    Where where;  // where the file is: in src, in the directory b beside it, on far()
    // The links, from src/l.txt (the first) to the file: a path below src
    // and its target ("@": the file's absolute path).
    std::vector<std::pair<std::string, std::string>> links;
    bool stickyOwners = false;  // src is 1777 and nobody's, and so are the links
  };
  const Case cases[] = {
      {"beside it", kBeside, {{"l.txt", "real.txt"}}},
      {"in another directory", kOtherDir, {{"l.txt", "../b/real.txt"}}},
      {"by an absolute path", kOtherDir, {{"l.txt", "@"}}},
      {"at the end of a chain",
       kOtherDir,
       {{"l.txt", "l2"}, {"l2", "../b/l3"}, {"../b/l3", "real.txt"}}},
      {"on another file system", kOtherFs, {{"l.txt", "@"}}},
      {"from a sticky directory whose owner owns the link",
       kOtherDir,
       {{"l.txt", "../b/real.txt"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = Fresh(root());
    const std::string src = base + "/a";
    fs::create_directories(src);
    fs::create_directories(base + "/b");
    const std::string fileDir = c.where == kBeside     ? src
                                : c.where == kOtherDir ? base + "/b"
                                                       : Fresh(far());
    const std::string file = fileDir + "/real.txt";
    Write(file, "old content", 0640);
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNogroup), 0);
    std::vector<std::string> linkPaths;
    for (const auto& [path, to] : c.links) {
      const std::string at = src + "/" + path;
      ASSERT_EQ(::symlink((to == "@" ? file : to).c_str(), at.c_str()), 0);
      if (c.stickyOwners) {
        ASSERT_EQ(::lchown(at.c_str(), kNobody, kNogroup), 0);
      }
      linkPaths.push_back(at);
    }
    if (c.stickyOwners) {
      ASSERT_EQ(::chmod(src.c_str(), 01777), 0);
      ASSERT_EQ(::chown(src.c_str(), kNobody, kNogroup), 0);
    }
    std::vector<Node> links;
    for (const std::string& p : linkPaths) links.push_back(NodeOf(p));
    const std::vector<std::string> srcNames = List(src), fileNames = List(fileDir);
    struct stat old;
    ASSERT_EQ(::stat(file.c_str(), &old), 0);

    const RewriteCodes r = Rewrite(src, src + "/l.txt", "new content");
    EXPECT_EQ(r.open, 0);
    EXPECT_EQ(r.erase, 0);
    EXPECT_EQ(r.rename, 0);

    for (std::size_t i = 0; i < linkPaths.size(); ++i) EXPECT_EQ(NodeOf(linkPaths[i]), links[i]);
    EXPECT_EQ(Read(file), "new content");
    struct stat now;
    ASSERT_EQ(::lstat(file.c_str(), &now), 0);
    EXPECT_TRUE(S_ISREG(now.st_mode));
    EXPECT_NE(now.st_ino, old.st_ino);  // a new file took the name in one step
    EXPECT_EQ(now.st_mode, old.st_mode);
    EXPECT_EQ(now.st_uid, kNobody);
    EXPECT_EQ(now.st_gid, kNogroup);
    EXPECT_EQ(List(src), srcNames);
    EXPECT_EQ(List(fileDir), fileNames);
  }
}

// A link that leads to nothing, that may not be followed (another user's in
// a sticky directory anyone may write: not even read through; another
// user's elsewhere: read, but not committed through), or that leads to a
// file on a read-only file system: the step that meets it fails, and the
// link and the file stay as they were (a root set-ID program keeps its
// bits); a finished work file is kept under its own name.
TEST_P(LinkRewriteTest, ALinkThatMayNotBeFollowedLeavesEverythingAsItWas) {
  struct Case {
    const char* what;
    std::uint8_t open, rename;  // what the read and the commit's rename answer
    bool sticky = false;        // the link's directory is 1777
    bool foreign = false;       // the link is nobody's
    bool dangling = false;
    bool readOnly = false;  // the file is on a read-only file system
  };
  const Case cases[] = {
      {"a link to nothing", 2, 0, false, false, true},
      {"another user's link in a sticky directory anyone may write", 5, 0, true, true},
      {"another user's link in a directory of root's", 0, 5, false, true},
      {"a link to a file on a read-only file system", 0, 150, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string src = Fresh(root());
    const std::string fileDir = Fresh(far());
    const std::string file = fileDir + "/prog";
    if (!c.dangling) {
      Write(file, "a program", 04755);
      ASSERT_EQ(::chmod(file.c_str(), 04755), 0);
    }
    const std::string link = src + "/l.txt";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    if (c.foreign) {
      ASSERT_EQ(::lchown(link.c_str(), kNobody, kNogroup), 0);
    }
    if (c.sticky) {
      ASSERT_EQ(::chmod(src.c_str(), 01777), 0);
    }
    if (c.readOnly) {
      ASSERT_EQ(
          ::mount("zk_far", far().c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NODEV, nullptr), 0)
          << std::strerror(errno);
    }
    const Node linkBefore = NodeOf(link), fileBefore = NodeOf(file);

    const RewriteCodes r = Rewrite(src, link, "new content");
    if (c.readOnly) ::mount("zk_far", far().c_str(), nullptr, MS_REMOUNT | MS_NODEV, nullptr);
    EXPECT_EQ(r.open, c.open);
    EXPECT_EQ(r.erase, 0);
    EXPECT_EQ(r.rename, c.rename);

    EXPECT_EQ(NodeOf(link), linkBefore);
    EXPECT_EQ(NodeOf(file), fileBefore);
    if (!c.dangling) {
      EXPECT_EQ(Read(file), "a program");
    }
    if (c.open == 0) {
      EXPECT_EQ(List(src), (std::vector<std::string>{"ZORVANE.TMP", "l.txt"}));
      EXPECT_EQ(Read(src + "/ZORVANE.TMP"), "new content");
    } else {
      EXPECT_EQ(List(src), std::vector<std::string>{"l.txt"});
    }
    EXPECT_EQ(List(fileDir),
              c.dangling ? std::vector<std::string>{} : std::vector<std::string>{"prog"});
  }
}

INSTANTIATE_TEST_SUITE_P(Dos, LinkRewriteTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PrivateNames" : "Nameless";
                         });

}  // namespace
