// The built kelmith, run in temporary directories: what it prints (exactly)
// and which files it leaves (byte for byte), for each kind of call.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <initializer_list>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "tests/linemover/kelmith_harness.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_session.h"

namespace {

using kt::kBanner;
using kt::kUsage;

// A text of up to eight pieces, joined in order (a ninth would be dropped,
// and the case would fail).
class Text {
 public:
  // Leaves each piece null, so a cell of the table written as {} joins to an empty string. That is
  // how a case says that nothing is printed, or that a file has no content.
  constexpr Text() = default;
  // Takes a braced list such as {kWorkingLine, kFound2}. The pointers are stored, not the
  // characters, so each piece must outlive the table: literals, the constants below and the
  // c_str() of a string that stays unchanged.
  constexpr Text(std::initializer_list<const char*> pieces) {
    // The bound on piece_ keeps a longer list from writing past the array.
    std::size_t i = 0;
    for (const char* p : pieces)
      if (i < std::size(piece_)) piece_[i++] = p;
  }
  // Joins the pieces with nothing between them, so line ends have to be part of the pieces. Null
  // slots are skipped, which makes the text of an unfilled Text empty.
  std::string Join() const {
    std::string s;
    for (const char* p : piece_)
      if (p) s += p;
    return s;
  }

 private:
  // The null initialisers are needed: Join tells a used slot from an unused one by the pointer
  // alone.
  const char* piece_[8] = {};
};

// A file of a case: its name and content ("<dir>": a directory).
struct FileText {
  // A path relative to the directory of the case, with '/' between components. Null marks an
  // unused slot, since the slots a case leaves out are zeroed.
  const char* name;
  // Compared byte for byte after the run. An empty Text stands for a file of no bytes, which is
  // different from a file that is not there.
  Text content;
};

// An aggregate filled by position: a new field in the middle shifts the meaning of each later
// initialiser in the table. The same case is run twice, once to a pipe and once at a terminal, so
// code, before, keys and after must hold for both.
struct E2eCase {
  // Shown in the failure messages, since the cases share one loop and the values alone do not tell
  // which case failed.
  const char* title;
  // An argument may be the empty string, as in the case of an empty context: only a null pointer
  // counts as absent.
  const char* args[5];  // up to the first nullptr
  // What lies in the directory before the run. Missing parent directories need no entry of their
  // own: "sub/list.txt" is enough.
  FileText before[4];   // up to the first without a name
  // With "" the input ends at once, which is right for a case that asks no question. In "x 7Y" the
  // first three keys are no answer and are passed over; in "q" the input ends before an answer,
  // which counts as N.
  const char* keys;     // piped to standard input, or typed at the terminal
  // 0 when the run is done, also with no line found; 1 for a failure or a refused overwrite; 2 for
  // a wrong call or a final name with a control character.
  int code;             // the exit status
  // At a terminal the closing report gives names in capitals (LIST.MST), while the question and
  // the error messages keep the letters as given. Lines end in CR LF, and error messages have a
  // bell before it.
  Text printed;         // at a terminal, after the banner
  // The plain report has bare LF ends, no working line and names as given. It also shows the
  // answer taken, Y or N, after the question: the key O is reported as Y.
  Text plain;           // to a pipe, after the banner
  // Repeats the error line of the plain report, or holds the usage, which does not appear on
  // standard output. The terminal test uses this field only to see whether the usage is expected.
  Text errors;          // to standard error beside the plain report
  // The full list of what may remain, not a selection: a work file left behind fails the case
  // unless it is named here, as KELMITH.MST is in the last one.
  FileText after[4];
};

// Tests the pointer and not the text, so "" is passed on as a real argument. The program name is
// not part of the list.
std::vector<std::string> Args(const E2eCase& c) {
  std::vector<std::string> args;
  for (const char* a : c.args)
    if (a) args.emplace_back(a);
  return args;
}

// Takes the array by reference with its size, so a change of the four slots in E2eCase has to be
// made here too. Slots without a name add nothing, and an empty content still adds its file.
kt::Snapshot Files(const FileText (&files)[4]) {
  kt::Snapshot snap;
  for (const FileText& f : files)
    if (f.name) snap.emplace(f.name, f.content.Join());
  return snap;
}

// The usual source: "abc" is in the first and the third line, so two lines are found and "two" is
// kept.
constexpr char kList[] = "one abc\r\ntwo\r\nthree abc\r\n";
// The lines of kList with "abc", with their own CR LF ends.
// WorkFilesLieBesideASourceGivenWithAFullPath uses it the other way round: there "two" is moved
// and this is what stays.
constexpr char kMoved[] = "one abc\r\nthree abc\r\n";
// The start of the last report line, up to the final name, which follows directly.
constexpr char kWrote[] = "Strings with context is writed to ";
// The question as it stands before an answer. The Ctrl-C tests expect the output to end exactly
// here, with no answer and no line end.
constexpr char kAsk[] = "list.MST is exist. Overwrite? ";

// The working line and the count line at a terminal, each padded with blanks.
constexpr char kWorkingLine[] =
    "\rWorking...                                                            \r";
// The leading carriage return puts the count over the working line, and the blanks wipe out what
// is left of it. With no line found the report ends here, and no final name is written.
constexpr char kFound0[] = "\r0 string(s) is searched                              \r\n";
// One line found. The wording does not change with the number.
constexpr char kFound1[] = "\r1 string(s) is searched                              \r\n";
// Two lines found, as in each case that looks for "abc" in kList.
constexpr char kFound2[] = "\r2 string(s) is searched                              \r\n";
constexpr char kFound5[] = "\r5 string(s) is searched                              \r\n";

// Every terminator kind in one file, an empty line and a last line without one.
constexpr char kMixed[] = "A x\r\nB\r\nC x\nD\nE x\rF\rG x\n\rH\n\r\r\nI x";
// Each moved line keeps its own terminator: CR LF, LF, CR, LF CR, and none for the last. A
// terminator that was normalised or added would show here.
constexpr char kMixedMoved[] = "A x\r\nC x\nE x\rG x\n\rI x";
// The other five lines of kMixed. After H the bytes LF CR CR LF are read as the end LF CR of H and
// then an empty line with CR LF, which is kept as it holds no x.
constexpr char kMixedKept[] = "B\r\nD\nF\rH\n\r\r\n";

// Capitals and exclamation marks, so it cannot turn up by chance in the lower-case filling of the
// long lines.
constexpr char kCtx[] = "CONTEXT!!!!";  // 11 characters

// A line of N copies of fill, with kCtx at offset at (none when at is N).
template <std::size_t N>
struct Filled {
  // One element more than the line, left zero, so that text can be used as a C string wherever a
  // case needs a pointer.
  char text[N + 1] = {};
};
// Built at compile time, so the long lines are constants whose pointers the table can hold. at
// counts from 0, and unless it is N, at plus 11 must not exceed N or the context would run into
// the closing zero.
template <std::size_t N>
constexpr Filled<N> FilledLine(char fill, std::size_t at = N) {
  // Starts with all elements zero; the loops below do not touch the last one.
  Filled<N> line;
  // Fills the whole line first; the context then overwrites 11 of these characters, so the length
  // stays N.
  for (std::size_t i = 0; i < N; ++i) line.text[i] = fill;
  // sizeof kCtx is 12 with its closing zero, so i + 1 < 12 copies the 11 characters and leaves the
  // zero out. Copying it would end the line in the middle.
  for (std::size_t i = 0; at < N && i + 1 < sizeof kCtx; ++i) line.text[at + i] = kCtx[i];
  return line;
}
// Lines longer than a line reader's 255 characters: the context at characters
// 250-260 (across the first 255) and 520-530, and a line without it.
constexpr auto kLong1 = FilledLine<600>('a', 249);
// Offset 519 is character 520, in the third stretch of 255 characters (511 to 765). A search that
// looked only at the first part of a line, or only across the first join, would miss it.
constexpr auto kLong2 = FilledLine<600>('b', 519);
// Lies between the two matching lines in the source, so it has to be kept whole, with its LF,
// while both neighbours are moved.
constexpr auto kLong3 = FilledLine<600>('c');
// One character more than the longest context taken: 79 works in
// SourceNamesOfUpTo255CharactersWork, and 80 gives the usage and exit code 2.
constexpr auto k80As = FilledLine<80>('a');

// The table that both tests below walk through. It is filled at the first call, inside a running
// test, because some cells take the c_str() of strings from the harness.
std::span<const E2eCase> Cases() {
  static const E2eCase kCases[] = {
      {"no arguments", {}, {}, "", 2, {}, {}, {kt::kPlainUsage.c_str()}, {}},
      {"source only",
       {"list.txt"},
       {{"list.txt", {kList}}},
       "",
       2,
       {},
       {},
       {kt::kPlainUsage.c_str()},
       {{"list.txt", {kList}}}},
      {"second word not m",
       {"list.txt", "x", "abc"},
       {{"list.txt", {kList}}},
       "",
       2,
       {},
       {},
       {kt::kPlainUsage.c_str()},
       {{"list.txt", {kList}}}},
      {"second word mm",
       {"list.txt", "mm", "abc"},
       {{"list.txt", {kList}}},
       "",
       2,
       {},
       {},
       {kt::kPlainUsage.c_str()},
       {{"list.txt", {kList}}}},
      {"context of 80 characters",
       {"list.txt", k80As.text},
       {{"list.txt", {kList}}},
       "",
       2,
       {},
       {},
       {kt::kPlainUsage.c_str()},
       {{"list.txt", {kList}}}},
      {"plain mode",
       {"list.txt", "abc"},
       {{"list.txt", {kList}}},
       "",
       0,
       {kWorkingLine, kFound2, "Strings with context is writed to LIST.MST\r\n"},
       {"2 string(s) is searched\nStrings with context is writed to list.MST\n"},
       {},
       {{"list.txt", {kList}}, {"list.MST", {kMoved}}}},
      {"delete mode",
       {"list.txt", "m", "abc"},
       {{"list.txt", {kList}}},
       "",
       0,
       {kWorkingLine, "LIST.TXT is modified\r\n", kFound2,
        "Strings with context is writed to LIST.MST\r\n"},
       {"list.txt is modified\n2 string(s) is searched\nStrings with context is writed to "
        "list.MST\n"},
       {},
       {{"list.txt", {"two\r\n"}}, {"list.MST", {kMoved}}}},
      {"delete mode with M and a third word",
       {"list.txt", "M", "extra", "abc"},
       {{"list.txt", {kList}}},
       "",
       0,
       {kWorkingLine, "LIST.TXT is modified\r\n", kFound2,
        "Strings with context is writed to LIST.MST\r\n"},
       {"list.txt is modified\n2 string(s) is searched\nStrings with context is writed to "
        "list.MST\n"},
       {},
       {{"list.txt", {"two\r\n"}}, {"list.MST", {kMoved}}}},
      {"every terminator kind",
       {"mixed.txt", "m", "x"},
       {{"mixed.txt", {kMixed}}},
       "",
       0,
       {kWorkingLine, "MIXED.TXT is modified\r\n", kFound5,
        "Strings with context is writed to MIXED.MST\r\n"},
       {"mixed.txt is modified\n5 string(s) is searched\nStrings with context is writed to "
        "mixed.MST\n"},
       {},
       {{"mixed.txt", {kMixedKept}}, {"mixed.MST", {kMixedMoved}}}},
      {"no line found",
       {"list.txt", "m", "zzz"},
       {{"list.txt", {kList}}},
       "",
       0,
       {kWorkingLine, kFound0},
       {"0 string(s) is searched\n"},
       {},
       {{"list.txt", {kList}}}},
      {"empty source",
       {"list.txt", "abc"},
       {{"list.txt", {}}},
       "",
       0,
       {kWorkingLine, kFound0},
       {"0 string(s) is searched\n"},
       {},
       {{"list.txt", {}}}},
      {"empty context",
       {"list.txt", "m", ""},
       {{"list.txt", {kList}}},
       "",
       0,
       {kWorkingLine, kFound0},
       {"0 string(s) is searched\n"},
       {},
       {{"list.txt", {kList}}}},
      {"every line found",
       {"list.txt", "m", "o"},
       {{"list.txt", {"one\ntwo\n"}}},
       "",
       0,
       {kWorkingLine, "LIST.TXT is modified\r\n", kFound2,
        "Strings with context is writed to LIST.MST\r\n"},
       {"list.txt is modified\n2 string(s) is searched\nStrings with context is writed to "
        "list.MST\n"},
       {},
       {{"list.txt", {}}, {"list.MST", {"one\ntwo\n"}}}},
      {"context with blanks and a quote",
       {"list.txt", "a \"b"},
       {{"list.txt", {"xa \"b\nab\n"}}},
       "",
       0,
       {kWorkingLine, kFound1, "Strings with context is writed to LIST.MST\r\n"},
       {"1 string(s) is searched\nStrings with context is writed to list.MST\n"},
       {},
       {{"list.txt", {"xa \"b\nab\n"}}, {"list.MST", {"xa \"b\n"}}}},
      {"case matters",
       {"case.txt", "abc"},
       {{"case.txt", {"xABCx\nhello\nxabcx\n"}}},
       "",
       0,
       {kWorkingLine, kFound1, "Strings with context is writed to CASE.MST\r\n"},
       {"1 string(s) is searched\nStrings with context is writed to case.MST\n"},
       {},
       {{"case.txt", {"xABCx\nhello\nxabcx\n"}}, {"case.MST", {"xabcx\n"}}}},
      {"a partial match does not hide the real one",
       {"case.txt", "lo"},
       {{"case.txt", {"xABCx\nhello\nxabcx\n"}}},
       "",
       0,
       {kWorkingLine, kFound1, "Strings with context is writed to CASE.MST\r\n"},
       {"1 string(s) is searched\nStrings with context is writed to case.MST\n"},
       {},
       {{"case.txt", {"xABCx\nhello\nxabcx\n"}}, {"case.MST", {"hello\n"}}}},
      {"600-character lines",
       {"long.txt", "m", kCtx},
       {{"long.txt", {kLong1.text, "\r\n", kLong3.text, "\n", kLong2.text, "\r\nend\r\n"}}},
       "",
       0,
       {kWorkingLine, "LONG.TXT is modified\r\n", kFound2,
        "Strings with context is writed to LONG.MST\r\n"},
       {"long.txt is modified\n2 string(s) is searched\nStrings with context is writed to "
        "long.MST\n"},
       {},
       {{"long.txt", {kLong3.text, "\nend\r\n"}},
        {"long.MST", {kLong1.text, "\r\n", kLong2.text, "\r\n"}}}},
      {"existing final name, Y",
       {"list.txt", "abc"},
       {{"list.txt", {kList}}, {"list.MST", {"old\n"}}},
       "y",
       0,
       {kWorkingLine, kFound2, "list.MST is exist. Overwrite? ", kWorkingLine,
        "Strings with context is writed to LIST.MST\r\n"},
       {"2 string(s) is searched\nlist.MST is exist. Overwrite? Y\nStrings with context is writed "
        "to list.MST\n"},
       {},
       {{"list.txt", {kList}}, {"list.MST", {kMoved}}}},
      {"existing final name, O",
       {"list.txt", "abc"},
       {{"list.txt", {kList}}, {"list.MST", {"old\n"}}},
       "O",
       0,
       {kWorkingLine, kFound2, "list.MST is exist. Overwrite? ", kWorkingLine,
        "Strings with context is writed to LIST.MST\r\n"},
       {"2 string(s) is searched\nlist.MST is exist. Overwrite? Y\nStrings with context is writed "
        "to list.MST\n"},
       {},
       {{"list.txt", {kList}}, {"list.MST", {kMoved}}}},
      {"existing final name, N",
       {"list.txt", "abc"},
       {{"list.txt", {kList}}, {"list.MST", {"old\n"}}},
       "n",
       1,
       {kWorkingLine, kFound2, "list.MST is exist. Overwrite? "},
       {"2 string(s) is searched\nlist.MST is exist. Overwrite? N\n"},
       {"list.MST is exist. Overwrite? N\n"},
       {{"list.txt", {kList}}, {"list.MST", {"old\n"}}}},
      {"existing final name, other keys first",
       {"list.txt", "abc"},
       {{"list.txt", {kList}}, {"list.MST", {"old\n"}}},
       "x 7Y",
       0,
       {kWorkingLine, kFound2, "list.MST is exist. Overwrite? ", kWorkingLine,
        "Strings with context is writed to LIST.MST\r\n"},
       {"2 string(s) is searched\nlist.MST is exist. Overwrite? Y\nStrings with context is writed "
        "to list.MST\n"},
       {},
       {{"list.txt", {kList}}, {"list.MST", {kMoved}}}},
      {"existing final name, input ends",
       {"list.txt", "abc"},
       {{"list.txt", {kList}}, {"list.MST", {"old\n"}}},
       "q",
       1,
       {kWorkingLine, kFound2, "list.MST is exist. Overwrite? "},
       {"2 string(s) is searched\nlist.MST is exist. Overwrite? N\n"},
       {"list.MST is exist. Overwrite? N\n"},
       {{"list.txt", {kList}}, {"list.MST", {"old\n"}}}},
      {"delete mode, existing final name, Y",
       {"list.txt", "m", "abc"},
       {{"list.txt", {kList}}, {"list.MST", {"old\n"}}},
       "y",
       0,
       {kWorkingLine, "list.MST is exist. Overwrite? ", kWorkingLine, "LIST.TXT is modified\r\n",
        kFound2, "Strings with context is writed to LIST.MST\r\n"},
       {"list.MST is exist. Overwrite? Y\nlist.txt is modified\n2 string(s) is searched\nStrings "
        "with context is writed to list.MST\n"},
       {},
       {{"list.txt", {"two\r\n"}}, {"list.MST", {kMoved}}}},
      {"delete mode, existing final name, N",
       {"list.txt", "m", "abc"},
       {{"list.txt", {kList}}, {"list.MST", {"old\n"}}},
       "N",
       1,
       {kWorkingLine, "list.MST is exist. Overwrite? "},
       {"list.MST is exist. Overwrite? N\n"},
       {"list.MST is exist. Overwrite? N\n"},
       {{"list.txt", {kList}}, {"list.MST", {"old\n"}}}},
      {"source named like the work files",
       {"KELMITH.TXT", "m", "abc"},
       {{"KELMITH.TXT", {kList}}, {"KELMITH.MST", {"old\n"}}},
       "",
       0,
       {kWorkingLine, "KELMITH.TXT is modified\r\n", kFound2,
        "Strings with context is writed to KELMITH.MST\r\n"},
       {"KELMITH.TXT is modified\n2 string(s) is searched\nStrings with context is writed to "
        "KELMITH.MST\n"},
       {},
       {{"KELMITH.TXT", {"two\r\n"}}, {"KELMITH.MST", {kMoved}}}},
      {"source with extension .MST",
       {"list.mst", "abc"},
       {{"list.mst", {kList}}},
       "y",
       1,
       {"Can't read list.mst. Error DOS: 5!\a\r\n"},
       {"Can't read list.mst. Error DOS: 5!\n"},
       {"Can't read list.mst. Error DOS: 5!\n"},
       {{"list.mst", {kList}}}},
      {"source that is a work file",
       {"kelmith.out", "m", "abc"},
       {{"kelmith.out", {kList}}},
       "",
       1,
       {"Can't read kelmith.out. Error DOS: 5!\a\r\n"},
       {"Can't read kelmith.out. Error DOS: 5!\n"},
       {"Can't read kelmith.out. Error DOS: 5!\n"},
       {{"kelmith.out", {kList}}}},
      {"source KELMITH.MST by a roundabout path",
       {"sub/../KELMITH.MST", "abc"},
       {{"KELMITH.MST", {kList}}, {"sub", {"<dir>"}}},
       "",
       1,
       {"Can't read KELMITH.MST. Error DOS: 5!\a\r\n"},
       {"Can't read sub/../KELMITH.MST. Error DOS: 5!\n"},
       {"Can't read sub/../KELMITH.MST. Error DOS: 5!\n"},
       {{"KELMITH.MST", {kList}}, {"sub", {"<dir>"}}}},
      {"source in another directory with /",
       {"sub/list.txt", "m", "abc"},
       {{"sub/list.txt", {kList}}},
       "",
       0,
       {kWorkingLine, "SUB/LIST.TXT is modified\r\n", kFound2,
        "Strings with context is writed to SUB/LIST.MST\r\n"},
       {"sub/list.txt is modified\n2 string(s) is searched\nStrings with context is writed to "
        "sub/list.MST\n"},
       {},
       {{"sub", {"<dir>"}}, {"sub/list.txt", {"two\r\n"}}, {"sub/list.MST", {kMoved}}}},
      {"source in another directory with \\",
       {"sub\\list.txt", "abc"},
       {{"sub/list.txt", {kList}}},
       "",
       0,
       {kWorkingLine, kFound2, "Strings with context is writed to SUB\\LIST.MST\r\n"},
       {"2 string(s) is searched\nStrings with context is writed to sub\\list.MST\n"},
       {},
       {{"sub", {"<dir>"}}, {"sub/list.txt", {kList}}, {"sub/list.MST", {kMoved}}}},
      {"a source name with a blank, through its alias",
       {"MYL~D3F8.TXT", "abc"},
       {{"my list.txt", {kList}}},
       "",
       0,
       {kWorkingLine, kFound2, "Strings with context is writed to MYL~D3F8.MST\r\n"},
       {"2 string(s) is searched\nStrings with context is writed to MYL~D3F8.MST\n"},
       {},
       {{"my list.txt", {kList}}, {"MYL~D3F8.MST", {kMoved}}}},
      {"missing source",
       {"nosuch.txt", "m", "abc"},
       {},
       "",
       1,
       {"File nosuch.txt not found!\a\r\n"},
       {"File nosuch.txt not found!\n"},
       {"File nosuch.txt not found!\n"},
       {}},
      {"a directory as source",
       {"adir", "abc"},
       {{"adir", {"<dir>"}}},
       "",
       1,
       {"Can't read adir. Error DOS: 5!\a\r\n"},
       {"Can't read adir. Error DOS: 5!\n"},
       {"Can't read adir. Error DOS: 5!\n"},
       {{"adir", {"<dir>"}}}},
      // The first argument is the host path as given: a blank is part of the
      // name, and the twin without it is left alone.
      {"a source name with a blank, and its twin without one",
       {"my file.txt", "m", "abc"},
       {{"my file.txt", {kList}}, {"myfile.txt", {"abc twin\n"}}},
       "",
       0,
       {kWorkingLine, "MY FILE.TXT is modified\r\n", kFound2,
        "Strings with context is writed to MY FILE.MST\r\n"},
       {"my file.txt is modified\n2 string(s) is searched\nStrings with context is writed to my "
        "file.MST\n"},
       {},
       {{"my file.txt", {"two\r\n"}}, {"my file.MST", {kMoved}}, {"myfile.txt", {"abc twin\n"}}}},
      {"the twin with a blank missing is not found",
       {"my file.txt", "abc"},
       {{"myfile.txt", {"abc twin\n"}}},
       "",
       1,
       {"File my file.txt not found!\a\r\n"},
       {"File my file.txt not found!\n"},
       {"File my file.txt not found!\n"},
       {{"myfile.txt", {"abc twin\n"}}}},
      {"an existing .MST with a blank",
       {"my file.txt", "abc"},
       {{"my file.txt", {kList}}, {"my file.MST", {"old\n"}}, {"myfile.MST", {"twin\n"}}},
       "y",
       0,
       {kWorkingLine, kFound2, "my file.MST is exist. Overwrite? ", kWorkingLine,
        "Strings with context is writed to MY FILE.MST\r\n"},
       {"2 string(s) is searched\nmy file.MST is exist. Overwrite? Y\nStrings with context is "
        "writed to my file.MST\n"},
       {},
       {{"my file.txt", {kList}}, {"my file.MST", {kMoved}}, {"myfile.MST", {"twin\n"}}}},
      {"a directory with a blank, a long extension",
       {"my dir/page.html", "m", "abc"},
       {{"my dir/page.html", {kList}}, {"mydir/page.html", {kList}}},
       "",
       0,
       {kWorkingLine, "MY DIR/PAGE.HTML is modified\r\n", kFound2,
        "Strings with context is writed to MY DIR/PAGE.MST\r\n"},
       {"my dir/page.html is modified\n2 string(s) is searched\nStrings with context is writed to "
        "my dir/page.MST\n"},
       {},
       {{"my dir/page.html", {"two\r\n"}},
        {"my dir/page.MST", {kMoved}},
        {"mydir/page.html", {kList}}}},
      // A DOS name (with '\') keeps its blanks too: no other directory is
      // written.
      {"a DOS name with blanks",
       {"my dir\\x y.txt", "m", "abc"},
       {{"my dir/x y.txt", {kList}}, {"mydir/xy.txt", {kList}}},
       "",
       0,
       {kWorkingLine, "MY DIR\\X Y.TXT is modified\r\n", kFound2,
        "Strings with context is writed to MY DIR\\X Y.MST\r\n"},
       {"my dir\\x y.txt is modified\n2 string(s) is searched\nStrings with context is writed to "
        "my dir\\x y.MST\n"},
       {},
       {{"my dir/x y.txt", {"two\r\n"}}, {"my dir/x y.MST", {kMoved}}, {"mydir/xy.txt", {kList}}}},
      {"case twins: the one named",
       {"A.TXT", "m", "abc"},
       {{"A.TXT", {kList}}, {"a.txt", {kList}}},
       "",
       0,
       {kWorkingLine, "A.TXT is modified\r\n", kFound2,
        "Strings with context is writed to A.MST\r\n"},
       {"A.TXT is modified\n2 string(s) is searched\nStrings with context is writed to A.MST\n"},
       {},
       {{"A.TXT", {"two\r\n"}}, {"A.MST", {kMoved}}, {"a.txt", {kList}}}},
      {"a name with quotes, a leading dash and a dot in front",
       {"-say \"hi\".txt", "abc"},
       {{"-say \"hi\".txt", {kList}}},
       "",
       0,
       {kWorkingLine, kFound2, "Strings with context is writed to -SAY \"HI\".MST\r\n"},
       {"2 string(s) is searched\nStrings with context is writed to -say \"hi\".MST\n"},
       {},
       {{"-say \"hi\".txt", {kList}}, {"-say \"hi\".MST", {kMoved}}}},
      {"a name without extension, one of a leading dot",
       {".notes", "abc"},
       {{".notes", {kList}}},
       "",
       0,
       {kWorkingLine, kFound2, "Strings with context is writed to .NOTES.MST\r\n"},
       {"2 string(s) is searched\nStrings with context is writed to .notes.MST\n"},
       {},
       {{".notes", {kList}}, {".notes.MST", {kMoved}}}},
      {"a host name that reads like a drive",
       {"c:list.txt", "abc"},
       {{"c:list.txt", {kList}}},
       "",
       0,
       {kWorkingLine, kFound2, "Strings with context is writed to C:LIST.MST\r\n"},
       {"2 string(s) is searched\nStrings with context is writed to c:list.MST\n"},
       {},
       {{"c:list.txt", {kList}}, {"c:list.MST", {kMoved}}}},
      // No file system should get a name with a control character.
      {"a final name with a newline",
       {"a\nb.txt", "abc"},
       {{"a\nb.txt", {kList}}},
       "",
       2,
       {"Can't create a\\nb.MST. The name holds a control character!\a\r\n"},
       {"Can't create a\\nb.MST. The name holds a control character!\n"},
       {"Can't create a\\nb.MST. The name holds a control character!\n"},
       {{"a\nb.txt", {kList}}}},
      {"a final name with a tab and an escape",
       {"a\tb\x1b.txt", "m", "abc"},
       {{"a\tb\x1b.txt", {kList}}},
       "",
       2,
       {"Can't create a\\tb\\e.MST. The name holds a control character!\a\r\n"},
       {"Can't create a\\tb\\e.MST. The name holds a control character!\n"},
       {"Can't create a\\tb\\e.MST. The name holds a control character!\n"},
       {{"a\tb\x1b.txt", {kList}}}},
      {"a final name that the DOS world cannot make",
       {"a*b.txt", "abc"},
       {{"a*b.txt", {kList}}},
       "",
       1,
       {"Can't create a*b.MST. The name holds \\, * or ?!\a\r\n"},
       {"Can't create a*b.MST. The name holds \\, * or ?!\n"},
       {"Can't create a*b.MST. The name holds \\, * or ?!\n"},
       {{"a*b.txt", {kList}}}},
      // A final name that is a directory cannot be written: the moved lines
      // stay in the work file, the source is whole.
      {"the .MST cannot be written",
       {"list.txt", "m", "abc"},
       {{"list.txt", {kList}}, {"list.MST", {"<dir>"}}},
       "",
       1,
       {kWorkingLine, "Can't write KELMITH.MST. Error DOS: 5!\a\r\n"},
       {"Can't write KELMITH.MST. Error DOS: 5!\n"},
       {"Can't write KELMITH.MST. Error DOS: 5!\n"},
       {{"list.txt", {kList}}, {"list.MST", {"<dir>"}}, {"KELMITH.MST", {kMoved}}}},
  };
  // The span only points at the array, so the array has to be static to outlive the call.
  return kCases;
}

// Populates a fresh directory, runs the case and checks the files left.
void CheckFiles(const std::string& dir, const E2eCase& c, const char* how) {
  // The caller has already filled dir and run the program; what is left to do here is to compare
  // the directory with the case.
  const kt::Snapshot named = Files(c.after);
  // A copy, because the loop below adds entries to after while it walks through named.
  kt::Snapshot after = named;
  for (const auto& [name, content] : named) {
    // A snapshot lists directories too, so "my dir/page.MST" also calls for an entry "my dir".
    // Only the first component is added, which is enough for paths one level deep; emplace leaves
    // an entry the case already names as it is.
    if (name.find('/') != std::string::npos) after.emplace(name.substr(0, name.find('/')), "<dir>");
  }
  // Compares the whole directory, so a surplus file fails as surely as a missing or changed one.
  // how tells which of the two runs it was.
  EXPECT_EQ(kt::TakeSnapshot(dir), after) << c.title << " " << how;
}

// Hands its arguments on unchanged, so the tests here can call it without the namespace.
kt::RunResult RunAtATerminal(const std::string& dir, const std::vector<std::string>& args,
                             const std::string& keys) {
  return kt::RunAtATerminal(dir, args, keys);
}

// Checks the plain report. Standard output and standard error are compared separately, as a script
// would receive them.
TEST(KelmithEndToEnd, EachKindOfCallToAPipe) {
  for (const E2eCase& c : Cases()) {
    // A new directory for each case, so no file of one case can meet the next, where a leftover
    // .MST would bring up the overwrite question.
    kt::TempDir dir;
    kt::Populate(dir.path(), Files(c.before));
    kt::RunResult r = kt::RunKelmith(dir.path(), Args(c), c.keys);
    // EXPECT and not ASSERT: a failing case is reported and the remaining ones still run.
    EXPECT_EQ(r.code, c.code) << c.title;
    // The banner comes first in each case, even when the call is wrong and nothing else goes to
    // standard output.
    EXPECT_EQ(r.out, kt::kPlainBanner + c.plain.Join()) << c.title;
    // An empty errors cell demands that standard error stays empty, so a successful run must not
    // write anything there.
    EXPECT_EQ(r.err, c.errors.Join()) << c.title;
    CheckFiles(dir.path(), c, "to a pipe");
  }
}

// Runs the same table as the pipe test, with the keys typed instead of piped. Exit code and files
// must come out the same; only the report differs.
TEST(KelmithEndToEnd, EachKindOfCallAtATerminal) {
  for (const E2eCase& c : Cases()) {
    kt::TempDir dir;
    kt::Populate(dir.path(), Files(c.before));
    kt::RunResult r = RunAtATerminal(dir.path(), Args(c), c.keys);
    EXPECT_EQ(r.code, c.code) << c.title;
    // Compares each control character too: the carriage returns that overwrite the working line,
    // the padding blanks and the bell of an error.
    EXPECT_EQ(r.out, kBanner + c.printed.Join()) << c.title;
    // Only the usage goes to standard error at a terminal.
    EXPECT_EQ(r.err, c.errors.Join() == kt::kPlainUsage ? kt::kUsage : "") << c.title;
    CheckFiles(dir.path(), c, "at a terminal");
  }
}

// A context with no word before it leaves the source name empty: the open
// finds no such file.
TEST(KelmithEndToEnd, EmptySourceNameIsAMissingFile) {
  kt::TempDir dir;
  // The empty word is a real first argument, so this is a call with a source and a context, not a
  // wrong call that would give exit code 2.
  kt::RunResult r = kt::RunKelmith(dir.path(), {"", "abc"});
  EXPECT_EQ(r.code, 1);
  // The two blanks are what remains around the empty name in "File NAME not found!".
  EXPECT_EQ(r.out, kt::kPlainBanner + "File  not found!\n");
  EXPECT_EQ(r.err, "File  not found!\n");
  // The run stops at the source, before a work file is created.
  EXPECT_TRUE(kt::TakeSnapshot(dir.path()).empty());
}

// A directory path of 8.3 components, as long as length, with its final '/':
// its DOS name is as long as it is.
std::string DirOfLength(std::size_t length) {
  // Each full component is eight letters and a '/', 9 characters. For 245 the loop adds 27 of them
  // (243) and the last line adds "d/"; for 241 it is 26 (234) and "dddddd/".
  std::string dir;
  while (length - dir.size() > 9) dir += "dddddddd/";
  // Between 1 and 9 characters are left here for any length above 0, so the subtraction of the '/'
  // does not go below zero.
  dir += std::string(length - dir.size() - 1, 'd') + "/";
  // The final '/' is included, so the caller can append a file name directly.
  return dir;
}

// A name is never cut on its way to the disk: a work file or final name that
// would not fit in 255 characters stops the run before any file is created.
TEST(KelmithEndToEnd, NamesThatWouldNotFitAreRefused) {
  // One name that breaks the limit, with the message for it in both forms of the report.
  struct Long {
    std::size_t dirLength;  // with its final '/'
    // The source itself, which must fit and exist, so that the refusal can come only from a name
    // derived from it.
    std::string file;
    // The words after the path: the optional m and the context.
    std::vector<std::string> options;
    std::string message;  // refused as the library refuses a name too long: 3
    std::string plain;    // the same in the plain report
  };
  // In the first case only the work files are too long: the final name a.MST would have 245 + 5 =
  // 250 characters. In the second the work files have 241 + 11 = 252 and only the final name
  // reaches 241 + 15 = 256. So each check is met on its own.
  const Long cases[] = {
      // 245 + KELMITH.OUT = 256 characters.
      {245, "a", {"m", "x"}, "File KELMITH.MST not found!", "KELMITH.MST"},
      // The source fits (252), the work files fit (252), the final name would
      // be 256; an empty context keeps the tail within 255.
      {241, "aaaaaaaaaaa", {""}, "File aaaaaaaaaaa.MST not found!", "aaaaaaaaaaa.MST"},
  };
  for (const Long& c : cases) {
    kt::TempDir base;
    const std::string dir = DirOfLength(c.dirLength);
    // The cases sit exactly at the limit, so a directory one character off would test something
    // else. The run is given up rather than made with a wrong length.
    ASSERT_EQ(dir.size(), c.dirLength);
    kt::WriteFile(base / (dir + c.file), kList);
    // The path is given relative to base. The place of the temporary directory therefore does not
    // add to the length, and the sums above hold on any machine.
    std::vector<std::string> args = {dir + c.file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // Taken after the source is written: the refused run must leave exactly this, with no work
    // file started.
    const kt::Snapshot before = kt::TakeSnapshot(base.path());
    kt::RunResult r = RunAtATerminal(base.path(), args, "");
    EXPECT_EQ(r.code, 1);
    // At a terminal the message has the name without its directory.
    EXPECT_EQ(r.out, kBanner + c.message + "\a\r\n");
    EXPECT_EQ(kt::TakeSnapshot(base.path()), before) << "only the directory and the source";
    // The second run starts from the same directory, which the check before has just shown to be
    // unchanged.
    r = kt::RunKelmith(base.path(), args);
    EXPECT_EQ(r.code, 1);
    // The plain report gives the refused name in full, all 256 characters of it, so it is not cut
    // in the message either.
    const std::string line = "File " + dir + c.plain + " not found!\n";
    EXPECT_EQ(r.out, kt::kPlainBanner + line);
    EXPECT_EQ(r.err, line);
    EXPECT_EQ(kt::TakeSnapshot(base.path()), before) << "only the directory and the source";
  }
}

// A source name of up to 255 characters works with m and a context of 79; a
// longer name is the missing file it would be on DOS, never the usage text
// and never a cut name. A longer host path that exists is known by its DOS
// name, which may be shorter.
TEST(KelmithEndToEnd, SourceNamesOfUpTo255CharactersWork) {
  // The longest context taken; the table shows that 80 characters are a wrong call.
  const std::string context(79, 'c');
  // The context ends the first line and begins the third, so two lines are moved and "two" is
  // kept.
  const std::string list = "one " + context + "\ntwo\n" + context + " three\n";
  // The two lengths are added up to the length of the name given on the command line.
  struct Case {
    std::size_t dirLength;  // 0: the name alone, in the current directory
    std::size_t nameLength;
  };
  // The first two make exactly 255 characters, once as a single component, which is also the
  // longest Linux takes, and once with a directory: 201 + 54. The third has 300 + 54 = 354 and is
  // the long host path that exists.
  for (const Case& c : {Case{0, 255}, Case{201, 54}, Case{300, 54}}) {
    kt::TempDir base;
    std::string dir;
    // Components of at most 200 characters, as Linux takes them.
    while (c.dirLength - dir.size() > 201) dir += std::string(150, 'e') + "/";
    // The rest of the directory in one component. For 201 the loop adds nothing and this is 200
    // letters and '/'; for 300 the loop adds 151 characters and this adds 148 letters and '/'.
    // With 0 there must be no '/', or the name would start at the root.
    if (c.dirLength > 0) dir += std::string(c.dirLength - dir.size() - 1, 'd') + "/";
    // Four characters are set aside for ".txt". ".MST" is as long, so the final name has the same
    // length as the source and fits wherever the source does.
    const std::string stem = std::string(c.nameLength - 4, 'a');
    const std::string name = dir + stem + ".txt";
    // Guards the arithmetic above: with a wrong sum the test would pass without touching the
    // limit.
    ASSERT_EQ(name.size(), c.dirLength + c.nameLength);
    kt::WriteFile(base / name, list);
    // m and the long context are given together with the long name, so the whole command line is
    // well over 255 characters.
    kt::RunResult r = kt::RunKelmith(base.path(), {name, "m", context});
    EXPECT_EQ(r.code, 0) << name.size();
    // The report has the path as it was given, even for the 354 characters that go beyond a DOS
    // name.
    EXPECT_EQ(r.out, kt::kPlainBanner + name + " is modified\n2 string(s) is searched\n" +
                         "Strings with context is writed to " + dir + stem + ".MST\n");
    // Reading both files under their full names shows that the lines went to exactly these names
    // and not to shortened ones.
    EXPECT_EQ(kt::ReadFile(base / name), "two\n");
    EXPECT_EQ(kt::ReadFile(base / (dir + stem + ".MST")),
              "one " + context + "\n" + context + " three\n");
  }
  // One character over the limit and well over it. Nothing is created here, so the names do not
  // exist, unlike the long path in the loop above.
  for (std::size_t total : {256u, 300u}) {
    kt::TempDir base;
    const std::string file = "list.txt";
    // For 256 this is 247 letters, '/' and the 8 characters of list.txt.
    const std::string name = std::string(total - file.size() - 1, 'd') + "/" + file;
    kt::RunResult r = RunAtATerminal(base.path(), {name, "m", context}, "");
    // Exit code 1, a missing file, and not 2 as for a wrong call.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, kBanner + "File list.txt not found!\a\r\n") << total;
    r = kt::RunKelmith(base.path(), {name, "m", context});
    EXPECT_EQ(r.code, 1);
    // The plain report again gives the whole name, where the terminal shows list.txt alone.
    EXPECT_EQ(r.out, kt::kPlainBanner + "File " + name + " not found!\n") << total;
    EXPECT_TRUE(kt::TakeSnapshot(base.path()).empty());
  }
}

// --help and --version alone answer at once, before any file or the terminal
// is touched; with anything more the call is read as the usual grammar.
TEST(KelmithEndToEnd, HelpAndVersion) {
  // args must not be empty, as the first one labels a failure.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string printed;
    std::string errors;
  };
  // "--help" with a second word is an ordinary source name, and no such file exists, hence exit
  // code 1. "--helpx" is a single word, so it is a source without a context: the usage and exit
  // code 2. The version is printed without the banner.
  const Case cases[] = {
      {{"--version"}, 0, "kelmith " ZK_VERSION "\n", ""},
      {{"--help", "abc"},
       1,
       kt::kPlainBanner + "File --help not found!\n",
       "File --help not found!\n"},
      {{"--helpx"}, 2, kt::kPlainBanner, kt::kPlainUsage},
  };
  for (const Case& c : cases) {
    kt::TempDir dir;
    kt::RunResult r = kt::RunKelmith(dir.path(), c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0];
    EXPECT_EQ(r.out, c.printed);
    EXPECT_EQ(r.err, c.errors);
    // Each of these calls ends before a file is created.
    EXPECT_TRUE(kt::TakeSnapshot(dir.path()).empty());
  }
  kt::TempDir dir;
  // The help alone is checked in parts, as its text is long; the examples in it have a test of
  // their own.
  kt::RunResult r = kt::RunKelmith(dir.path(), {"--help"});
  EXPECT_EQ(r.code, 0);
  // rfind with position 0 can only match at the very start, so this also shows that no banner
  // comes before the help.
  EXPECT_EQ(r.out.rfind("Usage: kelmith FILE [m] \"context\"\n", 0), 0u) << r.out;
  // Phrases the help must keep. Some hold a line break, so wrapping the text differently fails
  // here just as a change of the words does.
  for (const char* says :
       {"Exit status: 0 done", "1 failed or not\nwritten", "2 a wrong call", "255 Ctrl-C",
        "to a file or a pipe it writes\nplain lines", "\"my notes.txt\"\ngives \"my notes.MST\"",
        "Examples:\n", "  --help     show this help and exit\n"})
    EXPECT_NE(r.out.find(says), std::string::npos) << says;
  // Help that was asked for goes to standard output; the usage after a wrong call goes to standard
  // error.
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(kt::TakeSnapshot(dir.path()).empty());
}

// The program runs in one directory and the source is in another, so a work file or .MST put in
// the current directory would be noticed.
TEST(KelmithEndToEnd, WorkFilesLieBesideASourceGivenWithAFullPath) {
  kt::TempDir dir;
  kt::WriteFile(dir / "deep/list.txt", kList);
  kt::TempDir elsewhere;
  kt::RunResult r = kt::RunKelmith(elsewhere.path(), {dir / "deep/list.txt", "m", "two"});
  EXPECT_EQ(r.code, 0);
  // "two" is the line moved here, so the source keeps the two lines with abc.
  EXPECT_EQ(kt::ReadFile(dir / "deep/list.txt"), kMoved);
  EXPECT_EQ(kt::ReadFile(dir / "deep/list.MST"), "two\r\n");
  // Nothing was written where the program was started, neither during the run nor left over from
  // it.
  EXPECT_TRUE(kt::TakeSnapshot(elsewhere.path()).empty());
  // The names are reported with their full path, as the source was given.
  EXPECT_EQ(r.out, kt::kPlainBanner + (dir / "deep/list.txt") + " is modified\n" +
                       "1 string(s) is searched\nStrings with context is writed to " +
                       (dir / "deep/list.MST") + "\n");
}

// To a file the report is the same plain lines as to a pipe, and each error
// line goes to standard error too; the exit code tells a script the outcome.
TEST(KelmithEndToEnd, PlainLogToAFile) {
  // The twin without the blank holds "abc" too, so a name that lost its blank would change that
  // file and be noticed.
  kt::TempDir dir;
  kt::Populate(dir.path(), {{"my file.txt", kList}, {"myfile.txt", "abc twin\n"}});
  // The folder of the binary goes on PATH, so the shell calls kelmith by its plain name, as a
  // script would.
  const std::string bin = kt::fs::path(kt::kKelmith).parent_path().string();
  // args is shell text: the caller puts the quotes around names with blanks. Only the output of
  // kelmith is redirected, so echo $? is all that RunShell returns. Each call truncates log and
  // err, so the checks after it see that run alone. With /dev/null as input a question finds the
  // input at its end.
  auto run = [&](const std::string& args) {
    return support::RunShell("cd " + support::Quote(dir.path()) +
                             " && PATH=" + support::Quote(bin) + ":\"$PATH\" kelmith " + args +
                             " > log 2> err < /dev/null; echo $?");
  };
  // The runs build on each other: this one creates my file.MST and leaves only "two" in the
  // source, which the next one needs.
  EXPECT_EQ(run("'my file.txt' m abc").out, "0\n");
  EXPECT_EQ(kt::ReadFile(dir / "log"), kt::kPlainBanner + "my file.txt is modified\n" +
                                           "2 string(s) is searched\n" + kWrote + "my file.MST\n");
  // A successful run writes nothing to standard error, so a script may take any text there as a
  // failure.
  EXPECT_EQ(kt::ReadFile(dir / "err"), "");
  // The twin is untouched although it also holds the context.
  EXPECT_EQ(kt::ReadFile(dir / "myfile.txt"), "abc twin\n");
  EXPECT_EQ(kt::ReadFile(dir / "my file.MST"), kMoved);

  // The .MST exists now; nobody answers.
  EXPECT_EQ(run("'my file.txt' two").out, "1\n");
  // The end of the input is taken as N: the run gives up instead of overwriting or waiting.
  const std::string asked = "my file.MST is exist. Overwrite? N\n";
  // Only one line is found, since the first run moved the other two out of the source.
  EXPECT_EQ(kt::ReadFile(dir / "log"), kt::kPlainBanner + "1 string(s) is searched\n" + asked);
  EXPECT_EQ(kt::ReadFile(dir / "err"), asked);
  // The refused run left the lines moved by the first one in place.
  EXPECT_EQ(kt::ReadFile(dir / "my file.MST"), kMoved);

  // A missing source is exit code 1, and its message is in the log as well as on standard error.
  EXPECT_EQ(run("'no file.txt' two").out, "1\n");
  EXPECT_EQ(kt::ReadFile(dir / "log"), kt::kPlainBanner + "File no file.txt not found!\n");
  EXPECT_EQ(kt::ReadFile(dir / "err"), "File no file.txt not found!\n");

  // No context is a wrong call, exit code 2. The log then has just the banner, and the usage goes
  // to standard error alone.
  EXPECT_EQ(run("'my file.txt'").out, "2\n");
  EXPECT_EQ(kt::ReadFile(dir / "log"), kt::kPlainBanner);
  EXPECT_EQ(kt::ReadFile(dir / "err"), kt::kPlainUsage);
  // Neither bell nor carriage return in any of them.
  for (const char* name : {"log", "err"}) {
    // Checks the files of the last run, whose texts hold both the banner and the usage.
    const std::string text = kt::ReadFile(dir / name);
    EXPECT_EQ(text.find_first_of("\a\r"), std::string::npos) << name;
  }
}

TEST(KelmithEndToEnd, CtrlCAtTheQuestionEndsWithExitCode255) {
  // The question comes at different moments: in plain mode after the count, in delete mode before
  // the source is replaced. A break must leave the same files in both.
  for (bool deleteMode : {false, true}) {
    kt::TempDir dir;
    kt::Populate(dir.path(), {{"list.txt", kList}, {"list.MST", "old\n"}});
    std::vector<std::string> args = {"list.txt", "abc"};
    // Puts m between the source and the context, the place the grammar gives it.
    if (deleteMode) args.insert(args.begin() + 1, "m");
    kt::Kelmith k(dir.path(), args);
    // The signal may be sent only once the question is there; earlier it would test a break during
    // the work. If the question does not come, the rest would make no sense, so the test stops.
    ASSERT_TRUE(k.ReadUntil("Overwrite? ", 10000)) << k.output();
    // Sends the signal to the process itself, so no key is involved; the test below covers the
    // typed character.
    kill(k.pid(), SIGINT);
    // 255 sets a break apart from a failure or a refused overwrite, which both give 1.
    EXPECT_EQ(k.WaitEnd(), 255);
    // Nothing more is written, the source and the existing file are
    // untouched, and no work file is left to stand in the next run's way.
    EXPECT_EQ(k.output().substr(k.output().size() - std::string_view(kAsk).size()), kAsk);
    // Both work files exist or have existed by the time of the question, so an empty place for
    // them here shows that the break removes them.
    const kt::Snapshot snap = kt::TakeSnapshot(dir.path());
    EXPECT_EQ(snap, (kt::Snapshot{{"list.txt", kList}, {"list.MST", "old\n"}}));
  }
}

// A Ctrl-C typed at the question arrives as the character 03h: a break too.
TEST(KelmithEndToEnd, CtrlCTypedAtTheQuestionEndsWithExitCode255) {
  kt::TempDir dir;
  kt::Populate(dir.path(), {{"list.txt", kList}, {"list.MST", "old\n"}});
  // x is no answer and is passed over, 03h breaks off, and the y after it would mean overwrite.
  // Were the break ignored, the y would be taken and list.MST replaced.
  kt::RunResult r = kt::RunKelmith(dir.path(), {"list.txt", "abc"}, "x\x03y");
  EXPECT_EQ(r.code, 255);
  // The output stops at the question: no answer is shown after a break, unlike the N of an input
  // that ends.
  EXPECT_EQ(r.out, kt::kPlainBanner + "2 string(s) is searched\n" + kAsk);
  // The y was not acted on: the old file is still there.
  EXPECT_EQ(kt::ReadFile(dir / "list.MST"), "old\n");
}

// On a full disk the run stops with the message, and every line is still
// somewhere: the source is left whole.
TEST(KelmithEndToEnd, FullDiskLosesNoLine) {
  // Mounting needs root, so for an ordinary user the test is skipped and not failed.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  kt::TempDir mountPoint;
  // Even root may be denied a mount, in a container for example; that too is a skip. The 64 KiB
  // are the whole disk for the run.
  if (mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string source;
  // Even numbers give "moved line", odd ones "kept line", so about half of the 40000 bytes go to
  // each side.
  for (int i = 0; source.size() < 40000; ++i) {
    source += (i % 2 ? "kept line " : "moved line ") + std::to_string(i) + "\r\n";
  }
  for (bool deleteMode : {false, true}) {
    // "moved" selects every second line, "line" selects all of them, which makes the moved lines
    // as large as the source.
    for (const char* context : {"moved", "line"}) {
      // Written anew for each combination, since the end of the loop empties the disk.
      kt::WriteFile(mountPoint / "list.txt", source);
      // Leave only a little room: the work files cannot both fit.
      kt::WriteFile(mountPoint / "filler", std::string(12000, 'f'));
      // The four rounds cover both contexts, each without m and with it.
      std::vector<std::string> args = {"list.txt", context};
      if (deleteMode) args.insert(args.begin() + 1, "m");
      kt::RunResult r = kt::RunKelmith(mountPoint.path(), args);
      EXPECT_EQ(r.code, 1);
      // The blanks around the missing drive name give "Disk  full!" its two spaces. The count does
      // not appear, so the run stopped before its report.
      EXPECT_EQ(r.out, kt::kPlainBanner + "Disk  full!\n") << context << deleteMode;
      EXPECT_EQ(r.err, "Disk  full!\n") << context << deleteMode;
      // The rule of the test: the source is complete, byte for byte, also in delete mode, where it
      // would have been replaced at the end.
      EXPECT_EQ(kt::ReadFile(mountPoint / "list.txt"), source) << context << deleteMode;
      // Removes the source, the filler and any work file left by the failure, so that the next
      // combination starts with the same room.
      for (const auto& e : kt::fs::directory_iterator(mountPoint.path())) {
        kt::fs::remove(e.path());
      }
    }
  }
  // Has to come before mountPoint goes out of scope, because a directory cannot be removed while
  // something is mounted on it. The checks above are EXPECT, so a failed one does not skip this
  // line.
  umount(mountPoint.path().c_str());
}

// grep -F selects the same lines, of any length.
std::string Grep(const std::string& dir, const std::string& option, const std::string& context,
                 const std::string& file) {
  // The output goes to a file beside the data, which is removed again below, before kelmith runs
  // in the same directory.
  std::string out = dir + "/grep.out";
  // grep is started without a shell, so quotes, blanks and $ in the context reach it as they are.
  pid_t pid = fork();
  if (pid == 0) {
    // Runs in the child only: the file takes the place of standard output, and the output of the
    // test itself is not redirected.
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    // "--" ends the options: the context may begin with '-', which grep would otherwise read as an
    // option.
    execlp("grep", "grep", option.c_str(), "--", context.c_str(), file.c_str(), nullptr);
    // Reached only if grep could not be started. _exit leaves at once, so the child does not go on
    // as a second copy of the test, and 127 fails the check in the parent.
    _exit(127);
  }
  // Waits for grep to end, so that its output is complete before it is read.
  int status = 0;
  waitpid(pid, &status, 0);
  // grep returns 0 when it selected lines and 1 when it selected none; both are fine here.
  // Anything above is an error, and its output could not serve as a yardstick.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "grep failed";
  std::string result = kt::ReadFile(out);
  kt::fs::remove(out);
  return result;
}

// Compares both modes with grep on random texts: -F gives the lines to be moved, -vF those to be
// kept.
TEST(KelmithEndToEnd, SelectsWhatGrepSelects) {
  // The fixed seed makes the texts the same from run to run, so a failing round can be repeated.
  std::mt19937 rng(7);
  // Nine characters, the indices 0 to 8 drawn below. The blank, '-', '"' and '$' are there because
  // they mean something to a command line or a pattern, yet must be taken literally in a context.
  const std::string alphabet = "abc d-\"$x";
  for (int round = 0; round < 40; ++round) {
    // One kind of line end per file: an LF line followed by an empty CR LF
    // line would read as LF CR and an empty LF line.
    bool crlf = round % 2 == 1;
    std::string source;
    // 0 is possible and gives an empty source.
    int lines = std::uniform_int_distribution<int>(0, 400)(rng);
    for (int i = 0; i < lines; ++i) {
      // One line in ten on average is 250 to 800 characters long, around and beyond the 255 of a
      // line reader; the rest have up to 60 and may be empty.
      int len = std::uniform_int_distribution<int>(0, 9)(rng) == 0
                    ? std::uniform_int_distribution<int>(250, 800)(rng)
                    : std::uniform_int_distribution<int>(0, 60)(rng);
      for (int j = 0; j < len; ++j) {
        source.push_back(alphabet[std::uniform_int_distribution<std::size_t>(0, 8)(rng)]);
      }
      // Each line gets an end, also the last: grep adds a missing LF at the end of its output, and
      // kelmith leaves such a line without one.
      source += crlf ? "\r\n" : "\n";
    }
    std::string context;
    // One to three characters out of nine: short enough to be found often, long enough that some
    // rounds find few lines or none. A context is not empty here, as grep would select each line
    // for it while kelmith finds none.
    int clen = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int j = 0; j < clen; ++j) {
      context.push_back(alphabet[std::uniform_int_distribution<std::size_t>(0, 8)(rng)]);
    }
    kt::TempDir dir;
    kt::WriteFile(dir / "data.txt", source);
    // Both yardsticks are taken before kelmith runs, since the second run changes the source.
    std::string selected = Grep(dir.path(), "-F", context, dir / "data.txt");
    std::string others = Grep(dir.path(), "-vF", context, dir / "data.txt");

    // Plain mode first: it has to leave the source as it is, so the delete mode can use the same
    // file afterwards.
    kt::RunResult plain = kt::RunKelmith(dir.path(), {"data.txt", context});
    ASSERT_EQ(plain.code, 0);
    EXPECT_EQ(kt::ReadFile(dir / "data.txt"), source);
    EXPECT_EQ(kt::ReadFile(dir / "data.MST"), selected) << "round " << round << " " << context;
    // When no line is selected there must be no .MST at all, not an empty one.
    EXPECT_EQ(kt::fs::exists(dir / "data.MST"), !selected.empty());
    // Otherwise the next run would ask whether to overwrite it, and with no input that counts as
    // N. Removing a file that is not there does no harm when nothing was selected.
    kt::fs::remove(dir / "data.MST");

    kt::RunResult del = kt::RunKelmith(dir.path(), {"data.txt", "m", context});
    ASSERT_EQ(del.code, 0);
    // When nothing was selected, others is the whole source, so this also shows that the file is
    // then unchanged.
    EXPECT_EQ(kt::ReadFile(dir / "data.txt"), others) << "round " << round << " " << context;
    // Both modes must select the same lines, in the order of the source and with their ends.
    EXPECT_EQ(kt::ReadFile(dir / "data.MST"), selected) << "round " << round << " " << context;
  }
}

}  // namespace
