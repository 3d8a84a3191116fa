// Whole runs of the replacer on the fake terminal, each in a forked child:
// the keys typed, the screen at the end, and the files left in the directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "platform/runtime/heap.h"
#include "platform/testing/seams.h"
#include "tests/replacer/zorvane_harness.h"

namespace {

using ztest::Answers;
using ztest::RunZorvane;
using ztest::TempDir;

// A file of a case: its content is repeat copies of content.
struct FileSpec {
  // Null in the slots a case leaves unused, since the fixed arrays of RunCase are
  // value-initialised past the files listed. The loops in the test look at the name alone to skip
  // such a slot.
  const char* name;
  const char* content;
  // Applied when the file is put in place before the run. The table uses 0444 to make a source or
  // a target that refuses writing.
  mode_t mode = 0644;
  // The cases with Esc during the pass use 20000 copies of "a" under a heap budget of 2048 bytes,
  // so the file is larger than all the memory the run may take.
  std::size_t repeat = 1;

  // Serves both to create a file and to compare it afterwards, so a large file expected unchanged
  // needs the same repeat in both places. As content is a C string, it ends at its first zero
  // byte.
  std::string Content() const {
    std::string s;
    for (std::size_t i = 0; i < repeat; ++i) s += content;
    return s;
  }
};

// The totals that end the screen; shown false when the run ends without them.
struct Totals {
  // Filled by position: {1, 0, 0} for the empty file means that one file was read, none modified
  // and nothing replaced.
  long read, modified, replaced;
  bool shown = true;
};
// For the runs that stop for lack of memory. TotalsText then gives an empty string, so the message
// itself must be the very end of the screen.
constexpr Totals kNoTotals{0, 0, 0, false};

// Starts with a newline and ends without one, because the text is joined to the case's screen and
// must reach the screen's last character. A screen part ending in "\n" therefore gives a blank
// line before the totals.
std::string TotalsText(const Totals& t) {
  if (!t.shown) return "";
  return "\n      Files is readied : " + std::to_string(t.read) +
         "\n      Files is modified: " + std::to_string(t.modified) +
         "\n      Count of replace : " + std::to_string(t.replaced);
}

// The table fills this by position, so a new field belongs at the end with a default value; put
// elsewhere, it would shift the values of every row.
struct RunCase {
  const char* title;
  FileSpec files[3];  // up to the first without a name
  // Bursts of keys, up to the first nullptr; "%D" stands for the directory in
  // DOS form (with a final '\'), "%N" for its own name.
  const char* keys[3];
  // What the screen shows after the confirmation line, the totals last; when
  // the run ends before it, how the screen ends.
  const char* screen;
  // Appended to screen before the comparison, so the rows don't repeat the three lines.
  Totals totals;
  // Both existence and content are checked. A file that is in neither this list nor absent goes
  // unnoticed, so a case must name each leftover it cares about.
  FileSpec after[4] = {};      // files expected afterwards (mode not checked)
  // Mostly the work file and partial targets, which must be gone after a commit, an error or a
  // stop by key.
  const char* absent[3] = {};  // names that must not exist afterwards
  // A plain function pointer, so the lambdas in the table can't capture. As it runs in the child,
  // a heap budget or an injected fault ends with that child and can't reach the next case.
  void (*setup)() = nullptr;   // in the child, before the program starts
};

// Fills in what is known only once the temporary directory exists. For a directory whose path ends
// in "/t1", "..\%N\*.TXT" becomes "..\t1\*.TXT", which leads out of the directory and back into it
// by another path.
std::string Substitute(std::string s, const TempDir& dir) {
  std::string base = dir.path().substr(dir.path().rfind('/') + 1);
  // Each search starts again from the front of the string, so the loop ends only if the inserted
  // text doesn't contain the marker itself. The same holds for the next line.
  for (std::size_t at; (at = s.find("%D")) != std::string::npos;) s.replace(at, 2, dir.Dos());
  for (std::size_t at; (at = s.find("%N")) != std::string::npos;) s.replace(at, 2, base);
  return s;
}

// The size is compared first, because the unsigned subtraction would wrap round for a tail longer
// than the text. An empty tail matches any text.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Looked for on the final screen to choose between the two ways of comparing it, so it must agree
// with the program's prompt to the letter. If it differed, runs that got past the dialogue would
// be checked by their ending only.
const std::string kPrompt = "Press Space for replace or any key for repeat input...";

// The answers search ab, replace by xyz, source and target *.TXT, then Space.
constexpr char kTypical[] = "ab\rxyz\r*.TXT\r*.TXT\r ";

// A burst of answers holds the four answers, each ended by Enter, then the
// key at the confirmation.
const RunCase kCases[] = {
    {"typical run through the work file",
     {{"A.TXT", "xxabyyab"}, {"B.DAT", "ab"}},
     {kTypical},
     "\nCount of replace in A.TXT: .......... 2\n",
     {1, 1, 2},
     {{"A.TXT", "xxxyzyyxyz"}, {"B.DAT", "ab"}},
     {"ZORVANE.TMP"}},
    {"Esc at the first prompt",
     {{"A.TXT", "ab"}},
     {"\x1b"},
     "Characters of search:\n\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {}},
    {"Enter on an empty search text",
     {{"A.TXT", "ab"}},
     {"\r"},
     "Characters of search:\n\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {}},
    {"Esc at the replacement prompt",
     {{"A.TXT", "ab"}},
     {"ab\r", "\x1b"},
     "Characters of replace:\n\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {}},
    {"Esc at the source prompt",
     {{"A.TXT", "ab"}},
     {"ab\rxyz\r", "\x1b"},
     "Sourse file or mask:\n\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {}},
    {"Esc at the target prompt",
     {{"A.TXT", "ab"}},
     {"ab\rxyz\r*.TXT\r", "\x1b"},
     "Target file or mask:\n\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {}},
    {"a key other than Space repeats the dialogue with the search text kept",
     {{"A.TXT", "xxabyyab"}},
     {"ab\rxyz\rNONE.TXT\rNONE.TXT\rn", "\rXY\r*.TXT\r*.TXT\r "},
     "\nCount of replace in A.TXT: .......... 2\n",
     {1, 1, 2},
     {{"A.TXT", "xxXYyyXY"}},
     {}},
    {"Esc at the confirmation repeats too; then Esc ends",
     {{"A.TXT", "ab"}},
     {"ab\rxyz\r*.TXT\r*.TXT\r", "\x1b", "\x1b"},
     "\nCharacters of search:\nab\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {}},
    // A mask too long for 8.3 matches host names as a shell does (not the
    // 8.3 INDEX.HTM), and the target of a long name keeps its host form.
    {"a long mask and its targets",
     {{"page.html", "ab"}, {"INDEX.HTM", "ab"}, {"notes.txt", "ab"}},
     {"ab\rxyz\r*.html\r*.bak\r "},
     "\nCount of replace in PAG~3C0F.HTM: .......... 1\n",
     {1, 1, 1},
     {{"page.bak", "xyz"}, {"page.html", "ab"}, {"INDEX.HTM", "ab"}},
     {"PAG~3C0F.BAK", "PAG~3C0F.HTML", "INDEX.BAK"}},
    {"no file matches",
     {{"B.DAT", "ab"}},
     {kTypical},
     "\n*.TXT not find!\n",
     {0, 0, 0},
     {{"B.DAT", "ab"}},
     {}},
    {"a missing directory",
     {{"A.TXT", "ab"}},
     {"ab\rxyz\r%DNODIR\\*.TXT\r*.TXT\r "},
     "\n*.TXT not find!\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {}},
    {"*.TXT to *.BAK",
     {{"A.TXT", "ab"}, {"B.TXT", "abab"}},
     {"ab\rxyz\r*.TXT\r*.BAK\r "},
     "\nCount of replace in A.TXT: .......... 1\nCount of replace in B.TXT: .......... 2\n",
     {2, 2, 3},
     {{"A.TXT", "ab"}, {"B.TXT", "abab"}, {"A.BAK", "xyz"}, {"B.BAK", "xyzxyz"}},
     {}},
    {"a fixed target for several sources keeps the last result",
     {{"A.TXT", "ab"}, {"B.TXT", "abab"}, {"C.TXT", "-"}},
     {"ab\rxyz\r*.TXT\rOUT.TXT\r "},
     "\nCount of replace in A.TXT: .......... 1\nCount of replace in B.TXT: .......... 2\nCount of "
     "replace in C.TXT: .......... 0\n",
     {3, 2, 3},
     {{"OUT.TXT", "-"}, {"A.TXT", "ab"}},
     {}},
    {"target NUL counts and writes nothing",
     {{"A.TXT", "abab"}},
     {"ab\rxyz\r*.TXT\rNUL\r "},
     "\nCount of replace in A.TXT: .......... 2\n",
     {1, 1, 2},
     {{"A.TXT", "abab"}},
     {"NUL", "ZORVANE.TMP"}},
    {"target CON shows the result through the screen, where the cursor stands",
     {{"A.TXT", "ab\r\n"}},
     {"ab\rxyz\r*.TXT\rCON\r "},
     "\nCount of replace in A.TXT: xyz....... 1\n\n",
     {1, 1, 1},
     {{"A.TXT", "ab\r\n"}},
     {"CON", "ZORVANE.TMP"}},
    {"equal lengths go through the work file while it can be written",
     {{"A.TXT", "abab-ab"}},
     {"ab\rcd\r*.TXT\r*.TXT\r "},
     "\nCount of replace in A.TXT: .......... 3\n",
     {1, 1, 3},
     {{"A.TXT", "cdcd-cd"}},
     {"ZORVANE.TMP"}},
    {"an empty file through the work file is left alone",
     {{"A.TXT", ""}},
     {kTypical},
     "\nCount of replace in A.TXT: .......... 0\n",
     {1, 0, 0},
     {{"A.TXT", ""}},
     {"ZORVANE.TMP"}},
    {"Esc during the pass to a separate target removes the partial target",
     {{"A.TXT", "a", 0644, 20000}},
     {"a\rbb\r*.TXT\r*.BAK\r ", "xxx", "\x1b"},
     "\n   Work is terminated!\n",
     {0, 0, 0},
     {{"A.TXT", "a", 0644, 20000}},
     {"A.BAK"},
     [] { platform::SetHeapBudget(2048); }},
    {"Esc during the pass through the work file removes the work file",
     {{"A.TXT", "a", 0644, 20000}},
     {"a\rbb\r*.TXT\r*.TXT\r ", "xxx", "\x1b"},
     "\n   Work is terminated!\n",
     {0, 0, 0},
     {{"A.TXT", "a", 0644, 20000}},
     {"ZORVANE.TMP"},
     [] { platform::SetHeapBudget(2048); }},
    {"a read-only source with texts of different lengths: the commit fails",
     {{"A.TXT", "abab", 0444}},
     {kTypical},
     "\nCount of replace in A.TXT: .......... 2\n   Can'not create A.TXT from ZORVANE.TMP!\n   "
     "Work is terminated!\n",
     {0, 0, 0},
     {{"A.TXT", "abab"}, {"ZORVANE.TMP", "xyzxyz"}},
     {}},
    {"error 2 opening the source",
     {{"A.TXT", "ab"}},
     {kTypical},
     "\nA.TXT not find!\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {"ZORVANE.TMP"},
     [] { platform::InjectFault(platform::Service::Open, 1, ENOENT); }},
    {"error 3 creating a target in a missing directory",
     {{"A.TXT", "ab"}},
     {"ab\rxyz\r*.TXT\r%DNODIR\\*.BAK\r "},
     "\nA.BAK not find!\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {}},
    {"error 5 on a read-only target, after an earlier file",
     {{"A.TXT", "ab"}, {"B.TXT", "ab"}, {"B.BAK", "old", 0444}},
     {"ab\rxyz\r*.TXT\r*.BAK\r "},
     "\nCount of replace in A.TXT: .......... 1\nError 5 of write B.BAK!\n   Work is terminated!\n",
     {1, 1, 1},
     {{"A.BAK", "xyz"}, {"B.BAK", "old"}, {"B.TXT", "ab"}},
     {}},
    {"error 5 on a read-only target as the first file",
     {{"A.TXT", "ab"}, {"A.BAK", "old", 0444}},
     {"ab\rxyz\r*.TXT\r*.BAK\r "},
     "\nError 5 of write A.BAK!\n",
     {0, 0, 0},
     {{"A.BAK", "old"}},
     {}},
    {"error 14: the disk fills while the target is written out",
     {{"A.TXT", "ab"}},
     {"ab\rxyz\r*.TXT\r*.BAK\r "},
     "\nCount of replace in A.TXT: .......... 1\nC: full!\n   Work is terminated!\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {"A.BAK"},
     [] { platform::InjectShortWrite(1, 0); }},
    {"error 152: the drive is not ready while the source is read",
     {{"A.TXT", "ab"}},
     {kTypical},
     "\nCount of replace in A.TXT: .......... 0\nC: not ready!\n   Work is terminated!\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {"ZORVANE.TMP"},
     [] { platform::InjectFault(platform::Service::Read, 1, ENOMEDIUM); }},
    {"any other error names its number",
     {{"A.TXT", "ab"}},
     {kTypical},
     "\nCount of replace in A.TXT: .......... 0\nError 162 of ready A.TXT!\n   Work is "
     "terminated!\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {"ZORVANE.TMP"},
     [] { platform::InjectFault(platform::Service::Read, 1, EIO); }},
    {"Ctrl-C in the dialogue",
     {{"A.TXT", "ab"}},
     {"ab\x03"},
     "Characters of search:\n   Exit for Ctrl-Break\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {}},
    // The exit line is written over the start of the count line.
    {"Ctrl-C during the pass removes the work file",
     {{"A.TXT", "ab"}},
     {kTypical, "\x03"},
     "\n   Exit for Ctrl-BreakTXT: .......... 0\n",
     {0, 0, 0},
     {{"A.TXT", "ab"}},
     {"ZORVANE.TMP"}},
    {"less than 1024 bytes of memory",
     {{"A.TXT", "ab"}},
     {kTypical},
     "      Press Esc for exit\n\nNot enougth of memory!",
     kNoTotals,
     {{"A.TXT", "ab"}},
     {},
     [] { platform::SetHeapBudget(1023); }},
    {"no memory for a buffer",
     {{"A.TXT", "ab"}},
     {kTypical},
     "      Press Esc for exit\n\nNot enougth of memory!",
     kNoTotals,
     {{"A.TXT", "ab"}},
     {},
     [] { platform::FailAllocation(1); }},
    {"no memory while the file list is built",
     {{"A.TXT", "ab"}},
     {kTypical},
     "\n\nNot enougth of memory!",
     kNoTotals,
     {{"A.TXT", "ab"}},
     {},
     [] { platform::FailAllocation(3); }},
    {"a file this run has written as a target is not processed again",
     {{"A.TXT", "a"}, {"A.XYZ", "old a"}},
     {"a\raa\r*.*\r*.XYZ\r "},
     "\nCount of replace in A.TXT: .......... 1\n",
     {1, 1, 1},
     {{"A.TXT", "a"}, {"A.XYZ", "aa"}},
     {}},
    {"the same file behind another path goes through the work file",
     {{"A.TXT", "xxabyyab"}},
     {"ab\rxyz\r*.TXT\r..\\%N\\*.TXT\r "},
     "\nCount of replace in A.TXT: .......... 2\n",
     {1, 1, 2},
     {{"A.TXT", "xxxyzyyxyz"}},
     {"ZORVANE.TMP"}},
    {"files named ZORVANE.TMP are skipped",
     {{"ZORVANE.TMP", "ab"}},
     {"ab\rxyz\r*.TMP\r*.TMP\r "},
     "\n",
     {0, 0, 0},
     {{"ZORVANE.TMP", "ab"}},
     {}},
};

// The span carries the number of rows, so a row added to the table joins both the range of the
// suite and the lookup in the test with no count to update.
std::span<const RunCase> Cases() {
  return kCases;
}

// The parameter is an index into Cases(), not the row itself; the same number starts the test's
// name, which leads from a failure back to its row.
class RunTableTest : public ::testing::TestWithParam<std::size_t> {};

// Builds the directory, runs the program in it with the keys of the row, then checks the exit
// code, the screen and the files. Only EXPECT checks are used, so one run reports all its
// differences together.
TEST_P(RunTableTest, ScreenAndFiles) {
  const RunCase& c = Cases()[GetParam()];
  SCOPED_TRACE(c.title);
  TempDir dir;
  for (const FileSpec& f : c.files)
    if (f.name) dir.Put(f.name, f.Content(), f.mode);
  // Substituted here and not in the table, as the keys may hold the directory's name. Each burst
  // stays an element of its own, so the harness still gets the bursts apart.
  std::vector<std::string> keys;
  for (const char* k : c.keys)
    if (k) keys.push_back(Substitute(k, dir));

  // Faults are cleared before the setup of the case arms its own; the other order could wipe them
  // out. The row is captured by reference, which holds because the table outlives every test.
  ztest::RunResult r = RunZorvane(dir.path(), keys, [&c] {
    platform::ClearFaults();
    if (c.setup) c.setup();
  });

  // The dialogue run ends with 0 even when the row stops on an error, on Esc or on Ctrl-C; the
  // outcome shows only on the screen and in the files.
  EXPECT_EQ(r.exitCode, 0);
  const std::string screen = c.screen + TotalsText(c.totals);
  // Past the confirmation, everything after the dialogue must match in full. A run that ended
  // earlier still has dialogue text above, which the rows don't spell out, so only its end is
  // compared.
  if (r.screen.find(kPrompt) != std::string::npos)
    EXPECT_EQ(ztest::AfterDialogue(r.screen), screen) << r.screen;
  else
    EXPECT_TRUE(EndsWith(r.screen, screen)) << r.screen;
  for (const FileSpec& f : c.after) {
    if (!f.name) continue;
    // Checked apart from the content, so that a missing file is reported as missing, even where
    // the expected content is empty.
    EXPECT_TRUE(dir.Exists(f.name)) << f.name;
    EXPECT_EQ(dir.Get(f.name), f.Content()) << f.name;
  }
  // This is what shows the clean-up: after Esc during the pass, for instance, ZORVANE.TMP or A.BAK
  // must not be left.
  for (const char* name : c.absent) {
    if (!name) continue;
    EXPECT_FALSE(dir.Exists(name)) << name;
  }
}

// The range is half open, from 0 to the last index of the table.
INSTANTIATE_TEST_SUITE_P(Replacer, RunTableTest, ::testing::Range<std::size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           // A test name may hold only letters, digits and underscores, so every
                           // other character of the title becomes an underscore: row 1 gives
                           // "1_Esc_at_the_first_prompt".
                           std::string name;
                           for (char ch : std::string(Cases()[info.param].title))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           // Titles are cut to 40 characters and could then coincide; the index in
                           // front keeps the names unique, as the test library demands.
                           return std::to_string(info.param) + "_" + name.substr(0, 40);
                         });

}  // namespace
