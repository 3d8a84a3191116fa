// zorvane under injected faults: every call of every DOS service that a run
// makes fails in turn (and every write comes up short in turn), in each way a
// file can be rewritten. After each, nothing is lost: every source is whole
// in its old or new content, the report is one of the program's messages for
// that error, the exit code is 0 and the terminal is restored.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/runtime/heap.h"
#include "platform/testing/seams.h"
#include "tests/reliability/rel_util.h"
#include "tests/replacer/zorvane_harness.h"

namespace {

using platform::Service;
using ztest::TempDir;

// A directory, the dialogue's answers, and the files the run should produce.
struct Scenario {
  const char* title;
  std::string search, replacement;
  std::string targetExt;      // "" for *.TXT -> *.TXT, else the separate targets' extension
  bool forceInPlace = false;  // the first write fails, so the files are redone in place
};

struct Prepared {
  std::vector<rel::ZSource> sources;
  rel::Files others;
};

// Three sources of several buffer loads each (the buffers are 2048 bytes),
// the last one without an occurrence, and a file the mask does not take.
Prepared Prepare(const TempDir& dir, const Scenario& sc) {
  Prepared p;
  std::string a, c, z;
  for (int i = 0; i < 400; ++i) a += "line " + std::to_string(i) + (i % 7 ? " ab\r\n" : "\r\n");
  for (int i = 0; i < 300; ++i) c += (i % 2 ? "ab" : "a") + std::string(i % 13, 'b');
  z = std::string(4500, '-');
  // Equal sizes: after one fall-back every other file goes in place at once.
  if (sc.forceInPlace) {
    c.resize(a.size(), 'a');
    z.resize(a.size(), '-');
  }
  const std::vector<std::pair<std::string, std::string>> contents = {
      {"A.TXT", a}, {"C.TXT", c}, {"Z.TXT", z}};
  for (const auto& [name, content] : contents) {
    rel::ZSource s;
    s.name = name;
    s.before = content;
    std::int64_t count = 0;
    s.after = ztest::ReferenceReplace(content, sc.search, sc.replacement, count);
    s.mode = name == "C.TXT" ? 0640 : 0644;
    if (!sc.targetExt.empty()) s.target = name.substr(0, name.size() - 4) + sc.targetExt;
    dir.Put(s.name, s.before, s.mode);
    p.sources.push_back(s);
  }
  p.others["D.DAT"] = "ab ab ab";
  dir.Put("D.DAT", p.others["D.DAT"]);
  return p;
}

std::vector<std::string> Keys(const Scenario& sc) {
  const std::string target = sc.targetExt.empty() ? "*.TXT" : "*" + sc.targetExt;
  return {ztest::Answers(sc.search, sc.replacement, "*.TXT", target)};
}

using rel::Fault;

struct RunRecord {
  ztest::RunResult result;
  rel::ExitReport report;
};

RunRecord RunWith(const TempDir& dir, const Scenario& sc, const Fault& f) {
  const std::string reportPath = dir.path() + ".report";
  RunRecord run;
  run.result = ztest::RunZorvane(dir.path(), Keys(sc), [&] {
    platform::ClearFaults();
    platform::SetHeapBudget(4096);
    rel::ReportAtExit(reportPath, true, dir.path());
    if (sc.forceInPlace) platform::InjectShortWrite(1, 0);
    f.Arm();
  });
  run.report = rel::ReadExitReport(reportPath);
  ::unlink(reportPath.c_str());
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (;;) {
    std::size_t eol = text.find('\n', at);
    lines.push_back(text.substr(at, eol == std::string::npos ? std::string::npos : eol - at));
    if (eol == std::string::npos) return lines;
    at = eol + 1;
  }
}

// The lines of the screen after the dialogue that are neither progress lines
// nor the totals: the reports.
std::vector<std::string> Reports(const std::string& screen) {
  std::vector<std::string> out;
  for (const std::string& line : Lines(ztest::AfterDialogue(screen))) {
    if (line.empty() || line.rfind("Count of replace in ", 0) == 0) continue;
    if (line.rfind("      Files is ", 0) == 0 || line.rfind("      Count of replace : ", 0) == 0)
      continue;
    out.push_back(line);
  }
  return out;
}

// The program's report for a failure with DOS code `code`.
bool IsReportFor(const std::string& line, int code, bool searching) {
  const std::string name = "[A-Z*][A-Z0-9*?]*\\.[A-Z*?]+";
  std::vector<std::string> forms = {"   Can'not create " + name + " from ZORVANE\\.TMP!"};
  // A search that fails leaves the list empty, which counts as no file found.
  if (searching) forms.push_back(name + " not find!");
  if (code == 14) {
    forms.push_back("C: full!");
  } else if (code == 2 || code == 3 || code == 18) {
    forms.push_back(name + " not find!");
  } else {
    forms.push_back("Error " + std::to_string(code) + " of (ready|write) " + name + "!");
  }
  for (const std::string& f : forms)
    if (std::regex_match(line, std::regex(f))) return true;
  return false;
}

int CodeOf(const Fault& f) {
  if (f.shortWrite) return 14;
  switch (f.err) {
    case EIO:
      return 162;
    case ENOSPC:
      return f.service == Service::Write ? 14 : 162;
    case EACCES:
      return 5;
    case ENOENT:
      return 2;
    default:
      return -1;
  }
}

// "" when the run left everything as it must be.
std::string Judge(const TempDir& dir, const Scenario& sc, const Prepared& p, const Fault& f,
                  const RunRecord& run) {
  std::string problems;
  if (run.result.exitCode != 0)
    problems += "exit code " + std::to_string(run.result.exitCode) + "; ";
  if (!run.report.present) problems += "the exit procedures did not run; ";
  if (run.report.rawMode) problems += "the terminal was left in raw mode; ";
  if (run.report.openFiles) problems += "a file was left open; ";
  rel::ZOutcome outcome;
  outcome.screen = run.result.screen;
  outcome.exitCode = run.result.exitCode;
  outcome.inPlacePossible = sc.search.size() == sc.replacement.size();
  outcome.unneededWorkFileMayRemain = f.service == Service::GetAttr || f.service == Service::Delete;
  problems += rel::CheckZorvane(dir.path(), p.sources, p.others, outcome);

  const std::vector<std::string> reports = Reports(run.result.screen);
  if (!reports.empty()) {
    // The scenario's own short write may be the one reported.
    const bool ownFault = sc.forceInPlace && IsReportFor(reports[0], 14, false);
    if (!ownFault && !IsReportFor(reports[0], CodeOf(f), f.service == Service::FindFirst))
      problems += "unexpected report \"" + reports[0] + "\"; ";
    if (reports.size() > 2 || (reports.size() == 2 && reports[1] != "   Work is terminated!"))
      problems += "unexpected lines after the report; ";
  } else {
    // No report: the fault was one whose result is not looked at, and the
    // run must have done its whole work.
    for (const rel::ZSource& s : p.sources) {
      const std::string& name = s.target.empty() ? s.name : s.target;
      if (!dir.Exists(name) || dir.Get(name) != s.after)
        problems += name + " is not finished after a run without a report; ";
    }
  }
  if (run.result.screen.find("      Count of replace : ") == std::string::npos)
    problems += "no totals; ";
  return problems;
}

const Scenario kScenarios[] = {
    {"through the work file", "ab", "xyz", ""},
    {"through the work file or in place", "ab", "cd", ""},
    {"to separate targets", "ab", "xyz", ".OUT"},
    {"in place after a fall-back", "ab", "cd", "", true},
};

class ZorvaneFaultSweep : public ::testing::TestWithParam<int> {};

// Every call of every service fails in turn.
TEST_P(ZorvaneFaultSweep, EveryCallOfEveryServiceFailsInTurn) {
  const Scenario& sc = kScenarios[GetParam()];
  rel::Counts counts{};
  {
    TempDir dir;
    Prepared p = Prepare(dir, sc);
    RunRecord dry = RunWith(dir, sc, Fault{});
    ASSERT_TRUE(dry.report.present) << dry.result.screen;
    ASSERT_EQ(Judge(dir, sc, p, Fault{}, dry), "") << dry.result.screen;
    ASSERT_TRUE(Reports(dry.result.screen).empty()) << dry.result.screen;
    counts = dry.report.counts;
  }
  const std::vector<Fault> faults = rel::SweepFaults(counts, 700);
  ASSERT_GT(faults.size(), 40u);

  for (const Fault& f : faults) {
    TempDir dir;
    Prepared p = Prepare(dir, sc);
    RunRecord run = RunWith(dir, sc, f);
    EXPECT_EQ(Judge(dir, sc, p, f, run), "") << f.Describe() << "\n" << run.result.screen;
  }
}

std::string ScenarioName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"WorkFile", "WorkFileOrInPlace", "SeparateTargets",
                                       "InPlace"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Zorvane, ZorvaneFaultSweep, ::testing::Range(0, 4), ScenarioName);

// Chosen faults on each path, with the exact report and the files left. A
// single source A.TXT; `nth` counts from the end of the dry run's calls when
// negative (the commit's calls are the last ones).
struct PathCase {
  const char* title;
  std::string search, replacement, target;
  Service service;
  int nth;
  int err;
  std::string report;  // the lines after the progress line, before the totals
  std::string a;       // A.TXT afterwards ("-" absent)
  std::string tmp;     // ZORVANE.TMP afterwards ("-" absent)
  std::string out;     // A.OUT afterwards ("-" absent)
  std::string totals;  // "read modified replaced"
};

const std::string kOld = "xxabyyab";

std::vector<PathCase> PathCases() {
  const std::string term = "\n   Work is terminated!";
  return {
      {"the source cannot be opened", "ab", "xyz", "*.TXT", Service::Open, 1, EACCES,
       "Error 5 of ready A.TXT!", kOld, "-", "-", "0 0 0"},
      {"the work file cannot be created", "ab", "xyz", "*.TXT", Service::Create, 1, EACCES,
       "Error 5 of write A.TXT!", kOld, "-", "-", "0 0 0"},
      {"the separate target cannot be created", "ab", "xyz", "*.OUT", Service::Create, 1, EIO,
       "Error 162 of write A.OUT!", kOld, "-", "-", "0 0 0"},
      {"reading fails", "ab", "xyz", "*.TXT", Service::Read, 1, EIO,
       "Error 162 of ready A.TXT!" + term, kOld, "-", "-", "0 0 0"},
      {"writing out the work file fails", "ab", "xyz", "*.TXT", Service::Write, 1, EIO,
       "Error 162 of write ZORVANE.TMP!" + term, kOld, "-", "-", "0 0 0"},
      {"the disk fills while the target is written", "ab", "xyz", "*.OUT", Service::Write, 1,
       ENOSPC, "C: full!" + term, kOld, "-", "-", "0 0 0"},
      {"closing the work file fails", "ab", "xyz", "*.TXT", Service::Close, -1, EIO,
       "Error 162 of write ZORVANE.TMP!" + term, kOld, "-", "-", "0 0 0"},
      {"the commit cannot read the attributes", "ab", "xyz", "*.TXT", Service::GetAttr, -3, EIO,
       "   Can'not create A.TXT from ZORVANE.TMP!" + term, kOld, "xxxyzyyxyz", "-", "0 0 0"},
      {"the commit cannot erase the source", "ab", "xyz", "*.TXT", Service::Delete, -1, EACCES,
       "   Can'not create A.TXT from ZORVANE.TMP!" + term, kOld, "xxxyzyyxyz", "-", "0 0 0"},
      {"the commit cannot rename the work file", "ab", "xyz", "*.TXT", Service::Rename, -1, EIO,
       "   Can'not create A.TXT from ZORVANE.TMP!" + term, kOld, "xxxyzyyxyz", "-", "0 0 0"},
      {"the commit cannot set the attributes", "ab", "xyz", "*.TXT", Service::SetAttr, -1, EIO,
       "   Can'not create A.TXT from ZORVANE.TMP!" + term, "xxxyzyyxyz", "-", "-", "0 0 0"},
      {"no room for the work file: redone in place", "ab", "cd", "*.TXT", Service::Create, 1,
       ENOSPC, "", "xxcdyycd", "-", "-", "1 1 2"},
      {"closing in place fails after the write-out: counted, then reported", "ab", "cd", "*.TXT",
       Service::Close, -1, EIO, "Error 162 of write A.TXT!" + term, "xxcdyycd", "-", "-", "1 1 2"},
  };
}

class ZorvanePathTable : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ZorvanePathTable, ReportAndFiles) {
  const PathCase c = PathCases()[GetParam()];
  SCOPED_TRACE(c.title);
  const bool inPlace = c.search.size() == c.replacement.size() && c.target == "*.TXT" &&
                       c.service != Service::Create;
  auto run = [&](int nth) {
    TempDir dir;
    dir.Put("A.TXT", kOld);
    const std::string reportPath = dir.path() + ".report";
    ztest::RunResult r = ztest::RunZorvane(
        dir.path(), {ztest::Answers(c.search, c.replacement, "*.TXT", c.target)}, [&] {
          platform::ClearFaults();
          rel::ReportAtExit(reportPath, true, dir.path());
          if (inPlace) platform::InjectShortWrite(1, 0);  // the work file fails: in place
          if (nth > 0) platform::InjectFault(c.service, static_cast<unsigned>(nth), c.err);
        });
    rel::ExitReport report = rel::ReadExitReport(reportPath);
    ::unlink(reportPath.c_str());
    return std::make_tuple(r, report, dir.Exists("A.TXT") ? dir.Get("A.TXT") : "-",
                           dir.Exists("ZORVANE.TMP") ? dir.Get("ZORVANE.TMP") : "-",
                           dir.Exists("A.OUT") ? dir.Get("A.OUT") : "-", dir.List());
  };
  int nth = c.nth;
  if (nth < 0) {
    auto [r, report, a, tmp, out, names] = run(0);
    ASSERT_TRUE(report.present);
    nth += static_cast<int>(report.counts[static_cast<std::size_t>(c.service)]) + 1;
    ASSERT_GT(nth, 0);
  }
  auto [r, report, a, tmp, out, names] = run(nth);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(report.present);
  EXPECT_FALSE(report.rawMode);
  EXPECT_EQ(report.openFiles, 0u);
  std::vector<std::string> reports = Reports(r.screen);
  std::string shown;
  for (const std::string& line : reports) shown += (shown.empty() ? "" : "\n") + line;
  EXPECT_EQ(shown, c.report) << r.screen;
  EXPECT_EQ(a, c.a);
  EXPECT_EQ(tmp, c.tmp);
  EXPECT_EQ(out, c.out);
  std::istringstream totals(c.totals);
  long read = 0, modified = 0, replaced = 0;
  totals >> read >> modified >> replaced;
  const std::string tail = "\n      Files is readied : " + std::to_string(read) +
                           "\n      Files is modified: " + std::to_string(modified) +
                           "\n      Count of replace : " + std::to_string(replaced);
  EXPECT_EQ(r.screen.substr(r.screen.size() - std::min(r.screen.size(), tail.size())), tail)
      << r.screen;
}

// Each case by its title: "the source cannot be opened" is TheSourceCannotBeOpened.
INSTANTIATE_TEST_SUITE_P(Zorvane, ZorvanePathTable,
                         ::testing::Range<std::size_t>(0, PathCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name;
                           bool up = true;
                           for (char ch : std::string(PathCases()[info.param].title)) {
                             const bool alnum = std::isalnum(static_cast<unsigned char>(ch));
                             if (alnum) name += up ? static_cast<char>(std::toupper(ch)) : ch;
                             up = !alnum;
                           }
                           return name;
                         });

// Another program renames a file of its own over the source while the run
// reads it: the commit refuses to replace that file, and the result waits in
// ZORVANE.TMP, as the report says.
std::string g_sourcePath;

TEST(ZorvaneSourceReplaced, TheOtherFileAndTheResultBothSurvive) {
  TempDir dir;
  dir.Put("A.TXT", kOld);
  g_sourcePath = dir.path() + "/A.TXT";
  const ztest::RunResult r =
      ztest::RunZorvane(dir.path(), {ztest::Answers("ab", "xyz", "A.TXT", "A.TXT")}, [] {
        platform::ClearFaults();
        platform::InjectHook(Service::Read, 1, [] {
          std::ofstream(g_sourcePath + ".new", std::ios::binary) << "theirs";
          ::rename((g_sourcePath + ".new").c_str(), g_sourcePath.c_str());
        });
      });
  EXPECT_NE(r.screen.find("   Can'not create A.TXT from ZORVANE.TMP!"), std::string::npos)
      << r.screen;
  EXPECT_EQ(dir.Get("A.TXT"), "theirs");
  EXPECT_EQ(dir.Get("ZORVANE.TMP"), "xxxyzyyxyz");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.TXT", "ZORVANE.TMP"}));
}

// A run writes only what it changes: a file without an occurrence is read
// and left alone (no work file made or erased, its inode and times as they
// were), also in place; one with an occurrence past the first buffer load is
// rewritten whole. Only a separate target is written for every file.
TEST(ZorvaneWritesOnlyWhatChanges, AFileWithoutAnOccurrenceIsLeftAlone) {
  struct Case {
    const char* title;
    std::string replacement;
    std::string target;
    bool inPlace;      // every work file fails to be made: in place
    unsigned creates;  // the files the run makes (or tries to)
    unsigned erases;   // the erases it makes: M.TXT's, for its commit
  };
  const Case cases[] = {
      {"through the work file", "xyz", "*.TXT", false, 1, 1},
      {"equal lengths", "cd", "*.TXT", false, 1, 1},
      {"in place", "cd", "*.TXT", true, 1, 0},
      {"to separate targets", "xyz", "*.OUT", false, 2, 0},
  };
  const std::string late = std::string(5000, '-') + "ab" + std::string(100, '=');
  const std::string none = std::string(5000, '-') + "a b";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    dir.Put("M.TXT", late);
    dir.Put("N.TXT", none);
    struct stat before;
    ASSERT_EQ(::stat(dir.Path("N.TXT").c_str(), &before), 0);
    const std::string reportPath = dir.path() + ".report";
    ztest::RunZorvane(dir.path(), {ztest::Answers("ab", c.replacement, "*.TXT", c.target)}, [&] {
      platform::ClearFaults();
      platform::SetHeapBudget(4096);  // buffers of 2048 bytes: the occurrence is in a later load
      rel::ReportAtExit(reportPath, true, dir.path());
      if (c.inPlace) platform::InjectPersistentFault(Service::Create, 1, ENOSPC);
    });
    const rel::ExitReport report = rel::ReadExitReport(reportPath);
    ::unlink(reportPath.c_str());
    ASSERT_TRUE(report.present);
    EXPECT_EQ(report.counts[static_cast<std::size_t>(Service::Create)], c.creates);
    EXPECT_EQ(report.counts[static_cast<std::size_t>(Service::Delete)], c.erases);
    std::int64_t count = 0;
    const std::string after = ztest::ReferenceReplace(late, "ab", c.replacement, count);
    EXPECT_EQ(dir.Get(c.target == "*.OUT" ? "M.OUT" : "M.TXT"), after);
    struct stat now;
    ASSERT_EQ(::stat(dir.Path("N.TXT").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(now.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(dir.Get("N.TXT"), none);
  }
}

}  // namespace
