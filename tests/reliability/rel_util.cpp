// Shared pieces of the reliability tests.
#include "tests/reliability/rel_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/runtime/runtime.h"
#include "platform/testing/fake_terminal.h"
#include "tests/reliability/file_meta.h"
#include "tests/support/shell.h"

namespace rel {

// Plans fault sweeps, carries a forked child's closing figures to its parent, judges the directory
// a run leaves behind, and drives real programs on a pseudo-terminal. A sweep is built from the
// call counts of a clean run, and each Fault in it arms itself through the platform's fault seam.
// ReportAtExit fills file-level buffers that WriteReport uses when the child exits, and
// ReadExitReport then loads the file it wrote. The two Check functions compare a snapshot of the
// directory with the allowed end states and return every problem as text, empty when there is
// none. PtyChild collects output only while WaitFor or Wait runs Pump, which also answers terminal
// queries and reaps the child.
std::vector<Fault> SweepFaults(const Counts& counts, std::uint32_t shortBytes) {
  using platform::Service;
  std::vector<Fault> faults;
  // The enumerators serve as indexes into counts, so they must run from 0 to kCount without gaps.
  for (std::size_t s = 0; s < kServices; ++s) {
    const Service service = static_cast<Service>(s);
    if (service == Service::Alloc) continue;  // the memory exits have tests of their own
    // Calls are numbered from 1, and a service the clean run never called adds nothing. Two Read
    // calls give 4 faults; two Write calls give 6 here and 2 more from the short-write loop below.
    for (unsigned nth = 1; nth <= counts[s]; ++nth) {
      faults.push_back({service, nth, EIO});
      // A disk that stays broken: the clean-up meets the fault as well.
      faults.push_back({service, nth, EIO, false, 0, true});
      if (service == Service::Write) faults.push_back({service, nth, ENOSPC});
    }
  }
  for (unsigned nth = 1; nth <= counts[static_cast<std::size_t>(Service::Write)]; ++nth)
    faults.push_back({Service::Write, nth, 0, true, shortBytes});
  return faults;
}

std::string Fault::Describe() const {
  // Tested first because a short write carries errno 0 and would otherwise be described as a
  // failing call. For nth 2 and 512 bytes the text is "write 2 short (512)".
  if (shortWrite) return "write " + std::to_string(nth) + " short (" + std::to_string(bytes) + ")";
  if (service == platform::Service::kCount) return "no fault";
  return std::string(ServiceName(service)) + (persistent ? " calls from " : " call ") +
         std::to_string(nth) + " fail with errno " + std::to_string(err);
}

// The cases are tried in the same order as in Describe, so the text matches what is injected. A
// default Fault arms nothing, which lets a clean run go through the same code.
void Fault::Arm() const {
  if (shortWrite)
    platform::InjectShortWrite(nth, bytes);
  else if (persistent)
    platform::InjectPersistentFault(service, nth, err);
  else if (service != platform::Service::kCount)
    platform::InjectFault(service, nth, err);
}

int SecondUserUid() {
  if (::geteuid() != 0) return -1;
  constexpr const char* kName = "zkplanter";
  struct passwd* pw = ::getpwnam(kName);
  if (!pw) {
    support::RunShell(std::string("useradd -r -M -s /usr/sbin/nologin ") + kName);
    pw = ::getpwnam(kName);
  }
  return pw ? static_cast<int>(pw->pw_uid) : -1;
}

Options& Opts() {
  // One instance for the whole process: main changes it through the reference before the tests
  // run, and later callers see those values.
  static Options o;
  return o;
}

const char* ServiceName(platform::Service s) {
  static const char* const kNames[] = {"Create",    "Open",   "Close",     "Read",     "Write",
                                       "Seek",      "Ioctl",  "GetAttr",   "SetAttr",  "Delete",
                                       "RemoveDir", "Rename", "FindFirst", "FindNext", "CurrentDir",
                                       "HostNames", "Alloc"};
  static_assert(std::size(kNames) == kServices);
  return kNames[static_cast<std::size_t>(s)];
}

namespace {

// The exit procedure takes no arguments, so its inputs wait in these statics. Paths longer than
// 511 characters are cut.
char reportPath[512];
char watched[512];
bool reportFake = true;

// Written and read back as raw memory, so writer and reader must share this exact layout.
struct Report {
  std::uint32_t magic;
  std::uint32_t counts[kServices];
  std::uint32_t raw;
  std::uint32_t open;
};

// Descriptors of this process that stand for a file under `watched`.
std::uint32_t OpenUnderWatched() {
  const std::size_t n = std::strlen(watched);
  // An empty watched directory means the caller wants no count; without this test every absolute
  // path would match.
  if (n == 0) return 0;
  std::uint32_t count = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return 0;
  while (dirent* e = ::readdir(d)) {
    char link[300], target[1024];
    std::snprintf(link, sizeof link, "/proc/self/fd/%s", e->d_name);
    ssize_t len = ::readlink(link, target, sizeof target - 1);
    // The "." and ".." entries are not links, so readlink fails on them and they drop out here.
    if (len <= 0) continue;
    // readlink adds no terminator, hence the byte held back from its size.
    target[len] = '\0';
    // The slash test keeps a watched /tmp/a from matching /tmp/ab/x, and leaves out the directory
    // itself. The links give resolved absolute paths, so watched must be one too.
    if (std::strncmp(target, watched, n) == 0 && target[n] == '/') ++count;
  }
  ::closedir(d);
  return count;
}
constexpr std::uint32_t kMagic = 0x5A4B5245;

void WriteReport() {
  Report r{};
  r.magic = kMagic;
  for (std::size_t i = 0; i < kServices; ++i)
    r.counts[i] = platform::CallCount(static_cast<platform::Service>(i));
  r.raw = reportFake && platform::FakeInRawMode() ? 1 : 0;
  // Counted before the report file is opened, so the report can't count its own descriptor.
  r.open = OpenUnderWatched();
  int fd = ::open(reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  // No report is written then, and the parent sees present == false.
  if (fd < 0) return;
  ssize_t n = ::write(fd, &r, sizeof r);
  (void)n;
  ::close(fd);
}

}  // namespace

// Call it in the child. Removing an earlier report first means that a file found afterwards comes
// from this run; a child ended by SIGKILL leaves none.
void ReportAtExit(const std::string& path, bool fakeTerminal, const std::string& watchedDir) {
  std::snprintf(reportPath, sizeof reportPath, "%s", path.c_str());
  std::snprintf(watched, sizeof watched, "%s", watchedDir.c_str());
  reportFake = fakeTerminal;
  ::unlink(reportPath);
  // Registered before the program's own exit procedures, so it runs after
  // them: the terminal has been restored by then.
  platform::AddExitProc(&WriteReport);
}

ExitReport ReadExitReport(const std::string& path) {
  ExitReport out;
  std::ifstream in(path, std::ios::binary);
  Report r{};
  // A missing, short or foreign file gives the defaults. Check present before trusting the counts,
  // since zeros here don't mean that no calls were made.
  if (!in.read(reinterpret_cast<char*>(&r), sizeof r) || r.magic != kMagic) return out;
  out.present = true;
  for (std::size_t i = 0; i < kServices; ++i) out.counts[i] = r.counts[i];
  out.rawMode = r.raw != 0;
  out.openFiles = r.open;
  return out;
}

Files ReadDir(const std::string& dir) {
  Files files;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return files;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      // A directory shows as "name/", and each file in it as "name/file".
      files[name + "/"] = "<directory>";
      for (const auto& [inner, content] : ReadDir(dir + "/" + name))
        files[name + "/" + inner] = content;
      continue;
    }
    std::ifstream in(dir + "/" + name, std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  ::closedir(d);
  return files;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  // A result of 0 stands for a failed stat as well as for a file with no permission bits.
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

namespace {

// An empty part is a prefix of anything, so a work file that was created but not yet filled passes
// as the start of its content.
bool IsPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

// An in-place rewrite that stopped: the start of the new content, then the
// rest of the old one (the texts have equal lengths).
bool IsPartialRewrite(const std::string& c, const ZSource& s) {
  if (c.size() != s.before.size() || c.size() != s.after.size()) return false;
  // Takes the longest match with the new text, then wants the old text for the rest. With before
  // "a cat" and after "a cow", "a cot" matches up to k = 4 and its "t" equals the old one, so it
  // counts as partial. Where both texts agree, k may run past the real stopping point without
  // changing the answer.
  std::size_t k = 0;
  while (k < c.size() && c[k] == s.after[k]) ++k;
  return c.compare(k, std::string::npos, s.before, k, std::string::npos) == 0;
}

std::string Shown(const std::string& s) {
  if (s.size() <= 40) return "\"" + s + "\"";
  return std::to_string(s.size()) + " bytes";
}

}  // namespace

std::string CheckZorvane(const std::string& dir, const std::vector<ZSource>& sources,
                         const Files& others, const ZOutcome& outcome) {
  const Files files = ReadDir(dir);
  std::set<std::string> accounted;
  std::string problems;
  auto fail = [&](const std::string& what) { problems += what + "; "; };
  const std::string tmp = "ZORVANE.TMP";
  const bool haveTmp = files.count(tmp) != 0;

  for (const ZSource& s : sources) {
    auto it = files.find(s.name);
    const std::string path = dir + "/" + s.name;
    if (!s.target.empty()) {
      // A separate target never changes its source.
      if (it == files.end() || it->second != s.before) fail(s.name + " changed");
      accounted.insert(s.name);
      auto t = files.find(s.target);
      if (t != files.end()) {
        accounted.insert(s.target);
        // A target is named only once it is whole.
        if (t->second != s.after) fail(s.target + " holds " + Shown(t->second));
      }
      continue;
    }
    if (it == files.end()) {
      // The commit replaces the file in one step, and a rename that fails
      // leaves it: no fault and no kill ever leaves the name missing.
      fail(s.name + " is missing");
      continue;
    }
    accounted.insert(s.name);
    const std::string& c = it->second;
    if (c == s.before) {
      if (ModeOf(path) != s.mode) fail(s.name + " kept its content but not its mode");
    } else if (c == s.after) {
      if (ModeOf(path) != s.mode) fail(s.name + " has its new content but another mode");
    } else if (outcome.inPlacePossible && IsPartialRewrite(c, s)) {
      if (outcome.screen.find("Work is terminated!") == std::string::npos && !outcome.killed)
        fail(s.name + " was rewritten in part without a report");
    } else {
      fail(s.name + " holds neither its old nor its new content: " + Shown(c));
    }
  }

  if (haveTmp && !accounted.count(tmp)) {
    const std::string& t = files.at(tmp);
    bool explained = false;
    for (const ZSource& s : sources) {
      if (!s.target.empty()) continue;
      if (outcome.unneededWorkFileMayRemain &&
          ((s.before == s.after && t == s.before) || IsPrefix(t, s.after)))
        explained = true;
      auto it = files.find(s.name);
      if (it == files.end() || it->second != s.before) continue;
      // A commit that failed keeps the finished result, and says so; the
      // work file has no name while it is written, so a kill leaves none.
      if (t == s.after && outcome.screen.find("Can'not create " + s.name + " from ZORVANE.TMP") !=
                              std::string::npos)
        explained = true;
    }
    if (!explained) fail("stray ZORVANE.TMP with " + Shown(t));
    accounted.insert(tmp);
  }

  for (const auto& [name, content] : others) {
    auto it = files.find(name);
    if (it == files.end() || it->second != content) fail(name + " changed");
    accounted.insert(name);
  }
  for (const auto& [name, content] : files) {
    if (accounted.count(name)) continue;
    // A kill between the two steps of a replacement (the new file linked
    // beside the name, then renamed over it) leaves the whole new content
    // under a name of its own.
    bool whole = false;
    for (const ZSource& s : sources) whole = whole || content == s.after;
    if (outcome.killed && IsUniqueName(name) && whole) continue;
    // A kill can leave the run's private directory, and in it the one whole
    // file that was being put in place.
    if (outcome.killed && name.front() == '.' && name.back() == '/') continue;
    fail("stray file " + name + " with " + Shown(content));
  }
  return problems;
}

void SplitRecords(std::string_view content, std::string_view context, std::string& kept,
                  std::string& moved) {
  std::size_t i = 0;
  while (i < content.size()) {
    std::size_t start = i;
    std::size_t textEnd = i;
    while (textEnd < content.size() && content[textEnd] != '\r' && content[textEnd] != '\n')
      ++textEnd;
    std::size_t end = textEnd;
    if (end < content.size() && (content[end] == '\r' || content[end] == '\n')) {
      char first = content[end++];
      if (end < content.size() && (content[end] == '\r' || content[end] == '\n') &&
          content[end] != first)
        ++end;
    }
    std::string_view text = content.substr(start, textEnd - start);
    std::string_view record = content.substr(start, end - start);
    bool hit = !context.empty() && text.find(context) != std::string_view::npos;
    (hit ? moved : kept).append(record);
    i = end;
  }
}

std::string CheckKelmith(const std::string& dir, const KCase& c, const Files& others, bool killed) {
  std::string kept, moved;
  SplitRecords(c.content, c.context, kept, moved);
  const Files files = ReadDir(dir);
  std::string problems;
  auto fail = [&](const std::string& what) { problems += what + "; "; };
  auto get = [&](const std::string& name, std::string& out) {
    auto it = files.find(name);
    if (it == files.end()) return false;
    out = it->second;
    return true;
  };
  std::string source, out, mst, fin;
  const bool haveSource = get(c.source, source);
  const bool haveOut = get("KELMITH.OUT", out);
  const bool haveMst = get("KELMITH.MST", mst);
  const bool haveFinal = get(c.finalName, fin);
  // The moved lines are whole in KELMITH.MST or under the final name.
  const bool movedSafe = (haveMst && mst == moved) || (haveFinal && fin == moved);

  if (haveSource && source == c.content) {
    // Nothing lost; the work files hold what the run had written by then.
  } else if (!c.deleteMode) {
    fail("the source changed in plain mode");
  } else if (haveSource && source == kept) {
    if (!movedSafe) fail("the source holds the kept lines but the moved ones are not whole");
  } else if (!haveSource) {
    // The source is replaced in one step, and a rename that fails leaves it:
    // no fault and no kill ever leaves it missing.
    fail("the source is missing");
  } else {
    fail("the source is partly written (" + std::to_string(source.size()) + " bytes)");
  }

  // An existing final name changes only when the moved lines take its place.
  if (c.hasOldFinal && haveFinal && fin != c.oldFinal && fin != moved)
    fail(c.finalName + " holds something else");
  if (!c.hasOldFinal && haveFinal && fin != moved && !(killed && fin.empty()))
    fail(c.finalName + " is not the moved lines");
  if (haveMst && !IsPrefix(mst, moved)) fail("KELMITH.MST holds other lines");
  if (haveOut && !IsPrefix(out, kept)) fail("KELMITH.OUT holds other lines");

  std::set<std::string> known = {c.source, "KELMITH.OUT", "KELMITH.MST", c.finalName};
  for (const auto& [name, content] : others) {
    auto it = files.find(name);
    if (it == files.end() || it->second != content) fail(name + " changed");
    known.insert(name);
  }
  for (const auto& [name, content] : files) {
    if (known.count(name)) continue;
    // Left by a kill between linking a whole file beside its name and
    // renaming it over the name.
    if (killed && IsUniqueName(name) && (content == kept || content == moved)) continue;
    // A kill can leave the run's private directory, as zorvane's does.
    if (killed && name.front() == '.' && name.back() == '/') continue;
    fail("stray file " + name);
  }
  return problems;
}

// --- PtyChild -----------------------------------------------------------------

namespace {

// chdir to a directory whose path may be longer than the host takes at once.
bool ChangeDirectory(const std::string& dir) {
  if (::chdir(dir.c_str()) == 0) return true;
  if (errno != ENAMETOOLONG) return false;
  // For a path too long to take whole, start at the root and step down one component at a time:
  // "/a//b" becomes "/", "a", "b", with empty parts skipped. A failure leaves the process partway
  // down, which is acceptable only because the child exits at once.
  if (!dir.empty() && dir.front() == '/' && ::chdir("/") != 0) return false;
  std::size_t i = 0;
  while (i < dir.size()) {
    std::size_t j = dir.find('/', i);
    if (j == std::string::npos) j = dir.size();
    if (j > i && ::chdir(dir.substr(i, j - i).c_str()) != 0) return false;
    i = j + 1;
  }
  return true;
}

}  // namespace

PtyChild::PtyChild(const std::string& program, const std::string& dir)
    : PtyChild(std::vector<std::string>{program}, dir) {}

// args must not be empty, and args[0] is a path, since execv does not search PATH. A relative one
// is resolved after the change to dir.
PtyChild::PtyChild(const std::vector<std::string>& args, const std::string& dir) {
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // The child must lead a new session before it can take the slave as its controlling terminal.
  // The copies on 0, 1 and 2 lack the close-on-exec flag, so they alone survive the exec.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, 0);
    ::dup2(slave_, 1);
    ::dup2(slave_, 2);
    // _exit keeps the child from running the test process's exit handlers or flushing its copied
    // buffers. Wait returns 126 here, or 127 when the exec fails, like any other exit code.
    if (!ChangeDirectory(dir)) ::_exit(126);
    // The signals a test sends must reach the program's own handlers.
    sigset_t none;
    // A blocked mask and ignored signals both survive an exec, so each is reset.
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, SIG_DFL);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

PtyChild::~PtyChild() {
  // Once ended_ is set the pid has been reaped and may belong to another process, so it must not
  // be signalled again.
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

void PtyChild::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // The terminal may take only part of the bytes, so the rest is sent in further rounds; an
    // error other than EINTR drops it silently.
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PtyChild::Pump(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  int r = ::poll(&p, 1, timeoutMs);
  if (r > 0 && (p.revents & POLLIN)) {
    char buf[65536];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      out_.append(buf, static_cast<std::size_t>(n));
      // Answer the terminal questions of the start-up.
      for (;;) {
        // The search resumes after the last answered query, so one split across two reads is found
        // when its tail arrives. The earlier of the two is answered first, which keeps replies in
        // the order of the questions; npos is the largest value, so min ignores a query that is
        // absent.
        std::size_t q6 = out_.find("\x1b[6n", answered_);
        std::size_t qc = out_.find("\x1b[c", answered_);
        std::size_t q = std::min(q6, qc);
        if (q == std::string::npos) break;
        Send(q == q6 ? "\x1b[1;1R" : "\x1b[?62;22c");
        answered_ = q + 3;
      }
    }
  }
  if (!ended_) {
    int status = 0;
    // Reaps the child at most once and keeps its status for Wait.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended_ = true;
      status_ = status;
    }
  }
  // Tells the draining loops whether to go on. The slave held open here keeps the master from
  // reporting a hang-up after the child ends, which would make those loops endless.
  return r > 0;
}

bool PtyChild::WaitFor(std::string_view marker, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Searches all output since the start, so a marker that was already shown succeeds at once.
  while (out_.find(marker) == std::string::npos) {
    if (ended_) {
      // What was written before the end may still wait in the terminal.
      while (Pump(0)) {
      }
      return out_.find(marker) != std::string::npos;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Pump(5);
  }
  return true;
}

int PtyChild::Wait(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ended_) {
    // A timeout leaves the child running; a later Wait can continue, and the destructor kills it
    // otherwise.
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    Pump(5);
  }
  // Collects the last output, so output() is complete once the end is reported.
  while (Pump(0)) {
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  // The offset keeps signals clear of the exit codes 0 to 255: SIGKILL gives 1009.
  if (WIFSIGNALED(status_)) return 1000 + WTERMSIG(status_);
  return -1;
}

bool PtyChild::TerminalRestored() const {
  termios t{};
  if (::tcgetattr(slave_, &t) != 0) return false;
  // All three input flags must be on together, as well as output processing; a program that
  // restored only some of them fails.
  return (t.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) && (t.c_oflag & OPOST);
}

}  // namespace rel
