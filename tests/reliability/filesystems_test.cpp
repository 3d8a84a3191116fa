// Both programs on every kind of file system a user mounts: ext4, xfs and
// btrfs on loop devices, tmpfs, an overlay, FAT, exFAT and NTFS through FUSE,
// and a FUSE file system without nameless files (bindfs). Each is made and
// mounted in a mount namespace of the test's own (so root only, and each
// skips with its reason where its tools or the kernel refuse), and gets the
// same table of runs. Every result is read back byte for byte right after
// the run and again once the page cache is dropped, and each case's
// directory must hold its files and nothing else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "replacer/state.h"
#include "tests/reliability/rel_util.h"
#include "tests/replacer/zorvane_harness.h"
#include "tests/support/shell.h"

namespace {

const std::string kZorvane = ZK_BUILD_DIR "/replacer/zorvane";
const std::string kKelmith = ZK_BUILD_DIR "/linemover/kelmith";

// A file system to make and mount at a directory.
struct Kind {
  const char* name;
  const char* tool;      // the program that must be installed
  unsigned imageMiB;     // size of the image file, 0 for none
  bool loop;             // the image goes on a loop device
  const char* make;      // makes the file system in $IMG
  const char* mount;     // mounts it ($IMG, $DEV, $MNT, $BASE) at $MNT
  bool caseInsensitive;  // k.txt and K.TXT are one name there
  // The file system gives no stable inode numbers (fusefat and exfat-fuse:
  // FAT and exFAT have none, and the kernel hands out new ones when it drops
  // a file from its cache, as it does under load): the commit's check of the
  // inode it wrote may then find another and refuse, keeping both files, as
  // it must when in doubt.
  bool unstableIds = false;
};

const Kind kKinds[] = {
    {"ext4", "mkfs.ext4", 64, true, "mkfs.ext4 -q -F $IMG", "mount -t ext4 $DEV $MNT", false},
    {"xfs", "mkfs.xfs", 320, true, "mkfs.xfs -q -f $IMG", "mount -t xfs $DEV $MNT", false},
    {"btrfs", "mkfs.btrfs", 160, true, "mkfs.btrfs -q -f $IMG", "mount -t btrfs $DEV $MNT", false},
    {"tmpfs", "mount", 0, false, "true", "mount -t tmpfs -o size=64m zk_fs $MNT", false},
    {"overlay", "mount", 0, false,
     "mount -t tmpfs -o size=64m zk_fs $BASE/layers && mkdir $BASE/layers/lower "
     "$BASE/layers/upper $BASE/layers/work",
     "mount -t overlay -o lowerdir=$BASE/layers/lower,upperdir=$BASE/layers/upper,"
     "workdir=$BASE/layers/work zk_fs $MNT",
     false},
    {"vfat (fusefat)", "fusefat", 64, false, "mkfs.vfat $IMG", "fusefat -o rw+ $IMG $MNT", true,
     true},
    {"exfat (exfat-fuse)", "mount.exfat-fuse", 64, true, "mkfs.exfat $IMG",
     "mount.exfat-fuse $DEV $MNT", true, true},
    {"ntfs (ntfs-3g)", "ntfs-3g", 64, false, "mkntfs -F -Q $IMG", "ntfs-3g $IMG $MNT", false},
    {"bindfs", "bindfs", 0, false, "mount -t tmpfs -o size=64m zk_fs $BASE/layers",
     "bindfs $BASE/layers $MNT", false},
};

// A shell command with $IMG, $DEV, $MNT and $BASE put in; its output goes to
// a file, so that a daemon it starts holds no pipe of ours.
support::ShellResult Sh(std::string cmd, const std::map<std::string, std::string>& vars) {
  for (const auto& [k, v] : vars)
    for (std::size_t at; (at = cmd.find(k)) != std::string::npos;) cmd.replace(at, k.size(), v);
  const std::string log = vars.at("$BASE") + "/sh.log";
  support::ShellResult r = support::RunShell("( " + cmd + " ) >" + log + " 2>&1; cat " + log);
  return r;
}

bool Installed(const char* tool) {
  return support::RunShell(std::string("command -v ") + tool).code == 0;
}

struct Outcome {
  int code = -1;
  std::string out;
};

// A built program in dir with args, in a session of its own (no terminal),
// input on its standard input; killed with SIGKILL after killAfterMs (> 0).
Outcome Start(const std::string& program, const std::string& dir,
              const std::vector<std::string>& args, const std::string& input = "",
              int killAfterMs = 0) {
  int in[2], out[2];
  Outcome r;
  if (::pipe(in) != 0 || ::pipe(out) != 0) return r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) r.out = "(no input)";
  ::close(in[1]);
  std::thread killer;
  if (killAfterMs > 0)
    killer = std::thread([pid, killAfterMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
      ::kill(pid, SIGKILL);
    });
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (killer.joinable()) killer.join();
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  return r;
}

// Every entry of a directory (files and whatever else) with its content.
rel::Files Entries(const std::string& dir) {
  rel::Files all;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file()) {
      all[name] = "(not a file)";
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    all[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

// How a directory's entries differ from those expected, shortly: "" when
// they are the same.
std::string Differences(const rel::Files& got, const rel::Files& want) {
  std::string d;
  for (const auto& [name, content] : want) {
    auto it = got.find(name);
    if (it == got.end()) {
      d += name + " missing; ";
      continue;
    }
    if (it->second == content) continue;
    std::size_t at = 0;
    while (at < content.size() && at < it->second.size() && content[at] == it->second[at]) ++at;
    d += name + ": " + std::to_string(it->second.size()) + " bytes, not " +
         std::to_string(content.size()) + ", first difference at " + std::to_string(at) + "; ";
  }
  for (const auto& [name, content] : got)
    if (!want.count(name))
      d += "left: " + name + " (" + std::to_string(content.size()) + " bytes); ";
  return d;
}

void Write(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Lines of text with "cat" in every third one, and "buy" in every fourth.
std::string Text(std::size_t bytes) {
  std::string s;
  for (std::size_t i = 0; s.size() < bytes; ++i) {
    s += "line " + std::to_string(i);
    s += i % 3 == 0 ? " the cat sat" : " on the mat";
    s += i % 4 == 0 ? " buy milk" : "";
    s += i % 2 == 0 ? "\r\n" : "\n";
  }
  return s;
}

std::string Replaced(const std::string& s, const std::string& from, const std::string& to) {
  std::int64_t n = 0;
  return ztest::ReferenceReplace(s, from, to, n);
}

// One case of the table: its directory's files before, the run, and what
// the directory must hold afterwards.
struct Case {
  std::string title;
  rel::Files before;
  std::function<Outcome(const std::string& dir)> run;
  int code = 0;
  rel::Files after;
};

class FileSystems : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    const Kind& k = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make and mount " << k.name;
    if (!Installed(k.tool))
      GTEST_SKIP() << k.tool << " is not installed (tools/deps.sh installs it)";
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr))
      GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
    char tmpl[] = "/tmp/zk_fs_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    vars_["$BASE"] = tmpl;
    vars_["$MNT"] = std::string(tmpl) + "/mnt";
    vars_["$IMG"] = std::string(tmpl) + "/fs.img";
    ASSERT_EQ(::mkdir(vars_["$MNT"].c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((std::string(tmpl) + "/layers").c_str(), 0755), 0);
    if (k.imageMiB) {
      support::ShellResult t = Sh("truncate -s " + std::to_string(k.imageMiB) + "M $IMG", vars_);
      ASSERT_EQ(t.code, 0) << t.out;
    }
    support::ShellResult made = Sh(k.make, vars_);
    if (made.code != 0) GTEST_SKIP() << "could not make " << k.name << ": " << made.out;
    if (k.loop) {
      support::ShellResult l = Sh("losetup -f --show $IMG", vars_);
      if (l.code != 0) GTEST_SKIP() << "no loop device: " << l.out;
      std::string dev = l.out.substr(0, l.out.find('\n'));
      vars_["$DEV"] = dev;
      loop_ = dev;
    }
    support::ShellResult m = Sh(k.mount, vars_);
    if (m.code != 0) GTEST_SKIP() << "could not mount " << k.name << ": " << m.out;
    mounted_ = true;
    root_ = vars_["$MNT"];
  }
  void TearDown() override {
    if (mounted_ && ::umount2(root_.c_str(), 0) != 0) ::umount2(root_.c_str(), MNT_DETACH);
    if (!vars_.empty()) ::umount2((vars_["$BASE"] + "/layers").c_str(), MNT_DETACH);
    if (!loop_.empty()) Sh("losetup -d " + loop_, vars_);
    if (!vars_.empty()) Sh("rm -rf $BASE", vars_);
  }

  std::map<std::string, std::string> vars_;
  std::string loop_, root_;
  bool mounted_ = false;
};

void DropCaches() {
  ::sync();
  std::ofstream("/proc/sys/vm/drop_caches") << "3\n";
}

TEST_P(FileSystems, EveryRunIsExactAndLeavesNothing) {
  const std::string text = Text(300 * 1024);
  const std::string tiger = Replaced(text, "cat", "tiger");
  const std::string dog = Replaced(text, "cat", "dog");
  std::string kept, moved;
  rel::SplitRecords(text, "buy", kept, moved);
  const std::string longName = "Quarterly report of the cat house.text";

  auto z = [](std::vector<std::string> args) {
    return [args](const std::string& dir) { return Start(kZorvane, dir, args); };
  };
  auto k = [](std::vector<std::string> args, std::string input = "") {
    return [args, input](const std::string& dir) { return Start(kKelmith, dir, args, input); };
  };
  std::vector<Case> cases = {
      {"zorvane through the work file",
       {{"k.txt", text}},
       z({"cat", "tiger", "k.txt"}),
       0,
       {{"k.txt", tiger}}},
      {"zorvane in place (equal lengths, no room asked for a work file)",
       {{"k.txt", text}},
       [](const std::string& dir) {
         ztest::RunResult r =
             ztest::RunZorvane(dir, {ztest::Answers("cat", "dog", "k.txt", "k.txt")},
                               [] { Replacer.InPlaceSizeLimit = 0; });
         return Outcome{r.exitCode, r.screen};
       },
       0,
       {{"k.txt", dog}}},
      {"zorvane to a separate target",
       {{"k.txt", text}},
       z({"-t", "out.txt", "cat", "tiger", "k.txt"}),
       0,
       {{"k.txt", text}, {"out.txt", tiger}}},
      {"zorvane *.bak over an existing target",
       {{"k.txt", text}, {"k.bak", "old backup\n"}},
       z({"-t", "*.bak", "cat", "tiger", "k.txt"}),
       0,
       {{"k.txt", text}, {"k.bak", tiger}}},
      {"zorvane on a long name",
       {{longName, text}},
       z({"cat", "tiger", longName}),
       0,
       {{longName, tiger}}},
      {"kelmith",
       {{"list.txt", text}},
       k({"list.txt", "buy"}),
       0,
       {{"list.txt", text}, {"list.MST", moved}}},
      {"kelmith m",
       {{"list.txt", text}},
       k({"list.txt", "m", "buy"}),
       0,
       {{"list.txt", kept}, {"list.MST", moved}}},
      {"kelmith m over an existing .MST",
       {{"list.txt", text}, {"list.MST", "old moved lines\n"}},
       k({"list.txt", "m", "buy"}, "y\n"),
       0,
       {{"list.txt", kept}, {"list.MST", moved}}},
      {"kelmith m on a long name",
       {{longName, text}},
       k({longName, "m", "buy"}),
       0,
       {{longName, kept}, {"Quarterly report of the cat house.MST", moved}}},
  };
  if (GetParam().caseInsensitive) {
    // A name looked up by another spelling than its own would leave the
    // kernel a second name for the file, still holding the old pages.
    cases.push_back({"zorvane on a mixed-case name",
                     {{"Mixed.Txt", text}},
                     z({"cat", "tiger", "Mixed.Txt"}),
                     0,
                     {{"Mixed.Txt", tiger}}});
  }

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string dir = root_ + "/case" + std::to_string(i);
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0) << std::strerror(errno);
    for (const auto& [name, content] : c.before) Write(dir + "/" + name, content);
    // Read once before the run, so that the cache holds the old content.
    ASSERT_EQ(Differences(Entries(dir), c.before), "") << c.title;
    Outcome r = c.run(dir);
    // Where inode numbers do not hold, a refused commit is run again from the
    // start, as a user would run it again.
    for (int again = 0; GetParam().unstableIds && r.code != c.code && again < 2; ++again) {
      for (const auto& [name, content] : Entries(dir)) ::unlink((dir + "/" + name).c_str());
      for (const auto& [name, content] : c.before) Write(dir + "/" + name, content);
      r = c.run(dir);
    }
    EXPECT_EQ(r.code, c.code) << c.title << ":\n" << r.out;
    EXPECT_EQ(Differences(Entries(dir), c.after), "") << c.title << " (read back at once):\n"
                                                      << r.out;
  }
  DropCaches();
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Differences(Entries(root_ + "/case" + std::to_string(i)), cases[i].after), "")
        << cases[i].title << " (read back after the cache was dropped)";
}

// Entries without the private files a killed run leaves where the file
// system makes no nameless ones: a name such as ZORVANE-1f0c93ab.TMP.
rel::Files WithoutLeftovers(rel::Files files) {
  for (auto it = files.begin(); it != files.end();) {
    const std::string& n = it->first;
    const std::size_t dash = n.rfind('-');
    bool hex = dash != std::string::npos && n.size() >= dash + 9;
    for (std::size_t i = 1; hex && i <= 8; ++i) hex = std::isxdigit(n[dash + i]) != 0;
    it = hex ? files.erase(it) : std::next(it);
  }
  return files;
}

// A kill in the middle of a rewrite leaves the old or the new content; a
// second run finishes the job, and leaves nothing but the file (and, where
// the file system makes no nameless files, the killed run's private file).
TEST_P(FileSystems, KillMidRewriteThenRunAgain) {
  if (std::string(GetParam().name).rfind("vfat", 0) == 0)
    GTEST_SKIP() << "fusefat itself breaks after a killed writer (any program's): even cp of "
                    "the same 8 MiB file then fails there with EPERM, also once the image is "
                    "mounted again, and fsck.vfat finds its cluster chains lost";
  const std::string text = Text(8 << 20);
  const std::string tiger = Replaced(text, "cat", "tiger");
  std::string kept, moved;
  rel::SplitRecords(text, "buy", kept, moved);
  const std::string dir = root_ + "/kill";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  for (int delay : {5, 40}) {
    SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
    Write(dir + "/big.txt", text);
    Outcome killed = Start(kZorvane, dir, {"cat", "tiger", "big.txt"}, "", delay);
    const std::string now = Entries(dir)["big.txt"];
    EXPECT_TRUE(now == text || now == tiger) << "zorvane left " << now.size() << " bytes";
    Outcome again = Start(kZorvane, dir, {"cat", "tiger", "big.txt"});
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(Differences(WithoutLeftovers(Entries(dir)), {{"big.txt", tiger}}), "");

    ::unlink((dir + "/big.txt").c_str());
    Write(dir + "/list.txt", text);
    killed = Start(kKelmith, dir, {"list.txt", "m", "buy"}, "", delay);
    const std::string source = Entries(dir)["list.txt"];
    EXPECT_TRUE(source == text || source == kept) << "kelmith left " << source.size() << " bytes";
    ::unlink((dir + "/list.MST").c_str());
    Write(dir + "/list.txt", text);
    again = Start(kKelmith, dir, {"list.txt", "m", "buy"});
    EXPECT_EQ(again.code, 0) << again.out;
    EXPECT_EQ(
        Differences(WithoutLeftovers(Entries(dir)), {{"list.txt", kept}, {"list.MST", moved}}), "");
    ::unlink((dir + "/list.txt").c_str());
    ::unlink((dir + "/list.MST").c_str());
  }
}

void PrintTo(const Kind& k, std::ostream* os) {
  *os << k.name;
}

std::string KindName(const ::testing::TestParamInfo<Kind>& info) {
  std::string n;
  for (const char* p = info.param.name; *p && *p != ' '; ++p) n += std::isalnum(*p) ? *p : '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Each, FileSystems, ::testing::ValuesIn(kKinds), KindName);

}  // namespace
