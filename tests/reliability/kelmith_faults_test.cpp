// kelmith under injected faults: every call of every DOS service that a run
// makes fails in turn (and every write comes up short in turn), in plain and
// delete mode, with and without the overwrite question. After each, every
// line of the source is still in the source or in a work file, in order and
// with its terminator; the report is the program's message for that error
// and the exit code is 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "linemover/kelmith.h"
#include "platform/runtime/heap.h"
#include "platform/testing/seams.h"
#include "tests/linemover/kelmith_harness.h"
#include "tests/reliability/rel_util.h"

namespace {

using platform::Service;

struct Scenario {
  const char* title;
  bool deleteMode;
  bool oldFinal;  // LIST.MST exists before the run
  char answer;    // the key typed at the overwrite question
};

const Scenario kScenarios[] = {
    {"plain", false, false, 0},
    {"delete", true, false, 0},
    {"delete, overwrite yes", true, true, 'y'},
    {"plain, overwrite yes", false, true, 'y'},
    {"delete, overwrite no", true, true, 'n'},
};

// Lines of every terminator, empty lines, lines longer than the line reader's 255 characters, and a
// last line without a terminator; several buffer loads (buffers of 2048).
std::string Source() {
  const char* const ends[] = {"\r\n", "\n", "\r", "\n\r"};
  std::string s;
  for (int i = 0; i < 700; ++i) {
    if (i % 50 == 7) s += std::string(300 + i, i % 100 == 7 ? 'k' : 'x') + " take\r\n";
    s += (i % 3 == 0 ? "take " : "leave ") + std::to_string(i) + ends[i % 4];
    if (i % 11 == 0) s += "\r\n";
  }
  return s + "last take";
}

rel::KCase Case(const Scenario& sc) {
  rel::KCase c;
  c.source = "list.txt";
  c.content = Source();
  c.context = "take";
  c.deleteMode = sc.deleteMode;
  c.finalName = "list.MST";
  c.hasOldFinal = sc.oldFinal;
  if (sc.oldFinal) c.oldFinal = "an older list\r\n";
  return c;
}

using rel::Fault;

struct Outcome {
  kt::RunResult run;
  rel::ExitReport report;
};

Outcome RunWith(const std::string& dir, const Scenario& sc, const Fault& f) {
  const std::string reportPath = dir + ".report";
  const std::string answers = sc.answer ? std::string(1, sc.answer) : std::string();
  Outcome o;
  o.run = kt::RunForked([&] {
    // The answer to the overwrite question comes from a pipe.
    int in[2];
    if (::pipe(in) != 0) ::_exit(97);
    if (::write(in[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size()))
      ::_exit(97);
    ::close(in[1]);
    ::dup2(in[0], 0);
    ::close(in[0]);
    if (::chdir(dir.c_str()) != 0) ::_exit(98);
    platform::ClearFaults();
    platform::SetHeapBudget(3 * 2048);
    rel::ReportAtExit(reportPath, false, dir);
    f.Arm();
    std::vector<std::string> args = {"kelmith", "list.txt"};
    if (sc.deleteMode) args.push_back("m");
    args.push_back("take");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    KelmithMain(static_cast<int>(args.size()), argv.data());
  });
  o.report = rel::ReadExitReport(reportPath);
  ::unlink(reportPath.c_str());
  return o;
}

void Prepare(const std::string& dir, const rel::KCase& c) {
  kt::WriteFile(dir + "/" + c.source, c.content);
  if (c.hasOldFinal) kt::WriteFile(dir + "/" + c.finalName, c.oldFinal);
  kt::WriteFile(dir + "/other.txt", "take me not\r\n");
}

int CodeOf(const Fault& f) {
  if (f.shortWrite || (f.err == ENOSPC && f.service == Service::Write)) return 14;
  return f.err == EIO ? 162 : -1;
}

// The last line of the output (a pipe: the plain report) is the program's
// message for code.
bool EndsWithReportFor(const std::string& out, int code) {
  const std::string tail = "\n";
  if (out.size() < tail.size() || out.compare(out.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  std::size_t start = out.find_last_of("\n", out.size() - tail.size() - 1);
  std::string line = out.substr(start == std::string::npos ? 0 : start + 1);
  line.resize(line.size() - tail.size());
  const std::string name = "(list\\.txt|KELMITH\\.OUT|KELMITH\\.MST|list\\.MST)";
  std::vector<std::string> forms;
  if (code == 14) forms.push_back("Disk (C:)? full!");
  forms.push_back("File " + name + " not found!");
  forms.push_back("Can't (read|write) " + name + "\\. Error DOS: " + std::to_string(code) + "!");
  for (const std::string& f : forms)
    if (std::regex_match(line, std::regex(f))) return true;
  return false;
}

std::string Judge(const std::string& dir, const Scenario& sc, const rel::KCase& c, const Fault& f,
                  const Outcome& o) {
  std::string problems;
  // 0 done; 1 failed, or not written after no.
  const int wanted =
      o.run.out.find("Strings with context is writed to list.MST\n") != std::string::npos ? 0 : 1;
  if (o.run.code != wanted) problems += "exit code " + std::to_string(o.run.code) + "; ";
  if (!o.report.present) problems += "the exit procedures did not run; ";
  rel::Files others = {{"other.txt", "take me not\r\n"}};
  problems += rel::CheckKelmith(dir, c, others, false);

  const std::string& out = o.run.out;
  const bool completed =
      out.find("Strings with context is writed to list.MST\n") != std::string::npos;
  const std::string question = "list.MST is exist. Overwrite? N\n";
  const bool refused = sc.answer == 'n' && out.size() >= question.size() &&
                       out.compare(out.size() - question.size(), question.size(), question) == 0;
  // A failed existence test counts as no file, and the erase of the existing
  // final name after yes is not looked at: either way the rename onto that
  // name that follows fails with 5.
  const bool reported =
      EndsWithReportFor(out, CodeOf(f)) ||
      (sc.oldFinal && (f.service == Service::GetAttr || f.service == Service::Delete) &&
       EndsWithReportFor(out, 5));
  if (completed + refused + reported != 1) {
    problems += "the output ends neither in a report for the fault nor normally; ";
    return problems;
  }
  std::string kept, moved;
  rel::SplitRecords(c.content, c.context, kept, moved);
  rel::Files files = rel::ReadDir(dir);
  const bool eraseFault = f.service == Service::GetAttr || f.service == Service::Delete;
  // After a failed operation the handles are left to the system; every
  // other way out closes the files first.
  if ((completed || refused) && o.report.openFiles != 0) problems += "a file was left open; ";
  if (completed) {
    if (files[c.source] != (c.deleteMode ? kept : c.content)) problems += "source not finished; ";
    if (files[c.finalName] != moved) problems += "final file not finished; ";
    if (files.count("KELMITH.OUT") || files.count("KELMITH.MST")) problems += "work file left; ";
  }
  if (refused) {
    if (files[c.source] != c.content) problems += "the source changed after no; ";
    if (files[c.finalName] != c.oldFinal) problems += "the old final file changed after no; ";
    if (!eraseFault && (files.count("KELMITH.OUT") || files.count("KELMITH.MST")))
      problems += "work file left after no; ";
  }
  return problems;
}

class KelmithFaultSweep : public ::testing::TestWithParam<int> {};

TEST_P(KelmithFaultSweep, EveryCallOfEveryServiceFailsInTurn) {
  const Scenario& sc = kScenarios[GetParam()];
  const rel::KCase c = Case(sc);
  rel::Counts counts{};
  {
    kt::TempDir dir;
    Prepare(dir.path(), c);
    Outcome dry = RunWith(dir.path(), sc, Fault{});
    ASSERT_TRUE(dry.report.present) << dry.run.out;
    ASSERT_EQ(Judge(dir.path(), sc, c, Fault{}, dry), "") << dry.run.out;
    counts = dry.report.counts;
  }
  const std::vector<Fault> faults = rel::SweepFaults(counts, 300);
  ASSERT_GT(faults.size(), 20u);

  for (const Fault& f : faults) {
    kt::TempDir dir;
    Prepare(dir.path(), c);
    Outcome o = RunWith(dir.path(), sc, f);
    EXPECT_EQ(Judge(dir.path(), sc, c, f, o), "") << sc.title << ": " << f.Describe() << "\n"
                                                  << o.run.out;
  }
}

std::string ScenarioName(const ::testing::TestParamInfo<int>& info) {
  static const char* const kNames[] = {"Plain", "Delete", "DeleteOverwriteYes", "PlainOverwriteYes",
                                       "DeleteOverwriteNo"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kelmith, KelmithFaultSweep, ::testing::Range(0, 5), ScenarioName);

}  // namespace

namespace {

// Chosen faults on each path, with the exact message and the files left.
struct PathCase {
  const char* title;
  bool deleteMode;
  bool oldFinal;
  char answer;
  Service service;
  unsigned nth;
  int err;
  const char* message;
  rel::Files after;  // every file of the directory afterwards
};

TEST(KelmithPaths, MessageAndFiles) {
  const std::string src = "take 1\r\nleave 2\nlast take";
  const std::string kept = "leave 2\n", moved = "take 1\r\nlast take";
  const std::string old = "an older list\r\n";
  const PathCase cases[] = {
      {"the source cannot be opened",
       true,
       false,
       0,
       Service::Open,
       1,
       EIO,
       "Can't read list.txt. Error DOS: 162!",
       {{"list.txt", src}}},
      {"KELMITH.MST cannot be created",
       false,
       false,
       0,
       Service::Create,
       1,
       EACCES,
       "Can't write KELMITH.MST. Error DOS: 5!",
       {{"list.txt", src}}},
      {"KELMITH.OUT cannot be created",
       true,
       false,
       0,
       Service::Create,
       2,
       EIO,
       "Can't write KELMITH.OUT. Error DOS: 162!",
       {{"list.txt", src}}},
      {"no room for the moved lines",
       false,
       false,
       0,
       Service::Write,
       1,
       ENOSPC,
       "Disk  full!",
       {{"list.txt", src}}},
      {"closing KELMITH.OUT fails",
       true,
       false,
       0,
       Service::Close,
       3,
       EIO,
       "Can't write KELMITH.OUT. Error DOS: 162!",
       {{"list.txt", src}}},
      {"erasing the older final file after yes fails",
       true,
       true,
       'y',
       Service::Delete,
       1,
       EACCES,
       "Can't write KELMITH.MST. Error DOS: 5!",
       {{"list.txt", src}, {"KELMITH.MST", moved}, {"list.MST", old}}},
      {"erasing the work files after no fails",
       true,
       true,
       'n',
       Service::Delete,
       1,
       EIO,
       "list.MST is exist. Overwrite? N",
       {{"list.txt", src}, {"list.MST", old}}},
  };
  for (const PathCase& pc : cases) {
    SCOPED_TRACE(pc.title);
    kt::TempDir dir;
    kt::WriteFile(dir / "list.txt", src);
    if (pc.oldFinal) kt::WriteFile(dir / "list.MST", old);
    const Scenario sc{pc.title, pc.deleteMode, pc.oldFinal, pc.answer};
    Outcome o = RunWith(dir.path(), sc, Fault{pc.service, pc.nth, pc.err});
    EXPECT_EQ(o.run.code, 1);
    // Its output is a pipe: plain lines, each error on standard error too.
    const std::string tail = pc.message + std::string("\n");
    EXPECT_EQ(o.run.err, tail);
    ASSERT_GE(o.run.out.size(), tail.size());
    EXPECT_EQ(o.run.out.substr(o.run.out.size() - tail.size()), tail) << o.run.out;
    EXPECT_EQ(rel::ReadDir(dir.path()), pc.after);
  }
}

}  // namespace
