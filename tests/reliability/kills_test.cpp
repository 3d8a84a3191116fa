// The built programs stopped at random moments of a run on a large file:
// SIGKILL (nothing is lost, whatever the moment), and for zorvane SIGINT,
// SIGTERM and SIGHUP (a clean stop: exit code 0, no work file left, the
// terminal restored), for kelmith SIGINT (exit code 255). The moments are
// drawn from a seeded generator over the length of an undisturbed run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/linemover/kelmith_harness.h"
#include "tests/reliability/rel_util.h"
#include "tests/replacer/zorvane_harness.h"

namespace {

// Each test times an undisturbed run, draws moments as a share of that time, and repeats the run
// in a fresh temporary directory with a signal sent at each moment. PrepareZ or KCaseFor supplies
// the sources and what to expect, RunZ or RunK drives the program and sends the signal, and the
// rel checkers judge what the directory holds afterwards. Each test seeds its generator with its
// own offset, so a seed repeats the draws, though not the exact point the program has reached.
const std::string kZorvane = ZK_BUILD_DIR "/replacer/zorvane";

using Clock = std::chrono::steady_clock;

// Lines with an occurrence every few lines, `bytes` long in all.
std::string LargeText(std::size_t bytes) {
  std::string s;
  // The loop may run past the wanted size by part of a line; the spare 64 bytes hold the longest
  // line, so the string is not reallocated.
  s.reserve(bytes + 64);
  for (std::size_t i = 0; s.size() < bytes; ++i) {
    s += "line ";
    s += std::to_string(i);
    s += i % 5 == 0 ? " take ab\r\n" : " leave it\n";
  }
  // The cut can fall inside a line, so the text may end without a line end.
  s.resize(bytes);
  return s;
}

const std::string& Large() {
  // Built once, at the first call, and shared by reference. The option is widened before the
  // shift, so a large size does not overflow a 32-bit value: 3 gives 3145728 bytes.
  static const std::string text = LargeText(std::size_t{rel::Opts().mib} << 20);
  return text;
}

// --- zorvane ---------------------------------------------------------------

struct ZScenario {
  const char* title;
  std::string replacement;
  std::string targetExt;  // "" rewrites the sources under their own names
};

// The searched text is "ab", so "xyz" lengthens the file by one byte per match and "cd" keeps its
// length. The tests index this table and their run times with the same number, up to 2.
const ZScenario kZScenarios[] = {
    {"through the work file", "xyz", ""},
    {"equal lengths, through the work file", "cd", ""},
    {"to separate targets", "xyz", ".OUT"},
};

std::vector<rel::ZSource> PrepareZ(const ztest::TempDir& dir, const ZScenario& sc) {
  std::vector<rel::ZSource> sources;
  static const std::string small = "small ab file\r\n";
  // The pairs hold pointers, so the large text is not copied just to build the list.
  for (const auto& [name, content] : {std::make_pair(std::string("BIG.TXT"), &Large()),
                                      std::make_pair(std::string("SMALL.TXT"), &small)}) {
    rel::ZSource s;
    s.name = name;
    s.before = *content;
    std::int64_t n = 0;
    s.after = ztest::ReferenceReplace(s.before, "ab", sc.replacement, n);
    s.mode = 0640;
    // Dropping the four characters of ".TXT" turns BIG.TXT into BIG.OUT. An empty target means the
    // source is rewritten under its own name.
    if (!sc.targetExt.empty()) s.target = name.substr(0, name.size() - 4) + sc.targetExt;
    dir.Put(s.name, s.before, s.mode);
    sources.push_back(std::move(s));
  }
  return sources;
}

struct ZRun {
  // Stays -1 when the dialogue never appears, which fails the exit code checks of the callers.
  int code = -1;
  bool restored = false;
  std::string output;
  double confirmToEndMs = 0;
};

// Starts zorvane on a pseudo-terminal, answers the dialogue, and sends sig
// `delayMs` after the confirming space (sig 0: none).
ZRun RunZ(const ztest::TempDir& dir, const ZScenario& sc, int sig, double delayMs) {
  rel::PtyChild child(kZorvane, dir.path());
  ZRun r;
  if (!child.WaitFor("search:", 10000)) {
    r.output = child.output();
    return r;
  }
  const std::string target = sc.targetExt.empty() ? "*.TXT" : "*" + sc.targetExt;
  child.Send(ztest::Answers("ab", sc.replacement, "*.TXT", target, ""));
  child.WaitFor("Press Space", 10000);
  const auto start = Clock::now();
  child.Send(" ");
  if (sig != 0) {
    // The wake-up time is fixed from start, so time spent sending the space counts towards the
    // delay. Fractions of a microsecond are dropped: 12.3456 ms becomes 12345 microseconds.
    std::this_thread::sleep_until(start +
                                  std::chrono::microseconds(static_cast<long>(delayMs * 1000)));
    ::kill(child.pid(), sig);
  }
  r.code = child.Wait(60000);
  r.confirmToEndMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  r.restored = child.TerminalRestored();
  // Taken after the wait, so that it includes what the program wrote while stopping.
  r.output = child.output();
  return r;
}

double MeasureZ(const ZScenario& sc) {
  ztest::TempDir dir;
  std::vector<rel::ZSource> sources = PrepareZ(dir, sc);
  ZRun r = RunZ(dir, sc, 0, 0);
  // EXPECT, not ASSERT: a fatal assertion cannot be used in a function that returns a value.
  EXPECT_EQ(r.code, 0) << r.output.substr(0, 2000);
  rel::ZOutcome o;
  o.screen = r.output;
  EXPECT_EQ(rel::CheckZorvane(dir.path(), sources, {}, o), "");
  return r.confirmToEndMs;
}

// Moments spread over the run: the run's time taken from an undisturbed
// run, the moments from the seeded generator.
std::vector<double> Moments(std::mt19937& rng, double runMs, unsigned n) {
  // The range goes a tenth past the end, so some signals come when the run is already over.
  std::uniform_real_distribution<double> pick(0.0, runMs * 1.1);
  std::vector<double> m;
  for (unsigned i = 0; i < n; ++i) m.push_back(pick(rng));
  return m;
}

TEST(Kills, ZorvaneKilledAtRandomMomentsLosesNothing) {
  std::mt19937 rng(rel::Opts().seed);
  double runMs[3];
  for (int s = 0; s < 3; ++s) runMs[s] = MeasureZ(kZScenarios[s]);
  // Drawn as fractions because the three scenarios take different times: 0.5 becomes 400 ms for a
  // run of 800 ms.
  std::vector<double> moments = Moments(rng, 1.0, rel::Opts().kills);
  for (unsigned i = 0; i < moments.size(); ++i) {
    const ZScenario& sc = kZScenarios[i % 3];
    const double delay = moments[i] * runMs[i % 3];
    SCOPED_TRACE(std::string(sc.title) + ", SIGKILL after " + std::to_string(delay) + " ms");
    ztest::TempDir dir;
    std::vector<rel::ZSource> sources = PrepareZ(dir, sc);
    ZRun r = RunZ(dir, sc, SIGKILL, delay);
    rel::ZOutcome o;
    o.screen = r.output;
    // A death by signal shows as 1000 plus its number, here 1009. Code 0 means the run ended
    // before the signal came.
    o.killed = r.code == 1000 + SIGKILL;
    EXPECT_TRUE(o.killed || r.code == 0) << r.code;
    EXPECT_EQ(rel::CheckZorvane(dir.path(), sources, {}, o), "");
  }
}

TEST(Kills, ZorvaneStopsCleanlyOnInterruptTerminateAndHangUp) {
  std::mt19937 rng(rel::Opts().seed + 1);
  double runMs[3];
  for (int s = 0; s < 3; ++s) runMs[s] = MeasureZ(kZScenarios[s]);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  std::vector<double> moments = Moments(rng, 1.0, rel::Opts().kills);
  for (unsigned i = 0; i < moments.size(); ++i) {
    const ZScenario& sc = kZScenarios[i % 3];
    // Adding i / 3 shifts the signals by one each round: runs 0 to 2 use signals 0, 1, 2 and runs
    // 3 to 5 use 1, 2, 0. Nine runs cover every pair, where i % 3 alone would tie each scenario to
    // one signal.
    const int sig = signals[(i / 3 + i) % 3];
    const double delay = moments[i] * runMs[i % 3];
    SCOPED_TRACE(std::string(sc.title) + ", signal " + std::to_string(sig) + " after " +
                 std::to_string(delay) + " ms");
    ztest::TempDir dir;
    std::vector<rel::ZSource> sources = PrepareZ(dir, sc);
    ZRun r = RunZ(dir, sc, sig, delay);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.restored) << "the terminal was left in raw mode";
    // The last bytes put the terminal's modes back (cursor, keys, wrapping).
    EXPECT_NE(r.output.find("\x1b[?7h", r.output.rfind("\x1b[?7l") + 1), std::string::npos);
    rel::ZOutcome o;
    o.screen = r.output;
    EXPECT_EQ(rel::CheckZorvane(dir.path(), sources, {}, o), "");
    const bool stopped = r.output.find("Exit for Ctrl-Break") != std::string::npos;
    if (!stopped) {
      // The signal came after the last file: the run is complete.
      for (const rel::ZSource& s : sources) {
        const std::string& name = s.target.empty() ? s.name : s.target;
        // A missing file compares as "-", so it fails as a plain mismatch.
        EXPECT_EQ(dir.Exists(name) ? dir.Get(name) : "-", s.after) << name;
      }
    }
  }
}

// --- kelmith ---------------------------------------------------------------

rel::KCase KCaseFor(bool deleteMode) {
  rel::KCase c;
  c.source = "list.txt";
  c.content = Large();
  c.context = "take";
  c.deleteMode = deleteMode;
  c.finalName = "list.MST";
  return c;
}

struct KRun {
  int code = -1;
  std::string output;
  double ms = 0;
};

KRun RunK(const std::string& dir, bool deleteMode, int sig, double delayMs) {
  std::vector<std::string> args = {"list.txt"};
  if (deleteMode) args.push_back("m");
  args.push_back("take");
  auto start = Clock::now();
  kt::Kelmith k(dir, args);
  k.CloseInput();
  if (sig == SIGINT) {
    // Ctrl-C is the program's once it runs: the moments count from its banner.
    // Its output is a pipe: the plain report.
    k.ReadUntil("Moving of strings with context\n", 10000);
    start = Clock::now();
  }
  if (sig != 0) {
    std::this_thread::sleep_until(start +
                                  std::chrono::microseconds(static_cast<long>(delayMs * 1000)));
    ::kill(k.pid(), sig);
  }
  KRun r;
  r.code = k.WaitEnd();
  r.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  r.output = k.output();
  return r;
}

double MeasureK(bool deleteMode) {
  kt::TempDir dir;
  const rel::KCase c = KCaseFor(deleteMode);
  kt::WriteFile(dir / c.source, c.content);
  KRun r = RunK(dir.path(), deleteMode, 0, 0);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(rel::CheckKelmith(dir.path(), c, {}, false), "");
  return r.ms;
}

TEST(Kills, KelmithKilledAtRandomMomentsLosesNothing) {
  std::mt19937 rng(rel::Opts().seed + 2);
  // Indexed by the mode flag: false picks the plain run, true the delete run.
  const double runMs[2] = {MeasureK(false), MeasureK(true)};
  std::vector<double> moments = Moments(rng, 1.0, rel::Opts().kills);
  for (unsigned i = 0; i < moments.size(); ++i) {
    // One run in four is plain, the other three delete.
    const bool deleteMode = i % 4 != 0;
    const double delay = moments[i] * runMs[deleteMode];
    SCOPED_TRACE(std::string(deleteMode ? "delete" : "plain") + " mode, SIGKILL after " +
                 std::to_string(delay) + " ms");
    kt::TempDir dir;
    const rel::KCase c = KCaseFor(deleteMode);
    kt::WriteFile(dir / c.source, c.content);
    KRun r = RunK(dir.path(), deleteMode, SIGKILL, delay);
    EXPECT_TRUE(r.code == 1000 + SIGKILL || r.code == 0) << r.code;
    // A nonzero code tells the checker that the run was killed.
    EXPECT_EQ(rel::CheckKelmith(dir.path(), c, {}, r.code != 0), "");
  }
}

TEST(Kills, KelmithInterruptedEndsWithCode255) {
  std::mt19937 rng(rel::Opts().seed + 3);
  const double runMs = MeasureK(true);
  std::vector<double> moments = Moments(rng, runMs, rel::Opts().kills);
  for (double delay : moments) {
    SCOPED_TRACE("SIGINT after " + std::to_string(delay) + " ms");
    kt::TempDir dir;
    const rel::KCase c = KCaseFor(true);
    kt::WriteFile(dir / c.source, c.content);
    KRun r = RunK(dir.path(), true, SIGINT, delay);
    const bool finished =
        r.output.find("Strings with context is writed to list.MST\n") != std::string::npos;
    // Only a run that had written its last message may still end with 0.
    if (r.code != 255) {
      EXPECT_TRUE(finished && r.code == 0) << r.code << "\n" << r.output;
    }
    EXPECT_EQ(rel::CheckKelmith(dir.path(), c, {}, false), "");
  }
}

}  // namespace
