// What a rewrite keeps and what it never gives away, tried on the built
// programs: a kill at every step of each commit (strace's fault injection),
// entries that another user plants at every name the programs create, a
// private source with an ACL and an extended attribute, case twins, a
// working directory deeper than the host's path limit, kelmith's moved lines
// when the final name cannot be taken or the reader of its output has gone,
// and files named like devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/file_meta.h"
#include "tests/reliability/rel_util.h"
#include "tests/replacer/zorvane_harness.h"

namespace {

const std::string kZorvane = ZK_BUILD_DIR "/replacer/zorvane";
const std::string kKelmith = ZK_BUILD_DIR "/linemover/kelmith";
const std::string kStrace = "/usr/bin/strace";
constexpr uid_t kNobody = 65534;

bool Runs(const std::string& tool) {
  return ::access(tool.c_str(), X_OK) == 0;
}

using rel::Describe;
using rel::Meta;
using rel::MetaOf;

std::string Read(const std::string& path) {
  return rel::ReadFile(path);
}

void Write(const std::string& path, const std::string& content, mode_t mode = 0600) {
  rel::WriteFile(path, content, mode);
}

// A private file with an ACL entry for nobody and a user attribute; false
// when the file system or the tools cannot give them.
bool MakePrivate(const std::string& path, const std::string& content) {
  Write(path, content, 0600);
  const std::string cmd = "setfacl -m u:nobody:r '" + path + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  return ::setxattr(path.c_str(), "user.note", "kept", 4, 0) == 0;
}

// A leftover gives no one more than one of the files it comes from did (the
// source, or the file its content was to replace): no mode bit beyond that
// file's, no ACL but its, and the run's own owner.
// A directory left is the run's private one: 0700, the run's owner's, and
// holding at most the one file that was being put in place.
std::string CheckLeftover(const std::string& path, const Meta& source, const Meta* replaced) {
  const Meta m = MetaOf(path);
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path))) {
    std::string inside;
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(path)) {
      ++files;
      inside += CheckLeftover(e.path(), source, replaced);
    }
    if ((m.mode & 07777) != 0700 || m.uid != ::geteuid() || files > 1)
      return path + " is " + Describe(m) + " holding " + std::to_string(files) + "; ";
    return inside;
  }
  auto within = [&](const Meta& from) {
    return (m.mode & 07777 & ~(from.mode & 07777)) == 0 && m.uid == ::geteuid() &&
           (m.acl == "<none>" || m.acl == from.acl);
  };
  if (!within(source) && !(replaced && within(*replaced)))
    return path + " is " + Describe(m) + "; ";
  return "";
}

// --- running the programs --------------------------------------------------

struct Invocation {
  std::vector<std::string> args;  // program and arguments
  std::string keys;               // typed once the program is up
  std::string waitFor;            // shown before the keys go ("" sends at once)
};

Invocation Zorvane(const std::string& search, const std::string& replacement,
                   const std::string& source, const std::string& target) {
  return Invocation{{kZorvane}, ztest::Answers(search, replacement, source, target), "search:"};
}

Invocation Kelmith(std::vector<std::string> args, const std::string& keys = "") {
  args.insert(args.begin(), kKelmith);
  return Invocation{args, keys, keys.empty() ? "" : "Overwrite? "};
}

// Runs r in dir on a terminal, under strace with extra (empty: not traced);
// the exit code, or 1000 + the signal that ended it.
int Start(const Invocation& r, const std::string& dir, const std::vector<std::string>& strace = {},
          std::string* output = nullptr) {
  std::vector<std::string> argv;
  if (!strace.empty()) {
    argv = {kStrace, "-f", "-qq"};
    argv.insert(argv.end(), strace.begin(), strace.end());
    argv.push_back("--");
  }
  argv.insert(argv.end(), r.args.begin(), r.args.end());
  rel::PtyChild child(argv, dir);
  if (!r.waitFor.empty()) child.WaitFor(r.waitFor, 10000);
  child.Send(r.keys);
  int code = child.Wait(30000);
  if (output) *output = child.output();
  return code;
}

// The calls of the commits, and how often a clean run of r makes each.
std::map<std::string, unsigned> CommitCalls(const Invocation& r, const std::string& dir) {
  const std::string log = dir + ".trace";
  Start(r, dir,
        {"-o", log, "-e",
         "trace=unlinkat,unlink,renameat2,renameat,rename,linkat,link,fchmod,fchownat,fchown,"
         "fsetxattr,chmod"});
  const std::map<std::string, unsigned> calls = rel::CountCalls(Read(log));
  std::filesystem::remove(log);
  return calls;
}

class RewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Runs(kZorvane) || !Runs(kKelmith)) GTEST_SKIP() << "the programs are not built";
  }
  std::string Fresh(const std::string& name) {
    std::string d = tmp_.Path(name);
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
  }
  ztest::TempDir tmp_;
};

// --- a kill at every step of a commit ------------------------------------------

struct KillCase {
  const char* title;
  Invocation run;
  std::string source;  // host name of the file rewritten
  std::string before, after;
  std::string finalName, moved, oldFinal;  // kelmith: the .MST file
};

TEST_F(RewriteTest, KillAtEveryCommitStepLeavesTheNameWholeAndNothingExposed) {
  if (!Runs(kStrace)) GTEST_SKIP() << "strace is not installed";
  const std::string text = "a cat\r\nno dog\nthe cat sat\r\nlast";
  const KillCase cases[] = {
      {"zorvane through the work file", Zorvane("cat", "tiger", "notes.txt", "notes.txt"),
       "notes.txt", text, "a tiger\r\nno dog\nthe tiger sat\r\nlast", "", "", ""},
      {"zorvane, equal lengths", Zorvane("cat", "cow", "*.txt", "*.txt"), "notes.txt", text,
       "a cow\r\nno dog\nthe cow sat\r\nlast", "", "", ""},
      {"kelmith m", Kelmith({"notes.txt", "m", "cat"}), "notes.txt", text, "no dog\nlast",
       "notes.MST", "a cat\r\nthe cat sat\r\n", ""},
      {"kelmith m over an older final file", Kelmith({"notes.txt", "m", "cat"}, "y"), "notes.txt",
       text, "no dog\nlast", "notes.MST", "a cat\r\nthe cat sat\r\n", "older\r\n"},
      {"kelmith over an older final file", Kelmith({"notes.txt", "cat"}, "y"), "notes.txt", text,
       text, "notes.MST", "a cat\r\nthe cat sat\r\n", "older\r\n"},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.title);
    std::string dir = Fresh("clean");
    if (!MakePrivate(dir + "/" + c.source, c.before))
      GTEST_SKIP() << "no ACLs or user attributes here";
    if (!c.oldFinal.empty()) Write(dir + "/" + c.finalName, c.oldFinal, 0644);
    const Meta meta = MetaOf(dir + "/" + c.source);
    const Meta oldFinal = c.oldFinal.empty() ? Meta{} : MetaOf(dir + "/" + c.finalName);
    const std::map<std::string, unsigned> calls = CommitCalls(c.run, dir);
    ASSERT_FALSE(calls.empty());
    for (const auto& [call, count] : calls) {
      for (unsigned n = 1; n <= count; ++n) {
        SCOPED_TRACE(call + " #" + std::to_string(n));
        dir = Fresh("killed");
        ASSERT_TRUE(MakePrivate(dir + "/" + c.source, c.before));
        if (!c.oldFinal.empty()) Write(dir + "/" + c.finalName, c.oldFinal, 0644);
        const int code = Start(c.run, dir,
                               {"-o", "/dev/null", "-e", "trace=" + call, "-e",
                                "inject=" + call + ":signal=KILL:when=" + std::to_string(n)});
        EXPECT_EQ(code, 1000 + SIGKILL);
        // The name holds the old content or the new, with what it had.
        const std::string path = dir + "/" + c.source;
        ASSERT_TRUE(std::filesystem::exists(path)) << "the name went missing";
        const std::string now = Read(path);
        EXPECT_TRUE(now == c.before || now == c.after) << now;
        EXPECT_EQ(MetaOf(path), meta) << Describe(MetaOf(path));
        // The final file holds the older content or the moved lines, and
        // holds them once the source has lost them.
        if (!c.finalName.empty() && std::filesystem::exists(dir + "/" + c.finalName)) {
          const std::string fin = Read(dir + "/" + c.finalName);
          EXPECT_TRUE(fin == c.moved || fin == c.oldFinal) << fin;
          if (now != c.before) {
            EXPECT_EQ(fin, c.moved);
          }
        } else if (!c.finalName.empty()) {
          EXPECT_TRUE(c.oldFinal.empty() && now == c.before) << "the moved lines went missing";
        }
        std::string leftovers;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
          const std::string name = e.path().filename();
          if (name == c.source || name == c.finalName) continue;
          leftovers += CheckLeftover(e.path(), meta, c.oldFinal.empty() ? nullptr : &oldFinal);
        }
        EXPECT_EQ(leftovers, "");
      }
    }
  }
}

// --- entries planted by another user -----------------------------------------------

struct Plant {
  const char* what;
  // Makes the entry at `at`, as nobody; victim is a file elsewhere.
  void (*make)(const std::string& at, const std::string& victim);
  bool file;  // a file or a link to one (or to nothing), which a target may replace
};

const Plant kPlants[] = {
    {"a link to another file",
     [](const std::string& at, const std::string& victim) {
       ASSERT_EQ(::symlink(victim.c_str(), at.c_str()), 0);
     },
     true},
    {"a dangling link",
     [](const std::string& at, const std::string& victim) {
       const std::string missing = victim + ".new";
       ASSERT_EQ(::symlink(missing.c_str(), at.c_str()), 0);
     },
     true},
    {"a FIFO",
     [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); },
     false},
    {"a file held open",
     [](const std::string& at, const std::string&) { Write(at, "planted", 0666); }, true},
};

struct PlantCase {
  const char* title;
  Invocation run;
  std::string name;  // where the entry is planted
  bool replaced;     // a target, which takes that name; a work file never uses it
  std::map<std::string, std::string> end;  // what the directory holds afterwards, but that
};

// A target replaces the file or link that stands at its name once it is
// whole; a work file has no host name at all, so that what stands at its
// name is left as it is. Neither is ever written through, reused or given
// away. A FIFO of another user's in a directory anyone may write is no
// target's to write through or replace: the target is refused.
TEST_F(RewriteTest, EntriesPlantedAtCreatedNamesAreReplacedNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant entries as another user";
  const std::string text = "take one\nleave two\n";
  const PlantCase cases[] = {
      {"zorvane's work file",
       Zorvane("one", "three", "notes.txt", "notes.txt"),
       "ZORVANE.TMP",
       false,
       {{"notes.txt", "take three\nleave two\n"}}},
      {"zorvane's target",
       Zorvane("one", "three", "notes.txt", "*.bak"),
       "NOTES.BAK",
       true,
       {{"notes.txt", text}, {"NOTES.BAK", "take three\nleave two\n"}}},
      {"kelmith's kept lines",
       Kelmith({"notes.txt", "m", "take"}),
       "KELMITH.OUT",
       false,
       {{"notes.txt", "leave two\n"}, {"notes.MST", "take one\n"}}},
      {"kelmith's moved lines",
       Kelmith({"notes.txt", "m", "take"}),
       "KELMITH.MST",
       false,
       {{"notes.txt", "leave two\n"}, {"notes.MST", "take one\n"}}},
  };
  const std::string victimDir = Fresh("victim");
  const std::string victim = victimDir + "/victim";
  for (const PlantCase& c : cases) {
    for (const Plant& p : kPlants) {
      SCOPED_TRACE(std::string(c.title) + ", " + p.what);
      Write(victim, "victim", 0644);
      const std::string dir = Fresh("shared");
      ::chmod(dir.c_str(), 01777);  // anyone may add entries, as in /tmp
      Write(dir + "/notes.txt", text, 0644);
      const std::string at = dir + "/" + c.name;
      p.make(at, victim);
      ASSERT_EQ(::lchown(at.c_str(), kNobody, kNobody), 0);
      struct stat planted;
      ASSERT_EQ(::lstat(at.c_str(), &planted), 0);
      const int held = ::open(at.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);

      // A target never replaces what is no file, nor writes to another
      // user's FIFO here: the run reports it and leaves it.
      const bool refused = c.replaced && !p.file;
      const bool replaced = c.replaced && p.file;
      std::string out;
      EXPECT_EQ(Start(c.run, dir, {}, &out), 0) << out;
      EXPECT_EQ(out.find("Error 5 of write " + c.name + "!") != std::string::npos, refused) << out;

      EXPECT_EQ(Read(victim), "victim");
      EXPECT_EQ(MetaOf(victim).uid, 0u);
      EXPECT_FALSE(std::filesystem::exists(victim + ".new"));
      if (held >= 0) {
        char buf[64];
        ssize_t n = ::pread(held, buf, sizeof buf, 0);
        EXPECT_TRUE(n <= 0 || std::string(buf, static_cast<std::size_t>(n)) == "planted");
        ::close(held);
      }
      std::map<std::string, std::string> found;
      for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename();
        if (name == c.name && !replaced) {
          // Left exactly as planted.
          struct stat now;
          ASSERT_EQ(::lstat(e.path().c_str(), &now), 0);
          EXPECT_EQ(now.st_ino, planted.st_ino);
          EXPECT_EQ(now.st_mode, planted.st_mode);
          EXPECT_EQ(now.st_size, planted.st_size);
          continue;
        }
        EXPECT_NE(MetaOf(e.path()).uid, kNobody) << name << " belongs to the planter";
        EXPECT_TRUE(e.is_regular_file() && !e.is_symlink()) << name;
        found[name] = Read(e.path());
      }
      if (refused)
        EXPECT_EQ(found, (std::map<std::string, std::string>{{"notes.txt", text}}));
      else
        EXPECT_EQ(found, c.end);
    }
  }
}

// --- what a rewrite keeps -------------------------------------------------------------

TEST_F(RewriteTest, PrivateSourceKeepsModeAclAndAttributesInEveryMode) {
  const std::string text = "take one\nleave two\n";
  struct Case {
    const char* title;
    Invocation run;
    std::string after;  // the source afterwards
    std::string made;   // a new file the run makes ("" for none)
    std::string madeHolds;
  };
  const Case cases[] = {
      {"zorvane through the work file", Zorvane("one", "three", "notes.txt", "notes.txt"),
       "take three\nleave two\n", "", ""},
      {"zorvane, equal lengths", Zorvane("one", "two", "notes.txt", "notes.txt"),
       "take two\nleave two\n", "", ""},
      {"zorvane to a separate target", Zorvane("one", "three", "notes.txt", "*.bak"), text,
       "NOTES.BAK", "take three\nleave two\n"},
      {"kelmith m", Kelmith({"notes.txt", "m", "take"}), "leave two\n", "notes.MST", "take one\n"},
      {"kelmith", Kelmith({"notes.txt", "take"}), text, "notes.MST", "take one\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string dir = Fresh("keep");
    const std::string path = dir + "/notes.txt";
    if (!MakePrivate(path, text)) GTEST_SKIP() << "no ACLs or user attributes here";
    const Meta meta = MetaOf(path);
    std::string out;
    EXPECT_EQ(Start(c.run, dir, {}, &out), 0) << out;
    EXPECT_EQ(Read(path), c.after);
    EXPECT_EQ(MetaOf(path), meta) << Describe(MetaOf(path));
    if (!c.made.empty()) {
      // A new file made from a private one is private too.
      EXPECT_EQ(Read(dir + "/" + c.made), c.madeHolds);
      EXPECT_EQ(MetaOf(dir + "/" + c.made).mode & 0777, 0600u);
    }
  }
}

// --- case twins ----------------------------------------------------------------------

TEST_F(RewriteTest, CaseTwinsAreEachRewrittenAsThemselves) {
  struct Case {
    const char* title;
    Invocation run;
    std::map<std::string, std::string> end;  // the directory afterwards
  };
  const std::map<std::string, std::string> start = {{"A.TXT", "big cat\n"},
                                                    {"a.txt", "small cat\n"},
                                                    {"Makefile", "cat: x\n"},
                                                    {"makefile", "cat: y\n"}};
  const Case cases[] = {
      {"zorvane with a mask, through the work file",
       Zorvane("cat", "tiger", "*.txt", "*.txt"),
       {{"A.TXT", "big tiger\n"},
        {"a.txt", "small tiger\n"},
        {"Makefile", "cat: x\n"},
        {"makefile", "cat: y\n"}}},
      {"zorvane with a mask, equal lengths",
       Zorvane("cat", "dog", "*.txt", "*.txt"),
       {{"A.TXT", "big dog\n"},
        {"a.txt", "small dog\n"},
        {"Makefile", "cat: x\n"},
        {"makefile", "cat: y\n"}}},
      {"zorvane with a mask, to separate targets",
       Zorvane("cat", "tiger", "*.txt", "*.bak"),
       {{"A.TXT", "big cat\n"},
        {"a.txt", "small cat\n"},
        {"Makefile", "cat: x\n"},
        {"makefile", "cat: y\n"},
        // The twin's target takes the twin's own spelling, not its alias.
        {"A.BAK", "big tiger\n"},
        {"a.bak", "small tiger\n"}}},
      {"zorvane with an exact name",
       Zorvane("cat", "tiger", "makefile", "makefile"),
       {{"A.TXT", "big cat\n"},
        {"a.txt", "small cat\n"},
        {"Makefile", "tiger: x\n"},
        {"makefile", "cat: y\n"}}},
      {"kelmith m on the second twin",
       Kelmith({"makefile", "m", "cat"}),
       {{"A.TXT", "big cat\n"},
        {"a.txt", "small cat\n"},
        {"Makefile", "cat: x\n"},
        {"makefile", ""},
        {"makefile.MST", "cat: y\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string dir = Fresh("twins");
    for (const auto& [name, content] : start) Write(dir + "/" + name, content, 0640);
    std::string out;
    EXPECT_EQ(Start(c.run, dir, {}, &out), 0) << out;
    std::map<std::string, std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      found[e.path().filename()] = Read(e.path());
      EXPECT_EQ(MetaOf(e.path()).mode & 0777, 0640u) << e.path();
    }
    EXPECT_EQ(found, c.end);
  }
}

// --- a working directory deeper than the host's path limit -----------------

TEST_F(RewriteTest, WorkingDirectoryDeeperThanThePathLimit) {
  // 24 levels of 250 characters: some 6000 characters on the host, while
  // the DOS form of the path (8.3 aliases) still fits in 255.
  std::string dir = Fresh("deep");
  const std::string level(250, 'd');
  {
    // Made through relative steps, since the host takes no path this long.
    int fd = ::open(dir.c_str(), O_DIRECTORY | O_RDONLY);
    for (int i = 0; i < 24 && fd >= 0; ++i) {
      ::mkdirat(fd, level.c_str(), 0755);
      int next = ::openat(fd, level.c_str(), O_DIRECTORY | O_RDONLY);
      ::close(fd);
      fd = next;
      dir += "/" + level;
    }
    ASSERT_GE(fd, 0);
    int f = ::openat(fd, "notes.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(f, 0);
    const std::string text = "take one\nleave two\n";
    ASSERT_EQ(::write(f, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(f);
    ::close(fd);
  }
  ASSERT_GT(dir.size(), 6000u);
  std::string out;
  EXPECT_EQ(Start(Zorvane("one", "three", "*.txt", "*.txt"), dir, {}, &out), 0);
  EXPECT_NE(out.find("Files is modified: 1"), std::string::npos) << out;
  EXPECT_EQ(Start(Kelmith({"notes.txt", "m", "take"}), dir, {}, &out), 0);
  EXPECT_NE(out.find("1 string(s) is searched"), std::string::npos) << out;
}

// --- kelmith's moved lines when the final name cannot be taken ----------------

TEST_F(RewriteTest, KelmithLosesNoLineWhenTheFinalNameCannotBeTaken) {
  const std::string text = "take one\nleave two\n";
  struct Case {
    const char* what;
    void (*make)(const std::string& at);
    bool asked;  // shown as a file that exists, so the question comes
  };
  const Case cases[] = {
      {"a directory", [](const std::string& at) { ::mkdir(at.c_str(), 0755); }, false},
      {"a FIFO", [](const std::string& at) { ::mkfifo(at.c_str(), 0644); }, false},
      {"a read-only file", [](const std::string& at) { Write(at, "older\n", 0444); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = Fresh("final");
    Write(dir + "/notes.txt", text, 0644);
    c.make(dir + "/notes.MST");
    rel::PtyChild child({kKelmith, "notes.txt", "m", "take"}, dir);
    if (c.asked) {
      EXPECT_TRUE(child.WaitFor("Overwrite? ", 5000));
      child.Send("y");
    }
    // The .MST is not written: exit code 1. The source stays whole, the
    // moved lines wait in KELMITH.MST, and KELMITH.OUT has gone.
    EXPECT_EQ(child.Wait(10000), 1) << child.output();
    EXPECT_EQ(Read(dir + "/notes.txt"), text);
    EXPECT_EQ(Read(dir + "/KELMITH.MST"), "take one\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/KELMITH.OUT"));
  }
  // A reader that has gone (every write to the output fails with EPIPE)
  // stops nothing between the steps.
  const std::string dir = Fresh("pipe");
  Write(dir + "/notes.txt", text, 0644);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[0]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(kKelmith.c_str(), "kelmith", "notes.txt", "m", "take", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Read(dir + "/notes.txt"), "leave two\n");
  EXPECT_EQ(Read(dir + "/notes.MST"), "take one\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/KELMITH.OUT"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/KELMITH.MST"));
}

// --- names like devices -------------------------------------------------------

// Only a bare device name is a device; a listed file named like one, with an
// extension, is a file like any other, and so is a target a mask makes.
TEST_F(RewriteTest, NamesLikeDevicesWithAnExtensionAreFiles) {
  struct Case {
    const char* title;
    Invocation run;
    const char* shows;                       // in the output
    std::map<std::string, std::string> end;  // the directory afterwards
    int code = 0;                            // the exit code
  };
  const std::map<std::string, std::string> start = {
      {"con.txt", "cat\n"}, {"nul.txt", "cat\n"}, {"prn.txt", "a cat\n"}};
  const Case cases[] = {
      {"zorvane rewrites them",
       Zorvane("cat", "dog", "*.txt", "*.txt"),
       "Files is modified: 3",
       {{"con.txt", "dog\n"}, {"nul.txt", "dog\n"}, {"prn.txt", "a dog\n"}}},
      {"zorvane makes targets of them",
       Zorvane("cat", "dog", "*.txt", "*.bak"),
       "Files is modified: 3",
       {{"con.txt", "cat\n"},
        {"nul.txt", "cat\n"},
        {"prn.txt", "a cat\n"},
        {"CON.BAK", "dog\n"},
        {"NUL.BAK", "dog\n"},
        {"PRN.BAK", "a dog\n"}}},
      {"zorvane's target NUL still writes nothing", Zorvane("cat", "dog", "*.txt", "nul"),
       "Count of replace : 3", start},
      {"kelmith moves lines of con.txt",
       Kelmith({"con.txt", "m", "cat"}),
       "CON.MST",
       {{"con.txt", ""}, {"con.MST", "cat\n"}, {"nul.txt", "cat\n"}, {"prn.txt", "a cat\n"}}},
      {"kelmith on the bare name PRN", Kelmith({"PRN", "cat"}), "Device PRN not ready!", start, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string dir = Fresh("devices");
    for (const auto& [name, content] : start) Write(dir + "/" + name, content, 0644);
    std::string out;
    EXPECT_EQ(Start(c.run, dir, {}, &out), c.code) << out;
    EXPECT_NE(out.find(c.shows), std::string::npos) << out;
    std::map<std::string, std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      found[e.path().filename()] = Read(e.path());
    EXPECT_EQ(found, c.end);
  }
}

}  // namespace
