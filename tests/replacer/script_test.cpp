// zorvane [-t TARGET] SEARCH REPLACE FILE...: the built program run without
// its dialogue, with standard output a file or a pipe, or with no terminal at
// all; the report it leaves, the files it changes and its exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/replacer/zorvane_harness.h"

namespace {

using ztest::TempDir;

// The directory is set when the test is compiled, so the program must already be built there. If
// it can't be started, the child ends with 127.
const std::string kZorvane = std::string(ZK_BUILD_DIR) + "/replacer/zorvane";

// Each line ends in a newline and none comes before the first, as these lines close a plain log
// that is compared as a whole.
std::string Totals(long read, long modified, long replaced) {
  return "      Files is readied : " + std::to_string(read) +
         "\n      Files is modified: " + std::to_string(modified) +
         "\n      Count of replace : " + std::to_string(replaced) + "\n";
}

// The dots and digits fill 11 places, followed by the space's own place: a count of 2 gives ten
// dots, a space and "2". A count of more than 11 digits isn't allowed, as the unsigned subtraction
// would wrap round.
std::string Progress(const std::string& name, long count) {
  const std::string digits = std::to_string(count);
  return "Count of replace in " + name + ": " + std::string(11 - digits.size(), '.') + " " +
         digits + "\n";
}

// A file is read back after the child has ended, a pipe while it is still running; Wait depends on
// the difference.
enum class Output { kFile, kPipe };

struct Options {
  Output output = Output::kFile;
  // A new session (no controlling terminal) and standard input /dev/null.
  bool noTerminal = false;
  // Otherwise standard input is a pipe holding these bytes, kept open.
  std::string input;
  // Set as both the soft and the hard limit, so the program can't raise it again without
  // privilege.
  int fdLimit = 0;  // RLIMIT_NOFILE, 0: as it is
  // Directories below dir to change into one at a time before the start.
  std::vector<std::string> descend;
};

struct Outcome {
  // The exit code, or 1000 plus the signal's number if a signal ended the child: 1002 for SIGINT.
  int code = -1;
  std::string out;
  std::string err;
  std::string unread;  // what is left in the standard input pipe
};

// Reads to the end of the data or to the first error other than an interruption. Wait relies on
// the latter: an empty pipe in non-blocking mode gives an error, which ends the loop with what was
// read so far.
std::string ReadAll(int fd) {
  std::string s;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    s.append(buf, static_cast<std::size_t>(n));
  }
  return s;
}

// The built zorvane, started with args in dir (and below it, see descend).
class Child {
 public:
  // Prepares the descriptors, then forks; the child's branch always ends in execv or _exit and
  // never returns into the test. The arguments need to live only as long as this call.
  Child(const std::string& dir, const std::vector<std::string>& args, const Options& o)
      : output_(o.output) {
    // Writable arrays, because mkstemp puts the final name into them. Both names are removed at
    // once while the descriptors keep the files alive, so nothing is left behind however the test
    // ends.
    char outName[] = "/tmp/zk_script_out_XXXXXX";
    char errName[] = "/tmp/zk_script_err_XXXXXX";
    outFile_ = ::mkstemp(outName);
    errFile_ = ::mkstemp(errName);
    ::unlink(outName);
    ::unlink(errName);
    int outPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    if (o.output == Output::kPipe && ::pipe(outPipe) != 0) std::abort();
    if (!o.noTerminal && ::pipe(inPipe) != 0) std::abort();
    // Written before the fork, when nobody reads yet, so the input must fit into the pipe's buffer
    // or this would block for good. The tests here use two bytes at most.
    if (!o.noTerminal && !o.input.empty() &&
        ::write(inPipe[1], o.input.data(), o.input.size()) != static_cast<ssize_t>(o.input.size()))
      std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      // A freshly forked child never leads a process group, so setsid succeeds and leaves it
      // without a controlling terminal.
      if (o.noTerminal) {
        ::setsid();
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
      } else {
        ::dup2(inPipe[0], 0);
      }
      ::dup2(o.output == Output::kPipe ? outPipe[1] : outFile_, 1);
      ::dup2(errFile_, 2);
      // Comes after the dup2 calls, which still need the higher descriptors. With only 0, 1 and 2
      // left open, a limit of 4 leaves the program exactly one to use.
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
      // 126 and 127 stand apart from the codes 0, 1 and 2 that the tests expect of the program.
      // _exit also keeps the child from flushing output buffers it inherited from the test.
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      for (const std::string& d : o.descend)
        if (::chdir(d.c_str()) != 0) ::_exit(126);
      // A signal mask and an ignored signal both survive execv. Without this reset, a test started
      // with SIGINT blocked or ignored would pass that on, and the SIGINT test could not stop the
      // run.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGINT, SIG_DFL);
      if (o.fdLimit > 0) {
        rlimit lim{static_cast<rlim_t>(o.fdLimit), static_cast<rlim_t>(o.fdLimit)};
        ::setrlimit(RLIMIT_NOFILE, &lim);
      }
      // execv takes pointers to non-const characters and needs a null pointer at the end. The
      // strings still belong to args.
      std::vector<char*> argv{const_cast<char*>("zorvane")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(kZorvane.c_str(), argv.data());
      ::_exit(127);
    }
    // The parent must give up its copy of the write end; otherwise ReadAll would wait for ever, as
    // the pipe would never come to its end.
    if (o.output == Output::kPipe) {
      ::close(outPipe[1]);
      outPipe_ = outPipe[0];
    }
    if (!o.noTerminal) {
      // Both ends stay here: the child never meets the end of its input, and
      // what it did not read can be read back.
      inRead_ = inPipe[0];
      inWrite_ = inPipe[1];
    }
  }
  // A child not yet waited for is killed and reaped, for example when an ASSERT leaves the test
  // early. The test for a positive pid matters: kill with -1 would signal every process it may
  // reach.
  ~Child() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {outFile_, errFile_, outPipe_, inRead_, inWrite_})
      if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptors and kill the same process a second time.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // To be called once. A pipe is drained before waiting, because a child blocked on a full pipe
  // would never exit; standard error is a file and can't block it so.
  Outcome Wait() {
    Outcome r;
    if (output_ == Output::kPipe) r.out = ReadAll(outPipe_);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // From here on the pid may be given to another process, so the destructor must no longer
    // signal it.
    waited_ = true;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    // The file offset is shared with the child, whose writes have moved it to the end; without the
    // seek nothing would be read.
    if (output_ == Output::kFile) {
      ::lseek(outFile_, 0, SEEK_SET);
      r.out = ReadAll(outFile_);
    }
    ::lseek(errFile_, 0, SEEK_SET);
    r.err = ReadAll(errFile_);
    // Our own write end is still open, so a blocking read of the empty pipe would hang. The mode
    // is changed only after the child's end, as its standard input shares the same open file.
    if (inRead_ >= 0) {
      ::fcntl(inRead_, F_SETFL, O_NONBLOCK);
      r.unread = ReadAll(inRead_);
    }
    return r;
  }

 private:
  Output output_;
  pid_t pid_ = -1;
  bool waited_ = false;
  // -1 marks a descriptor that was not opened, which the destructor passes over.
  int outFile_ = -1, errFile_ = -1, outPipe_ = -1, inRead_ = -1, inWrite_ = -1;
};

Outcome RunZorvane(const std::string& dir, const std::vector<std::string>& args,
                   const Options& o = {}) {
  Child child(dir, args, o);
  return child.Wait();
}

TEST(ZorvaneScript, TheReportGoesOutAsPlainLines) {
  struct Mode {
    const char* title;
    Options options;
  };
  // All three modes must give the same report and files. The unread input must equal what was
  // sent, which shows that no byte was taken as a key.
  const Mode modes[] = {
      // The Esc bytes waiting on standard input are never read as keys.
      {"to a file", {Output::kFile, false, "\x1b\x1b", 0, {}}},
      {"to a pipe", {Output::kPipe, false, "\x1b\x1b", 0, {}}},
      {"with no terminal at all", {Output::kFile, true, "", 0, {}}},
  };
  for (const Mode& m : modes) {
    TempDir dir;
    dir.Put("A.TXT", "xxabyyab");
    dir.Put("b.txt", "ab\n");
    dir.Put("C.DAT", "ab");
    const Outcome r = RunZorvane(dir.path(), {"ab", "XYZ", "*.txt"}, m.options);
    EXPECT_EQ(r.code, 0) << m.title;
    // The mask "*.txt" takes A.TXT in spite of its case and leaves C.DAT out: 2 and 1 replacements
    // make the total of 3.
    EXPECT_EQ(r.out, Progress("A.TXT", 2) + Progress("b.txt", 1) + Totals(2, 2, 3)) << m.title;
    EXPECT_EQ(r.err, "") << m.title;
    EXPECT_EQ(r.unread, m.options.input) << m.title;
    // The complete listing, so a work file left behind would show up too.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.TXT", "C.DAT", "b.txt"})) << m.title;
    EXPECT_EQ(dir.Get("A.TXT"), "xxXYZyyXYZ") << m.title;
    EXPECT_EQ(dir.Get("b.txt"), "XYZ\n") << m.title;
    EXPECT_EQ(dir.Get("C.DAT"), "ab") << m.title;
  }
}

struct FileSpec {
  std::string name;
  std::string content;
  mode_t mode = 0644;
};

TEST(ZorvaneScript, OutcomesAndExitCodes) {
  struct Case {
    const char* title;
    std::vector<FileSpec> before;
    std::vector<std::string> args;
    int fdLimit;
    int code;
    std::string report;  // the whole log, or with "..." a line of it
    std::vector<FileSpec> after;
  };
  const Case cases[] = {
      {"a target mask",
       {{"a.txt", "xab"}},
       {"-t", "*.bak", "ab", "Q", "*.txt"},
       0,
       0,
       Progress("a.txt", 1) + Totals(1, 1, 1),
       {{"a.bak", "xQ"}, {"a.txt", "xab"}}},
      {"the target NUL only counts",
       {{"a.txt", "ab ab"}},
       {"--target=NUL", "ab", "Q", "a.txt"},
       0,
       0,
       Progress("a.txt", 2) + Totals(1, 1, 2),
       {{"a.txt", "ab ab"}}},
      {"no file matches",
       {{"a.txt", "ab"}},
       {"ab", "Q", "*.doc"},
       0,
       1,
       "*.doc not find!\n" + Totals(0, 0, 0),
       {{"a.txt", "ab"}}},
      {"a read-only source through the work file",
       {{"a.txt", "xab", 0444}},
       {"ab", "QQQ", "a.txt"},
       0,
       1,
       "...   Can'not create a.txt from ZORVANE.TMP!\n",
       {{"a.txt", "xab"}}},
      // One descriptor left: the source opens, its output cannot.
      {"too few file descriptors",
       {{"a.txt", "xab"}},
       {"ab", "QQQ", "a.txt"},
       4,
       1,
       "...Error 4 of ",
       {{"a.txt", "xab"}}},
  };
  for (const Case& c : cases) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' own check of a dynamic type needs two free descriptors.
    if (c.fdLimit > 0) continue;
#endif
    TempDir dir;
    for (const FileSpec& f : c.before) dir.Put(f.name, f.content, f.mode);
    Options o;
    o.fdLimit = c.fdLimit;
    const Outcome r = RunZorvane(dir.path(), c.args, o);
    EXPECT_EQ(r.code, c.code) << c.title;
    // Only a leading "..." selects the search; the rest of the report, such as the totals, is then
    // not checked.
    if (c.report.rfind("...", 0) == 0) {
      EXPECT_NE(r.out.find(c.report.substr(3)), std::string::npos) << c.title << "\n" << r.out;
    } else {
      EXPECT_EQ(r.out, c.report) << c.title;
    }
    for (const FileSpec& f : c.after) EXPECT_EQ(dir.Get(f.name), f.content) << c.title;
  }
}

TEST(ZorvaneScript, WrongArgumentsGiveTheUsageAndExitCode2) {
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  // Lengths count after the escapes are decoded: 78 letters and two \x escapes are 86 characters
  // as given, but 80 in the message.
  const Case cases[] = {
      {{"-h"}, "unknown option -h"},
      {{"--help", "--version"}, "unknown option --help"},
      {{"a", "b"}, "2 arguments, SEARCH REPLACE FILE... expected"},
      {{"a", "b", "a.txt", "-t"}, "option -t takes a TARGET"},
      {{"", "b", "a.txt"}, "SEARCH is empty"},
      {{std::string(80, 'a'), "b", "a.txt"}, "SEARCH holds 80 characters, at most 79"},
      {{"a", std::string(78, 'b') + "\\x41\\x42", "a.txt"}, "REPLACE holds 80 characters"},
      {{"a\\q", "b", "a.txt"}, "SEARCH: unknown escape \\q"},
      {{"a", "\\x4", "a.txt"}, "REPLACE: \\x takes two hex digits"},
      {{"a", "b\\", "a.txt"}, "REPLACE: a lone \\ at the end"},
      {{"a", "b", ""}, "FILE is empty"},
      {{"-t", "", "a", "b", "a.txt"}, "TARGET is empty"},
      {{"a", "b", std::string(256, 'n')}, "FILE is longer than 255 characters"},
      // Checked before anything is touched: a.txt stays as it was.
      {{"-t", "out.txt", "a", "b", "a.txt", "b.txt"},
       "a TARGET that names one file takes one FILE, 2 given"},
      {{"-t", "sub", "a", "b", "a.txt"}, "TARGET sub is a directory"},
      {{"--target=x\ny.txt", "a", "b", "a.txt"}, "TARGET holds a control character"},
      {{"-t", "x\ty.txt", "a", "b", "a.txt"}, "TARGET holds a control character"},
      {{"-t", "\x1b[1m*.bak", "a", "b", "a.txt"}, "TARGET holds a control character"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Put("a.txt", "a");
    // Made for every case, though only the one with "-t sub" needs it, so the final listing is the
    // same for all.
    ASSERT_EQ(::mkdir(dir.Path("sub").c_str(), 0755), 0);
    const Outcome r = RunZorvane(dir.path(), c.args);
    EXPECT_EQ(r.code, 2) << c.why;
    EXPECT_EQ(r.out, "") << c.why;
    // Compared as a prefix, so a message may go on after the text given here.
    EXPECT_EQ(r.err.rfind("zorvane: " + c.why, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nUsage: zorvane [-t TARGET] SEARCH REPLACE FILE...\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.txt", "sub"})) << c.why;
    EXPECT_EQ(dir.Get("a.txt"), "a") << c.why;
  }
}

TEST(ZorvaneScript, EscapesGiveTheirBytes) {
  struct Case {
    std::string search, replacement, before, after;
  };
  // The backslashes are doubled for C++: "\\\\n" reaches the program as \\n, which means a
  // backslash and the letter n, so the real newline in the file stays. The result with a zero byte
  // is given its length of 4, or it would end at that byte.
  const Case cases[] = {
      {"\\r\\n", "\\n", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"\\t", "\\\\", "a\tb\t", "a\\b\\"},
      {"\\\\n", "N", "a\\nb\n", "aNb\n"},
      {"\\x41\\xfF", "\\x00\\x7f", "xA\xffx", std::string("x\0\x7fx", 4)},
      {"b", "", "abcb", "ac"},
      {"a\\rb", "[\\r]", "a\rb", "[\r]"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Put("f.bin", c.before);
    const Outcome r = RunZorvane(dir.path(), {c.search, c.replacement, "f.bin"});
    EXPECT_EQ(r.code, 0) << c.search << " " << r.err;
    EXPECT_EQ(dir.Get("f.bin"), c.after) << c.search << " -> " << c.replacement;
  }
}

// The process has its source open: the run is under way.
bool Reading(pid_t pid, const std::string& path) {
  // If the process has gone, the error code turns the listing into an empty one and the answer is
  // false. Links in /proc hold resolved names, so path must not lead through a symbolic link.
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    // A descriptor may be closed between the listing and this read; the link then reads as an
    // empty path, which matches nothing.
    std::error_code ignored;
    if (std::filesystem::read_symlink(e.path(), ignored) == path) return true;
  }
  return false;
}

TEST(ZorvaneScript, SigintStopsTheRunWithExitCode1) {
  TempDir dir;
  { std::ofstream big(dir.Path("big.txt"), std::ios::binary); }
  std::error_code ec;
  // 16 GiB that take up no such space on disk, yet keep the pass busy long enough for the signal
  // to arrive in the middle of it.
  std::filesystem::resize_file(dir.Path("big.txt"), std::uintmax_t{16} << 30, ec);
  if (ec) GTEST_SKIP() << "no room for a sparse file";
  Child child(dir.path(), {"-t", "big.out", "ab", "XY", "big.txt"}, Options{});
  // Waits up to 2000 times 5 ms, about 10 seconds. A signal sent before the program has set up its
  // handling would kill it, and the code would be 1002 instead of 1.
  for (int i = 0; i < 2000 && !Reading(child.pid(), dir.Path("big.txt")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
  const Outcome r = child.Wait();
  EXPECT_EQ(r.code, 1);
  // The interrupted file counts in none of the totals. The text is searched for, as the progress
  // of the stopped file stands before it.
  EXPECT_NE(r.out.find("   Exit for Ctrl-Break\n" + Totals(0, 0, 0)), std::string::npos) << r.out;
  EXPECT_EQ(dir.List(), std::vector<std::string>{"big.txt"}) << "the partial target was left";
}

// Working directories far deeper than a full name of 255 characters or a
// path of 4096, reached a directory at a time.
TEST(ZorvaneScript, AnyDepthOfTheWorkingDirectory) {
  for (std::size_t depth : {6039u, 10000u}) {
    TempDir dir;
    const std::string name(200, 'd');
    std::vector<std::string> descend;
    // Each level's descriptor: the tree is made and taken down through them,
    // as no single path reaches its bottom.
    std::vector<int> levels{::open(dir.path().c_str(), O_DIRECTORY | O_RDONLY)};
    ASSERT_GE(levels.back(), 0);
    // Each level adds 201 characters, a slash and the name: from a path of 20 characters, 30
    // levels give 6050, the first length not below 6039.
    for (std::size_t length = dir.path().size(); length < depth; length += 1 + name.size()) {
      ASSERT_EQ(::mkdirat(levels.back(), name.c_str(), 0755), 0);
      levels.push_back(::openat(levels.back(), name.c_str(), O_DIRECTORY | O_RDONLY));
      ASSERT_GE(levels.back(), 0);
      descend.push_back(name);
    }
    const int file = ::openat(levels.back(), "a.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "xx ab", 5), 5);
    ::close(file);
    Options o;
    o.descend = descend;
    const Outcome r = RunZorvane(dir.path(), {"ab", "XYZ", "*.txt"}, o);
    EXPECT_EQ(r.code, 0) << depth;
    EXPECT_EQ(r.out, Progress("a.txt", 1) + Totals(1, 1, 1)) << depth;
    // Filled with zeros and longer than the 6 bytes expected, so the string made from it ends
    // where the file does.
    char got[16] = {};
    const int back = ::openat(levels.back(), "a.txt", O_RDONLY);
    EXPECT_EQ(::read(back, got, sizeof got), 6) << depth;
    EXPECT_EQ(std::string(got), "xx XYZ") << depth;
    ::close(back);
    ::unlinkat(levels.back(), "a.txt", 0);
    // From the bottom up, since only an empty directory can be removed, and each through its
    // parent's descriptor. Level 0 is the temporary directory itself, which is left to TempDir.
    for (std::size_t i = levels.size() - 1; i > 0; --i) {
      ::close(levels[i]);
      ::unlinkat(levels[i - 1], name.c_str(), AT_REMOVEDIR);
    }
    ::close(levels.front());
  }
}

}  // namespace
