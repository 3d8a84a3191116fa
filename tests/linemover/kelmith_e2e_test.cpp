// The built kelmith, run in temporary directories: what it prints (exactly)
// and which files it leaves (byte for byte), for each kind of call.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <random>
#include <string>
#include <vector>

#include "tests/linemover/kelmith_harness.h"

namespace {

using kt::CountLine;
using kt::kBanner;
using kt::kUsage;
using kt::kWorking;

struct E2eCase {
  const char* title;
  std::vector<std::string> args;
  kt::Snapshot before;
  std::string keys;     // piped to standard input
  std::string printed;  // after the banner
  kt::Snapshot after;
};

const std::string kList = "one abc\r\ntwo\r\nthree abc\r\n";
const std::string kMoved = "one abc\r\nthree abc\r\n";
const std::string kWrote = "Strings with context is writed to ";
const std::string kAsk = "list.MST is exist. Overwrite? ";

// Every terminator kind in one file, an empty line and a last line without one.
const std::string kMixed = "A x\r\nB\r\nC x\nD\nE x\rF\rG x\n\rH\n\r\r\nI x";
const std::string kMixedMoved = "A x\r\nC x\nE x\rG x\n\rI x";
const std::string kMixedKept = "B\r\nD\nF\rH\n\r\r\n";

const std::string kCtx = "CONTEXT!!!!";  // 11 characters
// Lines longer than a line reader's 255 characters: the context at characters
// 250-260 (across the first 255) and 520-530, and a line without it.
const std::string kLong1 = std::string(249, 'a') + kCtx + std::string(340, 'a');
const std::string kLong2 = std::string(519, 'b') + kCtx + std::string(70, 'b');
const std::string kLong3 = std::string(600, 'c');

std::vector<E2eCase> Cases() {
  return {
      {"no arguments", {}, {}, "", kUsage, {}},
      {"source only", {"list.txt"}, {{"list.txt", kList}}, "", kUsage, {{"list.txt", kList}}},
      {"second word not m",
       {"list.txt", "x", "abc"},
       {{"list.txt", kList}},
       "",
       kUsage,
       {{"list.txt", kList}}},
      {"second word mm",
       {"list.txt", "mm", "abc"},
       {{"list.txt", kList}},
       "",
       kUsage,
       {{"list.txt", kList}}},
      {"context of 80 characters",
       {"list.txt", std::string(80, 'a')},
       {{"list.txt", kList}},
       "",
       kUsage,
       {{"list.txt", kList}}},
      {"plain mode",
       {"list.txt", "abc"},
       {{"list.txt", kList}},
       "",
       kWorking + CountLine(2) + kWrote + "LIST.MST\r\n",
       {{"list.txt", kList}, {"list.MST", kMoved}}},
      {"delete mode",
       {"list.txt", "m", "abc"},
       {{"list.txt", kList}},
       "",
       kWorking + "LIST.TXT is modified\r\n" + CountLine(2) + kWrote + "LIST.MST\r\n",
       {{"list.txt", "two\r\n"}, {"list.MST", kMoved}}},
      {"delete mode with M and a third word",
       {"list.txt", "M", "extra", "abc"},
       {{"list.txt", kList}},
       "",
       kWorking + "LIST.TXT is modified\r\n" + CountLine(2) + kWrote + "LIST.MST\r\n",
       {{"list.txt", "two\r\n"}, {"list.MST", kMoved}}},
      {"every terminator kind",
       {"mixed.txt", "m", "x"},
       {{"mixed.txt", kMixed}},
       "",
       kWorking + "MIXED.TXT is modified\r\n" + CountLine(5) + kWrote + "MIXED.MST\r\n",
       {{"mixed.txt", kMixedKept}, {"mixed.MST", kMixedMoved}}},
      {"no line found",
       {"list.txt", "m", "zzz"},
       {{"list.txt", kList}},
       "",
       kWorking + CountLine(0),
       {{"list.txt", kList}}},
      {"empty source",
       {"list.txt", "abc"},
       {{"list.txt", ""}},
       "",
       kWorking + CountLine(0),
       {{"list.txt", ""}}},
      {"empty context",
       {"list.txt", "m", ""},
       {{"list.txt", kList}},
       "",
       kWorking + CountLine(0),
       {{"list.txt", kList}}},
      {"every line found",
       {"list.txt", "m", "o"},
       {{"list.txt", "one\ntwo\n"}},
       "",
       kWorking + "LIST.TXT is modified\r\n" + CountLine(2) + kWrote + "LIST.MST\r\n",
       {{"list.txt", ""}, {"list.MST", "one\ntwo\n"}}},
      {"context with blanks and a quote",
       {"list.txt", "a \"b"},
       {{"list.txt", "xa \"b\nab\n"}},
       "",
       kWorking + CountLine(1) + kWrote + "LIST.MST\r\n",
       {{"list.txt", "xa \"b\nab\n"}, {"list.MST", "xa \"b\n"}}},
      {"case matters",
       {"case.txt", "abc"},
       {{"case.txt", "xABCx\nhello\nxabcx\n"}},
       "",
       kWorking + CountLine(1) + kWrote + "CASE.MST\r\n",
       {{"case.txt", "xABCx\nhello\nxabcx\n"}, {"case.MST", "xabcx\n"}}},
      {"a partial match does not hide the real one",
       {"case.txt", "lo"},
       {{"case.txt", "xABCx\nhello\nxabcx\n"}},
       "",
       kWorking + CountLine(1) + kWrote + "CASE.MST\r\n",
       {{"case.txt", "xABCx\nhello\nxabcx\n"}, {"case.MST", "hello\n"}}},
      {"600-character lines",
       {"long.txt", "m", kCtx},
       {{"long.txt", kLong1 + "\r\n" + kLong3 + "\n" + kLong2 + "\r\nend\r\n"}},
       "",
       kWorking + "LONG.TXT is modified\r\n" + CountLine(2) + kWrote + "LONG.MST\r\n",
       {{"long.txt", kLong3 + "\nend\r\n"}, {"long.MST", kLong1 + "\r\n" + kLong2 + "\r\n"}}},
      {"existing final name, Y",
       {"list.txt", "abc"},
       {{"list.txt", kList}, {"list.MST", "old\n"}},
       "y",
       kWorking + CountLine(2) + kAsk + kWorking + kWrote + "LIST.MST\r\n",
       {{"list.txt", kList}, {"list.MST", kMoved}}},
      {"existing final name, O",
       {"list.txt", "abc"},
       {{"list.txt", kList}, {"list.MST", "old\n"}},
       "O",
       kWorking + CountLine(2) + kAsk + kWorking + kWrote + "LIST.MST\r\n",
       {{"list.txt", kList}, {"list.MST", kMoved}}},
      {"existing final name, N",
       {"list.txt", "abc"},
       {{"list.txt", kList}, {"list.MST", "old\n"}},
       "n",
       kWorking + CountLine(2) + kAsk,
       {{"list.txt", kList}, {"list.MST", "old\n"}}},
      {"existing final name, other keys first",
       {"list.txt", "abc"},
       {{"list.txt", kList}, {"list.MST", "old\n"}},
       "x 7Y",
       kWorking + CountLine(2) + kAsk + kWorking + kWrote + "LIST.MST\r\n",
       {{"list.txt", kList}, {"list.MST", kMoved}}},
      {"existing final name, input ends",
       {"list.txt", "abc"},
       {{"list.txt", kList}, {"list.MST", "old\n"}},
       "q",
       kWorking + CountLine(2) + kAsk,
       {{"list.txt", kList}, {"list.MST", "old\n"}}},
      {"delete mode, existing final name, Y",
       {"list.txt", "m", "abc"},
       {{"list.txt", kList}, {"list.MST", "old\n"}},
       "y",
       kWorking + kAsk + kWorking + "LIST.TXT is modified\r\n" + CountLine(2) + kWrote +
           "LIST.MST\r\n",
       {{"list.txt", "two\r\n"}, {"list.MST", kMoved}}},
      {"delete mode, existing final name, N",
       {"list.txt", "m", "abc"},
       {{"list.txt", kList}, {"list.MST", "old\n"}},
       "N",
       kWorking + kAsk,
       {{"list.txt", kList}, {"list.MST", "old\n"}}},
      {"source named like the work files",
       {"KELMITH.TXT", "m", "abc"},
       {{"KELMITH.TXT", kList}, {"KELMITH.MST", "old\n"}},
       "",
       kWorking + "KELMITH.TXT is modified\r\n" + CountLine(2) + kWrote + "KELMITH.MST\r\n",
       {{"KELMITH.TXT", "two\r\n"}, {"KELMITH.MST", kMoved}}},
      {"source with extension .MST",
       {"list.mst", "abc"},
       {{"list.mst", kList}},
       "y",
       "Can't read list.mst. Error DOS: 5!\a\r\n",
       {{"list.mst", kList}}},
      {"source that is a work file",
       {"kelmith.out", "m", "abc"},
       {{"kelmith.out", kList}},
       "",
       "Can't read kelmith.out. Error DOS: 5!\a\r\n",
       {{"kelmith.out", kList}}},
      {"source KELMITH.MST by a roundabout path",
       {"sub/../KELMITH.MST", "abc"},
       {{"KELMITH.MST", kList}, {"sub", "<dir>"}},
       "",
       "Can't read KELMITH.MST. Error DOS: 5!\a\r\n",
       {{"KELMITH.MST", kList}, {"sub", "<dir>"}}},
      {"source in another directory with /",
       {"sub/list.txt", "m", "abc"},
       {{"sub/list.txt", kList}},
       "",
       kWorking + "SUB/LIST.TXT is modified\r\n" + CountLine(2) + kWrote + "SUB/LIST.MST\r\n",
       {{"sub", "<dir>"}, {"sub/list.txt", "two\r\n"}, {"sub/list.MST", kMoved}}},
      {"source in another directory with \\",
       {"sub\\list.txt", "abc"},
       {{"sub/list.txt", kList}},
       "",
       kWorking + CountLine(2) + kWrote + "SUB\\LIST.MST\r\n",
       {{"sub", "<dir>"}, {"sub/list.txt", kList}, {"sub/list.MST", kMoved}}},
      {"a source name with a blank, through its alias",
       {"MYL~D3F8.TXT", "abc"},
       {{"my list.txt", kList}},
       "",
       kWorking + CountLine(2) + kWrote + "MYL~D3F8.MST\r\n",
       {{"my list.txt", kList}, {"MYL~D3F8.MST", kMoved}}},
      {"missing source",
       {"nosuch.txt", "m", "abc"},
       {},
       "",
       "File nosuch.txt not found!\a\r\n",
       {}},
      {"a directory as source",
       {"adir", "abc"},
       {{"adir", "<dir>"}},
       "",
       "Can't read adir. Error DOS: 5!\a\r\n",
       {{"adir", "<dir>"}}},
  };
}

TEST(KelmithEndToEnd, EachKindOfCall) {
  for (const E2eCase& c : Cases()) {
    kt::TempDir dir;
    kt::Populate(dir.path(), c.before);
    kt::RunResult r = kt::RunKelmith(dir.path(), c.args, c.keys);
    EXPECT_EQ(r.code, 0) << c.title;
    EXPECT_EQ(r.out, kBanner + c.printed) << c.title;
    kt::Snapshot after = c.after;
    for (const auto& [name, content] : after) {
      if (name.find('/') != std::string::npos)
        after.emplace(name.substr(0, name.find('/')), "<dir>");
    }
    EXPECT_EQ(kt::TakeSnapshot(dir.path()), after) << c.title;
  }
}

// A context with no word before it leaves the source name empty: the open
// finds no such file.
TEST(KelmithEndToEnd, EmptySourceNameIsAMissingFile) {
  kt::TempDir dir;
  kt::RunResult r = kt::RunKelmith(dir.path(), {"", "abc"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, kBanner + "File  not found!\a\r\n");
  EXPECT_TRUE(kt::TakeSnapshot(dir.path()).empty());
}

// A name is never cut on its way to the disk: a work file or final name that
// would not fit in 255 characters stops the run before any file is created.
TEST(KelmithEndToEnd, NamesThatWouldNotFitAreRefused) {
  struct Long {
    std::size_t dirLength;  // with its final '/'
    std::string file;
    std::vector<std::string> options;
    std::string message;  // refused as the library refuses a name too long: 3
  };
  const Long cases[] = {
      // 245 + KELMITH.OUT = 256 characters.
      {245, "a", {"m", "x"}, "File KELMITH.MST not found!\a\r\n"},
      // The source fits (252), the work files fit (252), the final name would
      // be 256; an empty context keeps the tail within 255.
      {241, "aaaaaaaaaaa", {""}, "File aaaaaaaaaaa.MST not found!\a\r\n"},
  };
  for (const Long& c : cases) {
    kt::TempDir base;
    std::string dir = base.path() + "/";
    dir += std::string(c.dirLength - dir.size() - 1, 'd') + "/";
    ASSERT_EQ(dir.size(), c.dirLength);
    kt::WriteFile(dir + c.file, kList);
    std::vector<std::string> args = {dir + c.file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    kt::RunResult r = kt::RunKelmith(base.path(), args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kBanner + c.message);
    kt::Snapshot snap = kt::TakeSnapshot(base.path());
    EXPECT_EQ(snap.size(), 2u) << "only the directory and the source";
    EXPECT_EQ(kt::ReadFile(dir + c.file), kList);
  }
}

// The command tail holds a source name of up to 255 characters with m and a
// context of 79; a longer name is the missing file it would be on DOS, never
// the usage text and never a cut name.
TEST(KelmithEndToEnd, SourceNamesOfUpTo255CharactersWork) {
  const std::string context(79, 'c');
  const std::string list = "one " + context + "\ntwo\n" + context + " three\n";
  struct Case {
    std::size_t dirLength;  // 0: the name alone, in the current directory
    std::size_t nameLength;
  };
  for (const Case& c : {Case{0, 255}, Case{201, 54}}) {
    kt::TempDir base;
    std::string dir;
    if (c.dirLength > 0) dir = std::string(c.dirLength - 1, 'd') + "/";
    const std::string stem = std::string(c.nameLength - 4, 'a');
    const std::string name = dir + stem + ".txt";
    ASSERT_EQ(name.size(), 255u);
    kt::WriteFile(base / name, list);
    kt::RunResult r = kt::RunKelmith(base.path(), {name, "m", context});
    EXPECT_EQ(r.code, 0) << name.size();
    EXPECT_NE(r.out.find(" is modified\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(kt::ReadFile(base / name), "two\n");
    EXPECT_EQ(kt::ReadFile(base / (dir + stem + ".MST")),
              "one " + context + "\n" + context + " three\n");
  }
  for (std::size_t total : {256u, 300u}) {
    kt::TempDir base;
    const std::string file = "list.txt";
    const std::string name = std::string(total - file.size() - 1, 'd') + "/" + file;
    kt::RunResult r = kt::RunKelmith(base.path(), {name, "m", context});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kBanner + "File list.txt not found!\a\r\n") << total;
    EXPECT_TRUE(kt::TakeSnapshot(base.path()).empty());
  }
}

// --help and --version alone answer at once, before any file or the terminal
// is touched; with anything more the call is read as the usual grammar.
TEST(KelmithEndToEnd, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  };
  const Case cases[] = {
      {{"--help"},
       "Usage: kelmith FILE [m] \"context\"\n"
       "Copies every line of FILE that holds the context (exact, case-sensitive)\n"
       "to FILE with the extension .MST; with m the lines also leave FILE.\n\n"
       "  --help     show this help and exit\n"
       "  --version  show the version and exit\n"},
      {{"--version"}, "kelmith " ZK_VERSION "\n"},
      {{"--help", "abc"}, kBanner + "File --help not found!\a\r\n"},
      {{"--helpx"}, kBanner + kt::kUsage},
  };
  for (const Case& c : cases) {
    kt::TempDir dir;
    kt::RunResult r = kt::RunKelmith(dir.path(), c.args);
    EXPECT_EQ(r.code, 0) << c.args[0];
    EXPECT_EQ(r.out, c.printed);
    EXPECT_TRUE(kt::TakeSnapshot(dir.path()).empty());
  }
}

TEST(KelmithEndToEnd, WorkFilesLieBesideASourceGivenWithAFullPath) {
  kt::TempDir dir;
  kt::WriteFile(dir / "deep/list.txt", kList);
  kt::TempDir elsewhere;
  kt::RunResult r = kt::RunKelmith(elsewhere.path(), {dir / "deep/list.txt", "m", "two"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(kt::ReadFile(dir / "deep/list.txt"), kMoved);
  EXPECT_EQ(kt::ReadFile(dir / "deep/list.MST"), "two\r\n");
  EXPECT_TRUE(kt::TakeSnapshot(elsewhere.path()).empty());
  EXPECT_NE(r.out.find(" is modified\r\n"), std::string::npos);
}

TEST(KelmithEndToEnd, CtrlCAtTheQuestionEndsWithExitCode255) {
  for (bool deleteMode : {false, true}) {
    kt::TempDir dir;
    kt::Populate(dir.path(), {{"list.txt", kList}, {"list.MST", "old\n"}});
    std::vector<std::string> args = {"list.txt", "abc"};
    if (deleteMode) args.insert(args.begin() + 1, "m");
    kt::Kelmith k(dir.path(), args);
    ASSERT_TRUE(k.ReadUntil("Overwrite? ", 10000)) << k.output();
    kill(k.pid(), SIGINT);
    EXPECT_EQ(k.WaitEnd(), 255);
    // Nothing more is written, the source and the existing file are
    // untouched, and no work file is left to stand in the next run's way.
    EXPECT_EQ(k.output().substr(k.output().size() - kAsk.size()), kAsk);
    const kt::Snapshot snap = kt::TakeSnapshot(dir.path());
    EXPECT_EQ(snap, (kt::Snapshot{{"list.txt", kList}, {"list.MST", "old\n"}}));
  }
}

// A Ctrl-C typed at the question arrives as the character 03h: a break too.
TEST(KelmithEndToEnd, CtrlCTypedAtTheQuestionEndsWithExitCode255) {
  kt::TempDir dir;
  kt::Populate(dir.path(), {{"list.txt", kList}, {"list.MST", "old\n"}});
  kt::RunResult r = kt::RunKelmith(dir.path(), {"list.txt", "abc"}, "x\x03y");
  EXPECT_EQ(r.code, 255);
  EXPECT_EQ(r.out, kBanner + kWorking + CountLine(2) + kAsk);
  EXPECT_EQ(kt::ReadFile(dir / "list.MST"), "old\n");
}

// On a full disk the run stops with the message, and every line is still
// somewhere: the source is left whole.
TEST(KelmithEndToEnd, FullDiskLosesNoLine) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  kt::TempDir mountPoint;
  if (mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string source;
  for (int i = 0; source.size() < 40000; ++i) {
    source += (i % 2 ? "kept line " : "moved line ") + std::to_string(i) + "\r\n";
  }
  for (bool deleteMode : {false, true}) {
    for (const char* context : {"moved", "line"}) {
      kt::WriteFile(mountPoint / "list.txt", source);
      // Leave only a little room: the work files cannot both fit.
      kt::WriteFile(mountPoint / "filler", std::string(12000, 'f'));
      std::vector<std::string> args = {"list.txt", context};
      if (deleteMode) args.insert(args.begin() + 1, "m");
      kt::RunResult r = kt::RunKelmith(mountPoint.path(), args);
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.out, kBanner + kWorking + "Disk  full!\a\r\n") << context << deleteMode;
      EXPECT_EQ(kt::ReadFile(mountPoint / "list.txt"), source) << context << deleteMode;
      for (const auto& e : kt::fs::directory_iterator(mountPoint.path())) {
        kt::fs::remove(e.path());
      }
    }
  }
  umount(mountPoint.path().c_str());
}

// grep -F selects the same lines, of any length.
std::string Grep(const std::string& dir, const std::string& option, const std::string& context,
                 const std::string& file) {
  std::string out = dir + "/grep.out";
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    execlp("grep", "grep", option.c_str(), "--", context.c_str(), file.c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "grep failed";
  std::string result = kt::ReadFile(out);
  kt::fs::remove(out);
  return result;
}

TEST(KelmithEndToEnd, SelectsWhatGrepSelects) {
  std::mt19937 rng(7);
  const std::string alphabet = "abc d-\"$x";
  for (int round = 0; round < 40; ++round) {
    // One kind of line end per file: an LF line followed by an empty CR LF
    // line would read as LF CR and an empty LF line.
    bool crlf = round % 2 == 1;
    std::string source;
    int lines = std::uniform_int_distribution<int>(0, 400)(rng);
    for (int i = 0; i < lines; ++i) {
      int len = std::uniform_int_distribution<int>(0, 9)(rng) == 0
                    ? std::uniform_int_distribution<int>(250, 800)(rng)
                    : std::uniform_int_distribution<int>(0, 60)(rng);
      for (int j = 0; j < len; ++j) {
        source.push_back(alphabet[std::uniform_int_distribution<std::size_t>(0, 8)(rng)]);
      }
      source += crlf ? "\r\n" : "\n";
    }
    std::string context;
    int clen = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int j = 0; j < clen; ++j) {
      context.push_back(alphabet[std::uniform_int_distribution<std::size_t>(0, 8)(rng)]);
    }
    kt::TempDir dir;
    kt::WriteFile(dir / "data.txt", source);
    std::string selected = Grep(dir.path(), "-F", context, dir / "data.txt");
    std::string others = Grep(dir.path(), "-vF", context, dir / "data.txt");

    kt::RunResult plain = kt::RunKelmith(dir.path(), {"data.txt", context});
    ASSERT_EQ(plain.code, 0);
    EXPECT_EQ(kt::ReadFile(dir / "data.txt"), source);
    EXPECT_EQ(kt::ReadFile(dir / "data.MST"), selected) << "round " << round << " " << context;
    EXPECT_EQ(kt::fs::exists(dir / "data.MST"), !selected.empty());
    kt::fs::remove(dir / "data.MST");

    kt::RunResult del = kt::RunKelmith(dir.path(), {"data.txt", "m", context});
    ASSERT_EQ(del.code, 0);
    EXPECT_EQ(kt::ReadFile(dir / "data.txt"), others) << "round " << round << " " << context;
    EXPECT_EQ(kt::ReadFile(dir / "data.MST"), selected) << "round " << round << " " << context;
  }
}

}  // namespace
