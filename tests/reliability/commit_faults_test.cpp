// Every system call of a commit fails in turn on the real host (strace's
// fault injection: EIO, EXDEV, EROFS, ENOSPC, or a SIGKILL on entry), for
// each way the programs put a result in place: zorvane through its work file
// and through the work file it may redo in place, zorvane over an existing
// target, kelmith over an existing .MST and kelmith m. After each, every name
// holds its old content or its new one with what it had, nothing is left but
// a whole result under a name of its own, and the next run in that directory
// finishes the work. A read-only source, run twice in every mode, and kelmith
// stopped at its question or in its pass, never block the run that follows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/file_meta.h"
#include "tests/reliability/rel_util.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kZorvane = ZK_BUILD_DIR "/replacer/zorvane";
const std::string kKelmith = ZK_BUILD_DIR "/linemover/kelmith";
const std::string kStrace = "/usr/bin/strace";

using rel::IsUniqueName;
using rel::Meta;
using rel::MetaOf;

std::string Read(const std::string& path) {
  return rel::ReadFile(path);
}

void Write(const std::string& path, const std::string& content, mode_t mode) {
  rel::WriteFile(path, content, mode);
}

// One way of putting a result in place.
struct Commit {
  const char* title;
  std::string command;  // run in the directory (the program and its arguments)
  std::string input;    // piped to it
  std::string source, before, after;
  std::string target, targetBefore, targetAfter;  // "" when none
};

std::vector<Commit> Commits() {
  const std::string notes = "a cat\r\nno dog\nthe cat sat\r\nlast";
  const std::string moved = "a cat\r\nthe cat sat\r\n";
  return {
      {"zorvane through the work file", "'" + kZorvane + "' cat tiger notes.txt", "", "notes.txt",
       notes, "a tiger\r\nno dog\nthe tiger sat\r\nlast", "", "", ""},
      {"zorvane, equal lengths", "'" + kZorvane + "' cat cow notes.txt", "", "notes.txt", notes,
       "a cow\r\nno dog\nthe cow sat\r\nlast", "", "", ""},
      {"zorvane over an existing target", "'" + kZorvane + "' -t '*.bak' cat tiger notes.txt", "",
       "notes.txt", notes, notes, "NOTES.BAK", "older\n",
       "a tiger\r\nno dog\nthe tiger sat\r\nlast"},
      {"kelmith over an existing .MST", "'" + kKelmith + "' notes.txt cat", "y", "notes.txt", notes,
       notes, "notes.MST", "older\n", moved},
      {"kelmith m", "'" + kKelmith + "' notes.txt m cat", "y", "notes.txt", notes, "no dog\nlast",
       "notes.MST", "older\n", moved},
  };
}

class CommitFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kZorvane.c_str(), X_OK) != 0 || ::access(kKelmith.c_str(), X_OK) != 0)
      GTEST_SKIP() << "the programs are not built";
  }
  // A fresh directory with the commit's files: the source private, with an
  // ACL entry and a user attribute where the file system has them.
  std::string Prepare(const Commit& c) {
    const std::string dir = tmp_.Path("run");
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write(dir + "/" + c.source, c.before, 0640);
    acl_ = std::system(
               ("setfacl -m u:nobody:r '" + dir + "/" + c.source + "' 2>/dev/null").c_str()) == 0;
    ::setxattr((dir + "/" + c.source).c_str(), "user.note", "kept", 4, 0);
    if (!c.target.empty()) Write(dir + "/" + c.target, c.targetBefore, 0640);
    return dir;
  }
  // Runs c in dir, under strace with the given options when there are any.
  support::ShellResult Run(const Commit& c, const std::string& dir,
                           const std::string& strace = "") {
    std::string command = c.command;
    if (!strace.empty())
      command = "'" + kStrace + "' -f -qq -o /dev/null " + strace + " " + command;
    return support::RunShell("cd '" + dir + "' && printf '" + c.input + "' | " + command +
                             " >/dev/null");
  }
  support::TempDir tmp_;
  bool acl_ = false;
};

// How often a clean run of c makes each of the calls.
std::map<std::string, unsigned> CallsOf(CommitFaults& t, const Commit& c, const std::string& dir,
                                        const std::string& calls) {
  const std::string log = dir + ".trace";
  support::RunShell("cd '" + dir + "' && printf '" + c.input + "' | '" + kStrace + "' -f -qq -o '" +
                    log + "' -e trace=" + calls + " " + c.command + " >/dev/null");
  (void)t;
  const std::map<std::string, unsigned> counts = rel::CountCalls(Read(log));
  fs::remove(log);
  return counts;
}

// A file system that keeps no modes, owners or extended attributes (FAT,
// exFAT and NTFS through FUSE answer ENOSYS, EOPNOTSUPP or EPERM) is no
// failure: every commit goes on, its result is whole, and nothing is left
// beside it.
TEST_F(CommitFaults, AttributesAFileSystemCannotKeepAreNoFailure) {
  if (::access(kStrace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  for (const Commit& c : Commits()) {
    for (const char* fault : {"ENOSYS", "EOPNOTSUPP", "EPERM"}) {
      SCOPED_TRACE(std::string(c.title) + ", " + fault);
      const std::string dir = Prepare(c);
      const support::ShellResult r =
          Run(c, dir,
              std::string("-e trace=fchmod,fchown,fsetxattr -e inject=fchmod,fchown,fsetxattr:"
                          "error=") +
                  fault);
      EXPECT_EQ(r.code, 0) << r.out;
      EXPECT_EQ(Read(dir + "/" + c.source), c.after);
      std::size_t names = 1;
      if (!c.target.empty()) {
        EXPECT_EQ(Read(dir + "/" + c.target), c.targetAfter);
        ++names;
      }
      EXPECT_EQ(rel::ReadDir(dir).size(), names) << "something was left beside the result";
    }
  }
}

TEST_F(CommitFaults, EveryCallOfACommitFailsOrIsKilledInTurn) {
  if (::access(kStrace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const char* const kCalls =
      "linkat,link,renameat2,renameat,rename,unlinkat,unlink,fchmod,fchown,fchownat,fsetxattr,"
      "write";
  const char* const kFaults[] = {"error=EIO", "error=EXDEV", "error=EROFS", "error=ENOSPC",
                                 "signal=KILL"};
  for (const Commit& c : Commits()) {
    SCOPED_TRACE(c.title);
    std::string dir = Prepare(c);
    const Meta meta = MetaOf(dir + "/" + c.source);
    const std::map<std::string, unsigned> calls = CallsOf(*this, c, dir, kCalls);
    ASSERT_TRUE(calls.count("renameat2") || calls.count("linkat")) << "no commit seen";
    for (const auto& [call, count] : calls) {
      for (unsigned n = 1; n <= count && n <= 3; ++n) {
        for (const char* fault : kFaults) {
          SCOPED_TRACE(call + " #" + std::to_string(n) + " " + fault);
          dir = Prepare(c);
          Run(c, dir,
              "-e trace=" + call + " -e inject=" + call + ":" + fault +
                  ":when=" + std::to_string(n));
          // Each name holds its old content or its new, with what it had.
          const std::string src = dir + "/" + c.source;
          ASSERT_TRUE(fs::exists(src)) << "the source went missing";
          const std::string now = Read(src);
          EXPECT_TRUE(now == c.before || now == c.after) << now;
          EXPECT_EQ(MetaOf(src), meta);
          if (!c.target.empty()) {
            const std::string t = Read(dir + "/" + c.target);
            EXPECT_TRUE(t == c.targetBefore || t == c.targetAfter) << t;
            // kelmith m puts the moved lines in place before the source.
            if (now == c.after && now != c.before) {
              EXPECT_EQ(t, c.targetAfter);
            }
          }
          // Nothing else but a whole result, kept under a name of its own.
          for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename();
            if (name == c.source || name == c.target) continue;
            if (fs::is_directory(fs::symlink_status(e.path()))) {
              // The run's private directory, left by a kill: 0700, and at
              // most the one whole result that was being put in place.
              EXPECT_EQ(MetaOf(e.path()).mode & 07777, 0700u) << name;
              int files = 0;
              for (const auto& in : fs::directory_iterator(e.path())) {
                ++files;
                const std::string content = Read(in.path());
                EXPECT_TRUE(content == c.after || content == c.targetAfter)
                    << in.path() << " holds " << content;
              }
              EXPECT_LE(files, 1) << name;
              continue;
            }
            const std::string content = Read(e.path());
            const bool whole = content == c.after || content == c.targetAfter;
            EXPECT_TRUE(whole && (IsUniqueName(name) || name == "ZORVANE.TMP" ||
                                  name == "KELMITH.MST" || name == "KELMITH.OUT"))
                << name << " holds " << content;
            if (!IsUniqueName(name)) {
              EXPECT_EQ(MetaOf(e.path()).mode & 07777, 0600u) << name;
            }
          }
          // The next run finishes the work.
          Run(c, dir);
          EXPECT_EQ(Read(src), c.after);
          EXPECT_EQ(MetaOf(src), meta);
          if (!c.target.empty()) {
            EXPECT_EQ(Read(dir + "/" + c.target), c.targetAfter);
          }
        }
      }
    }
  }
}

// A read-only source, through every way of writing, run twice: the second
// run meets nothing the first left in its way.
TEST_F(CommitFaults, AReadOnlySourceNeverBlocksTheNextRun) {
  struct Case {
    const char* title;
    std::string command;
    std::string shows;  // what both runs report
  };
  const Case cases[] = {
      {"zorvane through the work file", "'" + kZorvane + "' cat tiger notes.txt",
       "Can'not create notes.txt from ZORVANE.TMP!"},
      {"zorvane, equal lengths", "'" + kZorvane + "' cat cow notes.txt",
       "Can'not create notes.txt from ZORVANE.TMP!"},
      {"zorvane to a target", "'" + kZorvane + "' -t '*.bak' cat tiger notes.txt",
       "Files is modified: 1"},
      {"kelmith", "'" + kKelmith + "' notes.txt cat", "Strings with context is writed to"},
      {"kelmith m", "'" + kKelmith + "' notes.txt m cat", "Can't write notes.txt. Error DOS: 5!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string dir = tmp_.Path("ro");
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write(dir + "/notes.txt", "a cat\nno dog\n", 0444);
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      const support::ShellResult r =
          support::RunShell("cd '" + dir + "' && printf y | " + c.command);
      EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Error 5 of write"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("KELMITH.MST. Error DOS: 5"), std::string::npos) << r.out;
      EXPECT_EQ(Read(dir + "/notes.txt"), "a cat\nno dog\n");
      // Whatever stays beside the source can be written and erased again.
      for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename() == "notes.txt") continue;
        EXPECT_TRUE(MetaOf(e.path()).mode & S_IWUSR) << e.path();
      }
    }
  }
}

// A source that the host will not let anyone replace (chattr +i or +a) is
// told before anything is written: zorvane reports it as a writer it cannot
// open and kelmith m fails before its .MST, both with exit code 1, and no
// run leaves a file beside it, the second one neither. Plain kelmith, which
// does not change the source, and a separate target still work.
TEST_F(CommitFaults, ASourceTheHostKeepsIsToldBeforeAnythingIsWritten) {
  const std::string text = "a cat\nno dog\n";
  struct Case {
    const char* title;
    std::string command;
    int code;
    std::string shows;               // what both runs report
    std::vector<std::string> files;  // the directory afterwards
  };
  const Case cases[] = {
      {"zorvane through the work file",
       "'" + kZorvane + "' cat tiger notes.txt",
       1,
       "Error 5 of write notes.txt!",
       {"notes.txt"}},
      {"zorvane, equal lengths",
       "'" + kZorvane + "' cat cow notes.txt",
       1,
       "Error 5 of write notes.txt!",
       {"notes.txt"}},
      {"kelmith m",
       "'" + kKelmith + "' notes.txt m cat",
       1,
       "Can't write notes.txt. Error DOS: 5!",
       {"notes.txt"}},
      {"zorvane to a target",
       "'" + kZorvane + "' -t '*.bak' cat tiger notes.txt",
       0,
       "Files is modified: 1",
       {"notes.bak", "notes.txt"}},
      {"kelmith",
       "'" + kKelmith + "' notes.txt cat",
       0,
       "Strings with context is writed to",
       {"notes.MST", "notes.txt"}},
  };
  for (const char* flag : {"+i", "+a"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.title) + ", chattr " + flag);
      const std::string dir = tmp_.Path("kept");
      fs::remove_all(dir);
      fs::create_directories(dir);
      const std::string source = dir + "/notes.txt";
      Write(source, text, 0644);
      if (std::system(("chattr " + std::string(flag) + " '" + source + "' 2>/dev/null").c_str()))
        GTEST_SKIP() << "chattr " << flag << " is refused here (needs root and a file system "
                     << "with inode flags)";
      std::vector<support::ShellResult> runs;
      for (int run = 1; run <= 2; ++run)
        runs.push_back(support::RunShell("cd '" + dir + "' && printf y | " + c.command));
      std::system(("chattr -ia '" + source + "'").c_str());
      for (const support::ShellResult& r : runs) {
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_NE(r.out.find(c.shows), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("ZORVANE.TMP"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("KELMITH"), std::string::npos) << r.out;
      }
      EXPECT_EQ(Read(source), text);
      std::vector<std::string> files;
      for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path().filename());
      std::sort(files.begin(), files.end());
      EXPECT_EQ(files, c.files);
    }
  }
}

// kelmith stopped at its question or in the middle of its pass leaves no
// work file: the next run goes through.
TEST_F(CommitFaults, KelmithStoppedLeavesNothingInTheWay) {
  std::string big, kept;
  for (int i = 0; i < 3000000; ++i) {
    big += i % 3 ? "keep this line\n" : "take this line\n";
    if (i % 3) kept += "keep this line\n";
  }
  for (const char* how : {"at the question", "in the pass"}) {
    SCOPED_TRACE(how);
    const std::string dir = tmp_.Path("stop");
    fs::remove_all(dir);
    fs::create_directories(dir);
    Write(dir + "/notes.txt", big, 0644);
    if (std::string(how) == "at the question") {
      Write(dir + "/notes.MST", "older\n", 0644);
      // Stdin a FIFO nobody writes: the question waits until the signal.
      support::RunShell("cd '" + dir + "' && mkfifo q && (sleep 1; kill -INT $(cat pid)) & cd '" +
                        dir + "' && sh -c 'echo $$ > pid; exec \"" + kKelmith +
                        "\" notes.txt m take' <> q >/dev/null; rm -f q pid");
    } else {
      support::RunShell("cd '" + dir + "' && (timeout -s INT 0.02 '" + kKelmith +
                        "' notes.txt m take >/dev/null)");
    }
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename();
      EXPECT_TRUE(name == "notes.txt" || name == "notes.MST") << name;
    }
    // Stopped before the commit, or (in the pass, on a fast machine) done.
    const std::string now = Read(dir + "/notes.txt");
    EXPECT_TRUE(now == big || now == kept) << now.size() << " bytes";
    support::RunShell("cd '" + dir + "' && printf y | '" + kKelmith + "' notes.txt m take");
    EXPECT_TRUE(Read(dir + "/notes.txt") == kept);
  }
}

}  // namespace
