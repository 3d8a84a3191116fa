// Both programs in a directory that others may write, as root: a second real
// user who renames away and replaces every entry the moment it appears
// (inotify), in a directory of mode 0777 and one of 1777; and two runs side
// by side in one directory. Each run is made as the host is, without
// nameless files (every new file then waits under a private name, as on FAT
// through FUSE) and without a private directory either (it waits under a
// name beside its own). No file may end up with the other user's bytes and
// root's owner or a set-ID bit, no name holds the other user's file as the
// run's result, and no message names a file the run did not write; where
// the sticky bit protects root's entries the source ends whole, old or new;
// two runs never share a work file.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/file_meta.h"
#include "tests/reliability/rel_util.h"
#include "tests/replacer/reference_replace.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kZorvane = ZK_BUILD_DIR "/replacer/zorvane";
const std::string kKelmith = ZK_BUILD_DIR "/linemover/kelmith";
const std::string kNoTmpfile = ZK_BUILD_DIR "/tests/support/no_tmpfile";
const std::string kPlanted = "PLANTED by another user\n";

// How the host makes the run's new files: put in front of the program, or
// a file system of its own.
struct Host {
  const char* title;
  std::string prefix;
  // The runs go through a bindfs view that shows every entry open to all
  // and ignores chmod, so that no private directory stays private there.
  bool bindfs = false;
};

// As this host is; where seccomp works here, also without O_TMPFILE, and
// without it and mkdir, so that no private directory can be made; and, as
// root with bindfs installed, on a FUSE file system that keeps no modes.
// missing says why the hosts without O_TMPFILE are left out, if they are.
std::vector<Host> Hosts(std::string& missing) {
  std::vector<Host> hosts = {{"nameless files", ""}};
  const support::ShellResult probe = support::RunShell("'" + kNoTmpfile + "' --no-mkdir true");
  if (probe.code != 0) {
    missing = "no_tmpfile cannot refuse O_TMPFILE here (seccomp): " + probe.out;
    return hosts;
  }
  hosts.push_back({"no nameless files", "'" + kNoTmpfile + "' "});
  hosts.push_back({"no nameless files, no private directory", "'" + kNoTmpfile + "' --no-mkdir "});
  // The mounts go in a mount namespace of this process's own, so that none
  // outlives it.
  static const bool ownMounts = ::geteuid() == 0 &&
                                support::RunShell("command -v bindfs").code == 0 &&
                                ::unshare(CLONE_NEWNS) == 0 &&
                                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  if (ownMounts) hosts.push_back({"bindfs keeping no modes", "", true});
  return hosts;
}

std::string Read(const std::string& path) {
  return rel::ReadFile(path);
}

void Write(const std::string& path, const std::string& content, mode_t mode) {
  rel::WriteFile(path, content, mode);
}

// A directory of mode `mode` that the second user may work in. The test puts
// root's files in it and looks at them at `back`, with the modes they
// really have; the runs and the planter work at `dir`: the same directory,
// or the bindfs view of it.
class SharedDir {
 public:
  SharedDir(const Host& host, mode_t mode) {
    ok_ = ::chmod(base_.path().c_str(), 0755) == 0;
    back = base_.Path("shared");
    ok_ = ok_ && ::mkdir(back.c_str(), 0755) == 0 && ::chmod(back.c_str(), mode) == 0;
    dir = back;
    if (!host.bindfs || !ok_) return;
    dir = base_.Path("view");
    ok_ = ::mkdir(dir.c_str(), 0755) == 0 &&
          support::RunShell("bindfs -o allow_other --perms=a+rwx --chmod-ignore '" + back + "' '" +
                            dir + "' </dev/null >/dev/null")
                  .code == 0;
    mounted_ = ok_;
  }
  ~SharedDir() {
    if (mounted_) ::umount2(dir.c_str(), MNT_DETACH);
  }
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;
  bool ok() const { return ok_; }
  std::string dir, back;

 private:
  support::TempDir base_;
  bool ok_ = false, mounted_ = false;
};

// A process of the second user that watches dir and, for every entry of
// someone else's that appears there, renames it away (when the directory
// lets it) and puts a file of its own at the name; the names in spare it
// leaves alone, so that what it does to them after the run is not taken for
// the run's doing.
class Planter {
 public:
  Planter(const std::string& dir, uid_t uid, std::vector<std::string> spare = {}) : dir_(dir) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
      Watch(dir, uid, spare, ready[1]);
      ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    ok_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ready_ = ready[0];
  }
  // Waits until the planter has dealt with every entry that appeared so far.
  void Finish() {
    const int fd = ::open((dir_ + "/" + kDone).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) ::close(fd);
    struct pollfd p = {ready_, POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, 10000) == 1 && ::read(ready_, &c, 1) == 1)
      ::unlink((dir_ + "/" + kDone).c_str());
  }
  ~Planter() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (ready_ >= 0) ::close(ready_);
  }
  bool ok() const { return ok_; }

 private:
  static constexpr const char* kDone = "planter-done";

  static void Watch(const std::string& dir, uid_t uid, const std::vector<std::string>& spare,
                    int ready) {
    const int in = ::inotify_init1(IN_CLOEXEC);
    if (in < 0 || ::inotify_add_watch(in, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) ::_exit(3);
    if (::write(ready, "r", 1) != 1) ::_exit(4);
    alignas(struct inotify_event) char buf[8192];
    unsigned stolen = 0;
    for (;;) {
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n <= 0) continue;
      for (char* p = buf; p < buf + n;) {
        const auto* e = reinterpret_cast<const struct inotify_event*>(p);
        p += sizeof *e + e->len;
        if (e->len == 0) continue;
        const std::string name = e->name;
        if (name == kDone) {
          if (::write(ready, "d", 1) != 1) ::_exit(5);
          continue;
        }
        if (std::find(spare.begin(), spare.end(), name) != spare.end()) continue;
        const std::string path = dir + "/" + name;
        // An entry of someone else's goes away; its name, free then or
        // already, takes a file of the planter's.
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && st.st_uid == uid) continue;
        const std::string away = dir + "/stolen-" + std::to_string(++stolen);
        ::rename(path.c_str(), away.c_str());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
          if (::write(fd, kPlanted.data(), kPlanted.size()) < 0) {
          }
          ::close(fd);
        }
      }
    }
  }
  std::string dir_;
  pid_t pid_ = -1;
  int ready_ = -1;
  bool ok_ = false;
};

// Every file of dir: none with the planter's bytes may carry root's owner or
// a set-ID bit, and none of root's may hold the planter's bytes. "" when so.
std::string CheckNoRightsGiven(const std::string& dir, uid_t planter) {
  std::string problems;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st;
    if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string content = Read(e.path());
    const bool planted = content.rfind(kPlanted, 0) == 0;
    if (planted && (st.st_uid != planter || (st.st_mode & 06000)))
      problems += e.path().filename().string() + " holds the planter's bytes with owner " +
                  std::to_string(st.st_uid) + " and mode " + std::to_string(st.st_mode & 07777) +
                  "; ";
    if (!planted && st.st_uid == planter && (st.st_mode & 06000))
      problems += e.path().filename().string() + " of the planter's has a set-ID bit; ";
  }
  return problems;
}

// Some megabytes of lines, every seventh holding the text looked for; kept
// is what is left of them without it, moved those with it.
std::string Big(const std::string& word, std::string* kept = nullptr,
                std::string* moved = nullptr) {
  std::string s;
  s.reserve(16u << 20);
  for (int i = 0; s.size() < (16u << 20); ++i) {
    const std::string line =
        "line " + std::to_string(i) + (i % 7 ? " plain\n" : " " + word + " here\n");
    s += line;
    if (kept && i % 7) *kept += line;
    if (moved && i % 7 == 0) *moved += line;
  }
  return s;
}

// What a run's report says of the files it names holds: each name a message
// gives (before "!" or ".") is a file the run wrote, not the other user's,
// and where kelmith reports its moved lines under movedName, that file holds
// exactly them. "" when so.
std::string CheckReport(const std::string& dir, const std::string& out,
                        const std::string& movedName, const std::string& moved) {
  std::string problems;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename();
    if (out.find(" " + name + "!") == std::string::npos &&
        out.find(" " + name + ".") == std::string::npos)
      continue;
    if (!fs::is_regular_file(fs::symlink_status(e.path()))) continue;
    if (Read(e.path()).rfind(kPlanted, 0) == 0)
      problems += "the report names " + name + ", the planter's; ";
  }
  if (!movedName.empty() && out.find("Strings with context is writed to") != std::string::npos) {
    const std::string path = dir + "/" + movedName;
    if (!fs::is_regular_file(fs::symlink_status(path)))
      problems += "success reported, but no " + movedName + "; ";
    else if (Read(path) != moved)
      problems += "success reported, but " + movedName + " is not the moved lines (" +
                  Read(path).substr(0, 32) + "); ";
  }
  return problems;
}

struct RunCase {
  const char* title;
  std::string input;         // piped to the program ("" none)
  std::string program;       // the program and its arguments, run in the directory
  std::string target;        // a file of root's that the run replaces ("" none)
  const std::string* after;  // the source's new content (nullptr: it stays)
  std::string moved;         // kelmith: the name its moved lines take ("" none)
};

std::string Shell(const std::string& dir, const std::string& command) {
  return "cd '" + dir + "' && " + command;
}

TEST(SharedDirectory, ASecondUserWhoSwapsEveryEntryGainsNothing) {
  const int uid = rel::SecondUserUid();
  if (uid < 0) GTEST_SKIP() << "needs root and a second user (useradd)";
  std::string kept, moved;
  const std::string text = Big("ab", &kept, &moved);
  std::int64_t count = 0;
  const std::string after = ztest::ReferenceReplace(text, "ab", "xyz", count);
  const RunCase runs[] = {
      {"zorvane through its work file", "", "'" + kZorvane + "' ab xyz prog.txt", "", &after, ""},
      {"zorvane to a target that exists", "", "'" + kZorvane + "' -t '*.bak' ab xyz prog.txt",
       "PROG.BAK", nullptr, ""},
      {"kelmith m", "", "'" + kKelmith + "' prog.txt m ab", "", &kept, "prog.MST"},
      {"kelmith over an older .MST", "y", "'" + kKelmith + "' prog.txt ab", "prog.MST", nullptr,
       "prog.MST"},
  };
  std::string missing;
  for (const Host& host : Hosts(missing)) {
    for (mode_t dirMode : {0777, 01777}) {
      for (const RunCase& r : runs) {
        SCOPED_TRACE(std::string(r.title) + (dirMode & 01000 ? ", sticky, " : ", not sticky, ") +
                     host.title);
        SharedDir shared(host, dirMode);
        ASSERT_TRUE(shared.ok());
        const std::string& dir = shared.back;
        // A set-user-ID program of root's, and root's older result beside it.
        Write(dir + "/prog.txt", text, 04755);
        if (!r.target.empty()) Write(dir + "/" + r.target, "older\n", 04755);
        support::ShellResult result;
        {
          Planter planter(shared.dir, static_cast<uid_t>(uid));
          ASSERT_TRUE(planter.ok());
          const std::string input = r.input.empty() ? "" : "echo " + r.input + " | ";
          result = support::RunShell(Shell(shared.dir, input + host.prefix + r.program +
                                                           (r.input.empty() ? " </dev/null" : "")));
          planter.Finish();
        }
        EXPECT_EQ(CheckNoRightsGiven(dir, static_cast<uid_t>(uid)), "");
        // Where the directory lets it, the other user did act on the entries
        // that appeared: renamed one away, or put a file of its own at a name.
        bool acted = false;
        for (const auto& e : fs::directory_iterator(dir))
          acted = acted || e.path().filename().string().rfind("stolen-", 0) == 0 ||
                  Read(e.path()).rfind(kPlanted, 0) == 0;
        if (!(dirMode & 01000)) {
          EXPECT_TRUE(acted);
        }
        if (dirMode & 01000) {
          // Root's entries cannot be renamed by another user here: the source
          // ends whole, and where it was rewritten, whole and root's still;
          // nor can the files the report names be swapped after the run.
          struct stat st;
          ASSERT_EQ(::stat((dir + "/prog.txt").c_str(), &st), 0);
          const std::string now = Read(dir + "/prog.txt");
          EXPECT_TRUE(now == text || (r.after && now == *r.after)) << now.size() << " bytes";
          EXPECT_EQ(st.st_uid, 0u);
          // A view that ignores chmod leaves the new file the mode it was made with.
          if (!host.bindfs) {
            EXPECT_EQ(st.st_mode & 07777, 04755u);
          }
          EXPECT_EQ(CheckReport(dir, result.out, r.moved, moved), "") << result.out;
        }
      }
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "ran only as the host is: " << missing;
}

// The step from a new file's whole content to its rename, widened to a
// second after each link, in a directory anyone may write: the other user
// who renames and replaces every entry the run makes on its way (the
// private directory, any name beside) never makes its file a result of the
// run, and a message never names a file the run did not write.
TEST(SharedDirectory, TheStepBeforeTheRenameCannotBeWon) {
  const int uid = rel::SecondUserUid();
  if (uid < 0) GTEST_SKIP() << "needs root and a second user (useradd)";
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace";
  std::string kept, moved;
  const std::string text = Big("ab", &kept, &moved);
  std::int64_t count = 0;
  const std::string after = ztest::ReferenceReplace(text, "ab", "xyz", count);
  const std::string widen =
      "/usr/bin/strace -f -qq -o /dev/null -e trace=linkat,renameat2 "
      "-e inject=linkat:delay_exit=1000000 ";
  struct Case {
    const char* title;
    std::string program;
    const std::string* after;  // the source's new content
    std::string moved;         // kelmith: the name the moved lines take
  };
  const Case cases[] = {
      {"zorvane through its work file", "'" + kZorvane + "' ab xyz prog.txt", &after, ""},
      {"kelmith m", "'" + kKelmith + "' prog.txt m ab", &kept, "prog.MST"},
  };
  std::string missing;
  for (const Host& host : Hosts(missing)) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.title) + ", " + host.title);
      SharedDir shared(host, 0777);
      ASSERT_TRUE(shared.ok());
      const std::string& dir = shared.back;
      Write(dir + "/prog.txt", text, 0644);
      support::ShellResult r;
      {
        Planter planter(shared.dir, static_cast<uid_t>(uid),
                        {"prog.txt", "prog.MST", "ZORVANE.TMP", "KELMITH.OUT", "KELMITH.MST"});
        ASSERT_TRUE(planter.ok());
        // strace runs under the launcher, so that the filter holds for the
        // program it starts.
        r = support::RunShell(
            Shell(shared.dir, host.prefix + widen + c.program + " </dev/null 2>&1"));
        planter.Finish();
      }
      EXPECT_EQ(CheckNoRightsGiven(dir, static_cast<uid_t>(uid)), "");
      const std::string now = Read(dir + "/prog.txt");
      EXPECT_TRUE(now == text || now == *c.after) << now.substr(0, 64);
      if (!c.moved.empty()) {
        const std::string path = dir + "/" + c.moved;
        EXPECT_FALSE(fs::exists(path) && Read(path).rfind(kPlanted, 0) == 0)
            << c.moved << " is the planter's";
        // The source lost its lines only where they are under their name.
        if (now == *c.after) {
          EXPECT_TRUE(fs::exists(path) && Read(path) == moved) << r.out;
        }
      }
      EXPECT_EQ(CheckReport(dir, r.out, c.moved, moved), "") << r.out;
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "ran only as the host is: " << missing;
}

// Two runs at once in one directory, started a moment apart: each has work
// files of its own, so every file ends with its new content.
TEST(SharedDirectory, TwoRunsSideBySideEachFinishTheirFile) {
  const std::string text = Big("ab");
  std::int64_t count = 0;
  const std::string after = ztest::ReferenceReplace(text, "ab", "xyz", count);
  const std::string small = "take one\nleave two\nab\n";
  std::int64_t smallCount = 0;
  const std::string smallAfter = ztest::ReferenceReplace(small, "ab", "xyz", smallCount);
  const struct {
    const char* title;
    std::string second;  // the second run, on B.TXT
    std::string bAfter;
    std::string moved;  // b.MST afterwards ("" none)
  } cases[] = {
      {"zorvane with zorvane", "'" + kZorvane + "' ab xyz B.TXT", smallAfter, ""},
      {"zorvane with kelmith m", "'" + kKelmith + "' B.TXT m take", "leave two\nab\n",
       "take one\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    support::TempDir dir;
    Write(dir.Path("A.TXT"), text, 0644);
    Write(dir.Path("B.TXT"), small, 0644);
    std::thread first([&] {
      support::RunShell(Shell(dir.path(), "'" + kZorvane + "' ab xyz A.TXT </dev/null"));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    support::RunShell(Shell(dir.path(), c.second + " </dev/null"));
    first.join();
    EXPECT_TRUE(Read(dir.Path("A.TXT")) == after) << "A.TXT is not its new content";
    EXPECT_EQ(Read(dir.Path("B.TXT")), c.bAfter);
    std::vector<std::string> expected = {"A.TXT", "B.TXT"};
    if (!c.moved.empty()) {
      EXPECT_EQ(Read(dir.Path("B.MST")), c.moved);
      expected = {"A.TXT", "B.MST", "B.TXT"};
    }
    EXPECT_EQ(dir.List(), expected);
  }
}

}  // namespace
