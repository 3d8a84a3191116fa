// Shared pieces of the reliability tests: the run's figures, the calls a run
// makes of each DOS service (learned in a dry run), what each program must
// leave behind after any fault or kill, and a child process on a
// pseudo-terminal.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/testing/seams.h"

namespace rel {

struct Options {
  unsigned kills = 8;    // kill moments per program
  unsigned mib = 8;      // size of the large file of the kill tests
  unsigned hugeGiB = 5;  // size of the sparse file of the scale tests
  std::uint32_t seed = 20240611;
};
Options& Opts();

// One fault of a sweep: the nth call of a service fails (once, or from then
// on), or the nth write comes up short.
struct Fault {
  platform::Service service = platform::Service::kCount;  // kCount: none
  unsigned nth = 0;
  int err = 0;
  bool shortWrite = false;  // the nth write transfers only `bytes`
  std::uint32_t bytes = 0;
  bool persistent = false;  // every call from the nth on fails
  std::string Describe() const;
  // Injects it through the fault seam.
  void Arm() const;
};

constexpr std::size_t kServices = static_cast<std::size_t>(platform::Service::kCount);
using Counts = std::array<unsigned, kServices>;
const char* ServiceName(platform::Service s);

// The faults of a program's sweep, from the calls a clean run made: every
// call of every service but the allocator fails once and from then on, every
// write may find the disk full, and every write may come up short at
// shortBytes.
std::vector<Fault> SweepFaults(const Counts& counts, std::uint32_t shortBytes);

// In a forked child, before the program starts: at its exit, the calls of
// every service, (on the fake terminal) whether it was left in raw mode, and
// how many files under watchedDir are still open go to path.
void ReportAtExit(const std::string& path, bool fakeTerminal = true,
                  const std::string& watchedDir = "");
struct ExitReport {
  bool present = false;  // the exit procedure ran
  Counts counts{};
  bool rawMode = false;
  unsigned openFiles = 0;  // handles still open on files under the watched directory
};
ExitReport ReadExitReport(const std::string& path);

// The files of a directory: name -> content (directories are not expected).
using Files = std::map<std::string, std::string>;
Files ReadDir(const std::string& dir);
mode_t ModeOf(const std::string& path);

// The id of a second real user (zkplanter), made when it is missing; -1
// when not root or it cannot be had.
int SecondUserUid();

// --- zorvane ---------------------------------------------------------------

// One source file and what a correct run makes of it.
struct ZSource {
  std::string name;    // host name, also its DOS name (upper case 8.3)
  std::string before;  // content at the start
  std::string after;   // correct new content
  mode_t mode = 0644;
  std::string target;  // separate target name, or empty when rewritten under its own name
};

struct ZOutcome {
  std::string screen;  // the fake screen or the terminal's text
  int exitCode = -1;
  bool killed = false;           // ended by SIGKILL: no message, no clean-up
  bool inPlacePossible = false;  // equal lengths: an interrupted in-place rewrite may remain
  // An erase whose result the program does not look at failed: the work file
  // of a file without an occurrence (a copy of it), or of a file redone in
  // place (the start of its new content), may remain.
  bool unneededWorkFileMayRemain = false;
};

// What must hold after any run, fault or kill: each source is whole in its
// old or its new content (new under its own name and mode), never absent;
// separate targets are whole or absent; no other file is left but
// ZORVANE.TMP with a finished result after a failed commit that says so,
// and after a kill a whole result beside its name ("ZORVANE-1f0c93ab.TMP").
// "" when it holds.
std::string CheckZorvane(const std::string& dir, const std::vector<ZSource>& sources,
                         const Files& others, const ZOutcome& outcome);

// --- kelmith ---------------------------------------------------------------

// The source cut into its lines, each with its terminator, whatever its
// length, sorted into the kept and the moved ones.
void SplitRecords(std::string_view content, std::string_view context, std::string& kept,
                  std::string& moved);

struct KCase {
  std::string source;  // host name of the source
  std::string content;
  std::string context;
  bool deleteMode = false;
  std::string finalName;  // host name KELMITH.MST finally takes
  std::string oldFinal;   // content of an existing final name ("" when none)
  bool hasOldFinal = false;
};

// Every line of the source is in the source, in KELMITH.OUT, in KELMITH.MST or
// in the final .MST file, in order and with its terminator; the source is the
// old content or the kept lines (delete mode), never absent. "" when it holds.
std::string CheckKelmith(const std::string& dir, const KCase& c, const Files& others, bool killed);

// --- a child on a pseudo-terminal -----------------------------------------

// A program started in dir on a new pseudo-terminal of 80 x 25; the terminal's
// questions at start-up (cursor position, device attributes) are answered.
class PtyChild {
 public:
  PtyChild(const std::string& program, const std::string& dir);
  // The same with a whole argument list (argv[0] the program to run).
  PtyChild(const std::vector<std::string>& argv, const std::string& dir);
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  pid_t pid() const { return pid_; }
  void Send(std::string_view bytes);
  // Reads output until it holds marker, the child ends, or timeoutMs pass.
  bool WaitFor(std::string_view marker, int timeoutMs);
  // Waits for the end (reading output); exit code or 1000 + signal, -1 on timeout.
  int Wait(int timeoutMs);
  const std::string& output() const { return out_; }
  // Whether the terminal is back in its own settings (echo and line editing on).
  bool TerminalRestored() const;

 private:
  bool Pump(int timeoutMs);
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;  // kept open to look at the settings after the end
  int status_ = -1;
  bool ended_ = false;
  std::string out_;
  std::size_t answered_ = 0;  // output already searched for questions
};

}  // namespace rel
