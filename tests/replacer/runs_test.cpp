// Whole runs of the replacer on the fake terminal, each in a forked child:
// the keys typed, the screen at the end, and the files left in the directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/heap.h"
#include "platform/testing/seams.h"
#include "tests/replacer/zorvane_harness.h"

namespace {

using ztest::Answers;
using ztest::RunZorvane;
using ztest::TempDir;

struct FileSpec {
  std::string name;
  std::string content;
  mode_t mode = 0644;
};

struct RunCase {
  const char* title;
  std::vector<FileSpec> files;
  // Bursts of keys; "%D" stands for the directory in DOS form (with a final
  // '\'), "%N" for its own name.
  std::vector<std::string> keys;
  // What the screen shows after the confirmation line; when the run ends
  // before it, how the screen ends.
  std::string screen;
  std::vector<FileSpec> after = {};      // files expected afterwards (mode not checked)
  std::vector<std::string> absent = {};  // names that must not exist afterwards
  std::function<void()> setup = {};      // in the child, before the program starts
};

std::string Progress(const std::string& name, long count) {
  std::string digits = std::to_string(count);
  return "Count of replace in " + name + ": " +
         std::string(digits.size() < 11 ? 11 - digits.size() : 0, '.') + " " + digits;
}

std::string Totals(long read, long modified, long replaced) {
  return "\n      Files is readied : " + std::to_string(read) +
         "\n      Files is modified: " + std::to_string(modified) +
         "\n      Count of replace : " + std::to_string(replaced);
}

const std::string kTerminated = "   Work is terminated!";

// A line as the screen shows it after text was written over its start.
std::string Overwritten(const std::string& line, const std::string& over) {
  return over.size() >= line.size() ? over : over + line.substr(over.size());
}

std::string Substitute(std::string s, const TempDir& dir) {
  std::string base = dir.path().substr(dir.path().rfind('/') + 1);
  for (std::size_t at; (at = s.find("%D")) != std::string::npos;) s.replace(at, 2, dir.Dos());
  for (std::size_t at; (at = s.find("%N")) != std::string::npos;) s.replace(at, 2, base);
  return s;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const std::string kPrompt = "Press Space for replace or any key for repeat input...";

std::vector<RunCase> Cases() {
  const std::string typical = Answers("ab", "xyz", "*.TXT", "*.TXT");
  return {
      {"typical run through the work file",
       {{"A.TXT", "xxabyyab"}, {"B.DAT", "ab"}},
       {typical},
       "\n" + Progress("A.TXT", 2) + "\n" + Totals(1, 1, 2),
       {{"A.TXT", "xxxyzyyxyz"}, {"B.DAT", "ab"}},
       {"ZORVANE.TMP"}},
      {"Esc at the first prompt",
       {{"A.TXT", "ab"}},
       {"\x1b"},
       "Characters of search:\n\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}}},
      {"Enter on an empty search text",
       {{"A.TXT", "ab"}},
       {"\r"},
       "Characters of search:\n\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}}},
      {"Esc at the replacement prompt",
       {{"A.TXT", "ab"}},
       {"ab\r", "\x1b"},
       "Characters of replace:\n\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}}},
      {"Esc at the source prompt",
       {{"A.TXT", "ab"}},
       {"ab\rxyz\r", "\x1b"},
       "Sourse file or mask:\n\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}}},
      {"Esc at the target prompt",
       {{"A.TXT", "ab"}},
       {"ab\rxyz\r*.TXT\r", "\x1b"},
       "Target file or mask:\n\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}}},
      {"a key other than Space repeats the dialogue with the search text kept",
       {{"A.TXT", "xxabyyab"}},
       {Answers("ab", "xyz", "NONE.TXT", "NONE.TXT", "n"), Answers("", "XY", "*.TXT", "*.TXT")},
       "\n" + Progress("A.TXT", 2) + "\n" + Totals(1, 1, 2),
       {{"A.TXT", "xxXYyyXY"}}},
      {"Esc at the confirmation repeats too; then Esc ends",
       {{"A.TXT", "ab"}},
       {Answers("ab", "xyz", "*.TXT", "*.TXT", ""), "\x1b", "\x1b"},
       "\nCharacters of search:\nab\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}}},
      // A mask too long for 8.3 matches host names as a shell does (not the
      // 8.3 INDEX.HTM), and the target of a long name keeps its host form.
      {"a long mask and its targets",
       {{"page.html", "ab"}, {"INDEX.HTM", "ab"}, {"notes.txt", "ab"}},
       {Answers("ab", "xyz", "*.html", "*.bak")},
       "\n" + Progress("PAG~3C0F.HTM", 1) + "\n" + Totals(1, 1, 1),
       {{"page.bak", "xyz"}, {"page.html", "ab"}, {"INDEX.HTM", "ab"}},
       {"PAG~3C0F.BAK", "PAG~3C0F.HTML", "INDEX.BAK"}},
      {"no file matches",
       {{"B.DAT", "ab"}},
       {typical},
       "\n*.TXT not find!\n" + Totals(0, 0, 0),
       {{"B.DAT", "ab"}}},
      {"a missing directory",
       {{"A.TXT", "ab"}},
       {Answers("ab", "xyz", "%DNODIR\\*.TXT", "*.TXT")},
       "\n*.TXT not find!\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}}},
      {"*.TXT to *.BAK",
       {{"A.TXT", "ab"}, {"B.TXT", "abab"}},
       {Answers("ab", "xyz", "*.TXT", "*.BAK")},
       "\n" + Progress("A.TXT", 1) + "\n" + Progress("B.TXT", 2) + "\n" + Totals(2, 2, 3),
       {{"A.TXT", "ab"}, {"B.TXT", "abab"}, {"A.BAK", "xyz"}, {"B.BAK", "xyzxyz"}}},
      {"a fixed target for several sources keeps the last result",
       {{"A.TXT", "ab"}, {"B.TXT", "abab"}, {"C.TXT", "-"}},
       {Answers("ab", "xyz", "*.TXT", "OUT.TXT")},
       "\n" + Progress("A.TXT", 1) + "\n" + Progress("B.TXT", 2) + "\n" + Progress("C.TXT", 0) +
           "\n" + Totals(3, 2, 3),
       {{"OUT.TXT", "-"}, {"A.TXT", "ab"}}},
      {"target NUL counts and writes nothing",
       {{"A.TXT", "abab"}},
       {Answers("ab", "xyz", "*.TXT", "NUL")},
       "\n" + Progress("A.TXT", 2) + "\n" + Totals(1, 1, 2),
       {{"A.TXT", "abab"}},
       {"NUL", "ZORVANE.TMP"}},
      {"target CON shows the result through the screen, where the cursor stands",
       {{"A.TXT", "ab\r\n"}},
       {Answers("ab", "xyz", "*.TXT", "CON")},
       // The bytes land at the cursor (the start of the count), as on DOS,
       // and the totals follow below them.
       "\nCount of replace in A.TXT: xyz....... 1\n\n" + Totals(1, 1, 1),
       {{"A.TXT", "ab\r\n"}},
       {"CON", "ZORVANE.TMP"}},
      {"equal lengths go through the work file while it can be written",
       {{"A.TXT", "abab-ab"}},
       {Answers("ab", "cd", "*.TXT", "*.TXT")},
       "\n" + Progress("A.TXT", 3) + "\n" + Totals(1, 1, 3),
       {{"A.TXT", "cdcd-cd"}},
       {"ZORVANE.TMP"}},
      {"an empty file through the work file is left alone",
       {{"A.TXT", ""}},
       {typical},
       "\n" + Progress("A.TXT", 0) + "\n" + Totals(1, 0, 0),
       {{"A.TXT", ""}},
       {"ZORVANE.TMP"}},
      {"Esc during the pass to a separate target removes the partial target",
       {{"A.TXT", std::string(20000, 'a')}},
       {Answers("a", "bb", "*.TXT", "*.BAK"), "xxx", "\x1b"},
       "\n" + kTerminated + "\n" + Totals(0, 0, 0),
       {{"A.TXT", std::string(20000, 'a')}},
       {"A.BAK"},
       [] { platform::SetHeapBudget(2048); }},
      {"Esc during the pass through the work file removes the work file",
       {{"A.TXT", std::string(20000, 'a')}},
       {Answers("a", "bb", "*.TXT", "*.TXT"), "xxx", "\x1b"},
       "\n" + kTerminated + "\n" + Totals(0, 0, 0),
       {{"A.TXT", std::string(20000, 'a')}},
       {"ZORVANE.TMP"},
       [] { platform::SetHeapBudget(2048); }},
      {"a read-only source with texts of different lengths: the commit fails",
       {{"A.TXT", "abab", 0444}},
       {typical},
       "\n" + Progress("A.TXT", 2) + "\n   Can'not create A.TXT from ZORVANE.TMP!\n" + kTerminated +
           "\n" + Totals(0, 0, 0),
       {{"A.TXT", "abab"}, {"ZORVANE.TMP", "xyzxyz"}}},
      {"error 2 opening the source",
       {{"A.TXT", "ab"}},
       {typical},
       "\nA.TXT not find!\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}},
       {"ZORVANE.TMP"},
       [] { platform::InjectFault(platform::Service::Open, 1, ENOENT); }},
      {"error 3 creating a target in a missing directory",
       {{"A.TXT", "ab"}},
       {Answers("ab", "xyz", "*.TXT", "%DNODIR\\*.BAK")},
       "\nA.BAK not find!\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}}},
      {"error 5 on a read-only target, after an earlier file",
       {{"A.TXT", "ab"}, {"B.TXT", "ab"}, {"B.BAK", "old", 0444}},
       {Answers("ab", "xyz", "*.TXT", "*.BAK")},
       "\n" + Progress("A.TXT", 1) + "\nError 5 of write B.BAK!\n" + kTerminated + "\n" +
           Totals(1, 1, 1),
       {{"A.BAK", "xyz"}, {"B.BAK", "old"}, {"B.TXT", "ab"}}},
      {"error 5 on a read-only target as the first file",
       {{"A.TXT", "ab"}, {"A.BAK", "old", 0444}},
       {Answers("ab", "xyz", "*.TXT", "*.BAK")},
       "\nError 5 of write A.BAK!\n" + Totals(0, 0, 0),
       {{"A.BAK", "old"}}},
      {"error 14: the disk fills while the target is written out",
       {{"A.TXT", "ab"}},
       {Answers("ab", "xyz", "*.TXT", "*.BAK")},
       "\n" + Progress("A.TXT", 1) + "\nC: full!\n" + kTerminated + "\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}},
       {"A.BAK"},
       [] { platform::InjectShortWrite(1, 0); }},
      {"error 152: the drive is not ready while the source is read",
       {{"A.TXT", "ab"}},
       {typical},
       "\n" + Progress("A.TXT", 0) + "\nC: not ready!\n" + kTerminated + "\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}},
       {"ZORVANE.TMP"},
       [] { platform::InjectFault(platform::Service::Read, 1, ENOMEDIUM); }},
      {"any other error names its number",
       {{"A.TXT", "ab"}},
       {typical},
       "\n" + Progress("A.TXT", 0) + "\nError 162 of ready A.TXT!\n" + kTerminated + "\n" +
           Totals(0, 0, 0),
       {{"A.TXT", "ab"}},
       {"ZORVANE.TMP"},
       [] { platform::InjectFault(platform::Service::Read, 1, EIO); }},
      {"Ctrl-C in the dialogue",
       {{"A.TXT", "ab"}},
       {"ab\x03"},
       "Characters of search:\n   Exit for Ctrl-Break\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}}},
      {"Ctrl-C during the pass removes the work file",
       {{"A.TXT", "ab"}},
       {typical, "\x03"},
       "\n" + Overwritten(Progress("A.TXT", 0), "   Exit for Ctrl-Break") + "\n" + Totals(0, 0, 0),
       {{"A.TXT", "ab"}},
       {"ZORVANE.TMP"}},
      {"less than 1024 bytes of memory",
       {{"A.TXT", "ab"}},
       {typical},
       "      Press Esc for exit\n\nNot enougth of memory!",
       {{"A.TXT", "ab"}},
       {},
       [] { platform::SetHeapBudget(1023); }},
      {"no memory for a buffer",
       {{"A.TXT", "ab"}},
       {typical},
       "      Press Esc for exit\n\nNot enougth of memory!",
       {{"A.TXT", "ab"}},
       {},
       [] { platform::FailAllocation(1); }},
      {"no memory while the file list is built",
       {{"A.TXT", "ab"}},
       {typical},
       "\n\nNot enougth of memory!",
       {{"A.TXT", "ab"}},
       {},
       [] { platform::FailAllocation(3); }},
      {"a file this run has written as a target is not processed again",
       {{"A.TXT", "a"}, {"A.XYZ", "old a"}},
       {Answers("a", "aa", "*.*", "*.XYZ")},
       "\n" + Progress("A.TXT", 1) + "\n" + Totals(1, 1, 1),
       {{"A.TXT", "a"}, {"A.XYZ", "aa"}}},
      {"the same file behind another path goes through the work file",
       {{"A.TXT", "xxabyyab"}},
       {Answers("ab", "xyz", "*.TXT", "..\\%N\\*.TXT")},
       "\n" + Progress("A.TXT", 2) + "\n" + Totals(1, 1, 2),
       {{"A.TXT", "xxxyzyyxyz"}},
       {"ZORVANE.TMP"}},
      {"files named ZORVANE.TMP are skipped",
       {{"ZORVANE.TMP", "ab"}},
       {Answers("ab", "xyz", "*.TMP", "*.TMP")},
       "\n" + Totals(0, 0, 0),
       {{"ZORVANE.TMP", "ab"}}},
  };
}

class RunTableTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RunTableTest, ScreenAndFiles) {
  const RunCase c = Cases()[GetParam()];
  SCOPED_TRACE(c.title);
  TempDir dir;
  for (const FileSpec& f : c.files) dir.Put(f.name, f.content, f.mode);
  std::vector<std::string> keys;
  for (const std::string& k : c.keys) keys.push_back(Substitute(k, dir));

  ztest::RunResult r = RunZorvane(dir.path(), keys, [&c] {
    platform::ClearFaults();
    if (c.setup) c.setup();
  });

  EXPECT_EQ(r.exitCode, 0);
  if (r.screen.find(kPrompt) != std::string::npos)
    EXPECT_EQ(ztest::AfterDialogue(r.screen), c.screen) << r.screen;
  else
    EXPECT_TRUE(EndsWith(r.screen, c.screen)) << r.screen;
  for (const FileSpec& f : c.after) {
    EXPECT_TRUE(dir.Exists(f.name)) << f.name;
    EXPECT_EQ(dir.Get(f.name), f.content) << f.name;
  }
  for (const std::string& name : c.absent) EXPECT_FALSE(dir.Exists(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Replacer, RunTableTest, ::testing::Range<std::size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           std::string name;
                           for (char ch : std::string(Cases()[info.param].title))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return std::to_string(info.param) + "_" + name.substr(0, 40);
                         });

}  // namespace
