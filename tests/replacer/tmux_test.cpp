// The real program in a real terminal: runs of zorvane in tmux, driven by
// keys as a user types them, checked on the captured screen and on the files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/replacer/zorvane_harness.h"
#include "tests/support/russian_locale.h"
#include "tests/support/tmux_session.h"

namespace {

using support::Quote;
using ztest::TempDir;

const std::string kZorvane = std::string(ZK_BUILD_DIR) + "/replacer/zorvane";

// One tmux server of our own (its own socket), killed at the end.
class Tmux : public support::TmuxSession {
 public:
  Tmux() : TmuxSession("zk-zorvane") {}

  static bool Available() { return support::TmuxAvailable(); }

  // Starts zorvane with args in dir in a window of columns x 25, with the
  // environment assignments env before it; the shell around it prints the
  // exit code when it ends and then keeps the window open. The pane is UTF-8
  // whatever the test's own locale.
  void Start(const std::string& dir, const std::vector<std::string>& args = {},
             const std::string& env = "", int columns = 80) {
    std::string command = Quote(kZorvane);
    for (const std::string& a : args) command += " " + Quote(a);
    std::string script =
        "cd " + Quote(dir) + " && env " + env + " " + command + "; echo ZK-EXIT=$?; sleep 600";
    Run("-u -f /dev/null new-session -d -s zk -x " + std::to_string(columns) + " -y 25 " +
        Quote(script));
  }
  // Starts command (a shell command line that runs zorvane) in dir, as Start.
  void StartCommand(const std::string& dir, const std::string& command) {
    std::string script = "cd " + Quote(dir) + " && " + command + "; echo ZK-EXIT=$?; sleep 600";
    Run("-u -f /dev/null new-session -d -s zk -x 80 -y 25 " + Quote(script));
  }
  // An interactive shell in dir, in an 80x25 window, for what a test types.
  void Shell(const std::string& dir) {
    Run("-u -f /dev/null new-session -d -s zk -x 80 -y 25 -c " + Quote(dir) + " " +
        Quote("env PS1='$ ' bash --norc --noprofile -i"));
  }
  void Type(const std::string& literal) { Run("send-keys -t zk -l " + Quote(literal)); }
  void Key(const std::string& name) { Run("send-keys -t zk " + name); }
  std::string Screen() { return TmuxSession::Screen("zk"); }

  // Polls the screen until it shows text; false after the deadline.
  bool WaitFor(const std::string& text, int seconds = 20) {
    return TmuxSession::WaitFor("zk", text, seconds, 30);
  }

  // The process id of the program (the child of the window's shell).
  pid_t ProgramPid() {
    // Valid only while the program runs, since afterwards the shell's child is the sleep. Linux
    // lists the children of the shell under /proc, and atoi stops at the line end in the output.
    std::string shell = Output("list-panes -t zk -F '#{pane_pid}'");
    std::ifstream children("/proc/" + std::to_string(std::atoi(shell.c_str())) + "/task/" +
                           std::to_string(std::atoi(shell.c_str())) + "/children");
    // Stays 0 if the list is empty or can't be opened, so callers must check it before sending a
    // signal.
    pid_t pid = 0;
    children >> pid;
    return pid;
  }

  // The dialogue as a user types it, each answer once its prompt is shown.
  void Answer(const std::string& search, const std::string& replacement, const std::string& source,
              const std::string& target) {
    // A failed assertion leaves only this helper, not the test that called it; the test goes on to
    // its own next wait.
    ASSERT_TRUE(WaitFor("Characters of search:")) << Screen();
    Type(search);
    Key("Enter");
    ASSERT_TRUE(WaitFor("Characters of replace:")) << Screen();
    if (!replacement.empty()) Type(replacement);
    Key("Enter");
    ASSERT_TRUE(WaitFor("Sourse file or mask:")) << Screen();
    Type(source);
    Key("Enter");
    ASSERT_TRUE(WaitFor("Target file or mask:")) << Screen();
    Type(target);
    Key("Enter");
    ASSERT_TRUE(WaitFor("Press Space for replace")) << Screen();
    Key("Space");
  }
};

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a machine without tmux or the built
    // program reports skipped tests, not failed ones.
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    struct stat st;
    if (::stat(kZorvane.c_str(), &st) != 0) GTEST_SKIP() << "no zorvane binary at " << kZorvane;
  }
};

const char kTotalsZero[] =
    "      Files is readied : 0\n      Files is modified: 0\n      Count of replace : 0";

// The mask *.TXT finds a.txt and the screen names it A.TXT, yet the file keeps its lower-case name
// and mode 0640. Three matches in the content give the count 3.
TEST_F(TmuxTest, TypicalRunKeepsNameCaseAndMode) {
  TempDir dir;
  dir.Put("a.txt", "xxabyyab\r\nab\n", 0640);
  Tmux tmux;
  tmux.Start(dir.path());
  tmux.Answer("ab", "xyz", "*.TXT", "*.TXT");
  ASSERT_TRUE(tmux.WaitFor("ZK-EXIT=")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("Zorvane version 1.00\nReplace of characters in files\n\n"
                        "      Press Esc for exit\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Count of replace in A.TXT: .......... 3\n\n"
                        "      Files is readied : 1\n      Files is modified: 1\n"
                        "      Count of replace : 3\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("ZK-EXIT=0"), std::string::npos) << screen;
  EXPECT_EQ(dir.List(), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(dir.Get("a.txt"), "xxxyzyyxyz\r\nxyz\n");
  EXPECT_EQ(dir.Mode("a.txt"), 0640u);
}

// The file holds 256 blocks of 1 MiB and each a becomes bb, so a whole pass would write 512 MiB.
// That gives Escape time to arrive; a pass that finished first would show other totals and fail
// the test.
TEST_F(TmuxTest, EscDuringALongPass) {
  TempDir dir;
  {
    // The inner block closes the stream at its end, so the file is fully written before the
    // program starts.
    std::ofstream out(dir.Path("BIG.TXT"), std::ios::binary);
    std::string block(1 << 20, 'a');
    for (int i = 0; i < 256; ++i) out << block;
  }
  Tmux tmux;
  tmux.Start(dir.path());
  tmux.Answer("a", "bb", "BIG.TXT", "BIG.OUT");
  ASSERT_TRUE(tmux.WaitFor("Count of replace in BIG.TXT:")) << tmux.Screen();
  tmux.Key("Escape");
  ASSERT_TRUE(tmux.WaitFor("ZK-EXIT=")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("   Work is terminated!\n\n" + std::string(kTotalsZero)), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("ZK-EXIT=0"), std::string::npos) << screen;
  EXPECT_FALSE(dir.Exists("BIG.OUT")) << "the partial target was left";
  EXPECT_EQ(dir.List(), std::vector<std::string>{"BIG.TXT"});
}

TEST_F(TmuxTest, CtrlCInTheDialogue) {
  TempDir dir;
  dir.Put("A.TXT", "ab");
  Tmux tmux;
  tmux.Start(dir.path());
  ASSERT_TRUE(tmux.WaitFor("Characters of search:")) << tmux.Screen();
  tmux.Type("ab");
  tmux.Key("C-c");
  ASSERT_TRUE(tmux.WaitFor("ZK-EXIT=")) << tmux.Screen();
  std::string screen = tmux.Screen();
  // The message starts at the left edge of the input row, so its three leading spaces cover the
  // typed ab.
  EXPECT_NE(screen.find("Characters of search:\n   Exit for Ctrl-Break\n\n" +
                        std::string(kTotalsZero) + "\nZK-EXIT=0"),
            std::string::npos)
      << screen;
  EXPECT_EQ(dir.Get("A.TXT"), "ab");
}

TEST_F(TmuxTest, TerminationDuringTheDialogueStopsLikeCtrlBreak) {
  TempDir dir;
  Tmux tmux;
  tmux.Start(dir.path());
  ASSERT_TRUE(tmux.WaitFor("Characters of search:")) << tmux.Screen();
  pid_t pid = tmux.ProgramPid();
  // Needed before kill: a process id of 0 would send SIGTERM to the test's own process group.
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_TRUE(tmux.WaitFor("ZK-EXIT=")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("   Exit for Ctrl-Break\n\n" + std::string(kTotalsZero) + "\nZK-EXIT=0"),
            std::string::npos)
      << screen;
}

TEST_F(TmuxTest, LongNameFoundThroughItsAlias) {
  TempDir dir;
  dir.Put("Long file name.text", "one ab two ab", 0600);
  Tmux tmux;
  tmux.Start(dir.path());
  tmux.Answer("ab", "xyz", "LON~402F.TEX", "LON~402F.TEX");
  ASSERT_TRUE(tmux.WaitFor("ZK-EXIT=")) << tmux.Screen();
  std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("Count of replace in LON~402F.TEX: .......... 2\n"), std::string::npos)
      << screen;
  EXPECT_EQ(dir.List(), std::vector<std::string>{"Long file name.text"});
  EXPECT_EQ(dir.Get("Long file name.text"), "one xyz two xyz");
  EXPECT_EQ(dir.Mode("Long file name.text"), 0600u);
}

// With arguments the screen shows what the dialogue shows after Space, and
// the exit code tells the outcome; Esc and Ctrl-C stop the run as there.
TEST_F(TmuxTest, ArgumentsAtATerminal) {
  TempDir dir;
  dir.Put("a.txt", "xxabyyab");
  Tmux tmux;
  tmux.Start(dir.path(), {"ab", "xyz", "*.TXT"});
  ASSERT_TRUE(tmux.WaitFor("ZK-EXIT=")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("\nCount of replace in A.TXT: .......... 2\n\n"
                        "      Files is readied : 1\n      Files is modified: 1\n"
                        "      Count of replace : 2\nZK-EXIT=0"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Zorvane version"), std::string::npos) << screen;
  EXPECT_EQ(dir.Get("a.txt"), "xxxyzyyxyz");
}

// Ctrl-Z stops the dialogue as it stops any full-screen program: the shell
// gets the terminal back, and after fg the screen is shown afresh, the field
// as it was, and the typing goes on.
TEST_F(TmuxTest, CtrlZStopsTheDialogueAndFgShowsItAgain) {
  TempDir dir;
  dir.Put("a.txt", "a cat");
  Tmux tmux;
  tmux.Shell(dir.path());
  tmux.Type(Quote(kZorvane));
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitFor("Characters of search:")) << tmux.Screen();
  tmux.Type("ca");
  ASSERT_TRUE(tmux.WaitFor("search:\nca")) << tmux.Screen();
  tmux.Key("C-z");
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
  tmux.Type("fg");
  tmux.Key("Enter");
  // Shown afresh: the shell's lines are gone, the field holds what it did.
  ASSERT_TRUE(tmux.WaitFor("Press Esc for exit\n\nCharacters of search:\nca")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Stopped"), std::string::npos) << tmux.Screen();
  tmux.Type("t");
  tmux.Key("Enter");
  tmux.Type("dog");
  tmux.Key("Enter");
  tmux.Type("a.txt");
  tmux.Key("Enter");
  tmux.Type("a.txt");
  tmux.Key("Enter");
  tmux.Key("Space");
  ASSERT_TRUE(tmux.WaitFor("Count of replace : 1\n$")) << tmux.Screen();
  // fg's status is the program's.
  tmux.Type("echo ZK-EXIT=$?");
  tmux.Key("Enter");
  ASSERT_TRUE(tmux.WaitFor("\nZK-EXIT=0")) << tmux.Screen();
  EXPECT_EQ(dir.Get("a.txt"), "a dog");
}

// In a KOI8-R or CP1251 locale the terminal speaks that set (luit stands
// between the pane's UTF-8 and the program): Cyrillic typed into each field
// is taken, the file whose bytes spell кот in that set is changed, and the
// screen shows the names and the fields in Cyrillic.
TEST_F(TmuxTest, TheTerminalSpeaksTheLocalesSet) {
  if (::access("/usr/bin/luit", X_OK) != 0) GTEST_SKIP() << "luit is not installed";
  struct Case {
    const char* set;
    std::string kot, pyos, otchet;  // кот, пёс and отчет in the set
  };
  const Case cases[] = {
      {"KOI8-R", "\xcb\xcf\xd4", "\xd0\xa3\xd3", "\xcf\xd4\xde\xc5\xd4"},
      {"CP1251", "\xea\xee\xf2", "\xef\xb8\xf1", "\xee\xf2\xf7\xe5\xf2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    const std::string env = support::RussianEnv(c.set);
    if (env.empty()) GTEST_SKIP() << "no ru_RU." << c.set << " locale can be had";
    TempDir dir;
    dir.Put(c.otchet + ".txt", "1 " + c.kot + "\n");
    dir.Put("u.txt", "1 кот\n");  // UTF-8: not this set's кот
    Tmux tmux;
    tmux.StartCommand(dir.path(), std::string("luit -encoding ") + c.set + " -- env " + env + " " +
                                      Quote(kZorvane));
    ASSERT_TRUE(tmux.WaitFor("Characters of search:")) << tmux.Screen();
    for (const char* answer : {"кот", "пёс", "о*.txt", "*.txt"}) {
      tmux.Type(answer);
      tmux.Key("Enter");
    }
    ASSERT_TRUE(tmux.WaitFor("Target file or mask:\n*.txt")) << tmux.Screen();
    tmux.Key("Space");
    ASSERT_TRUE(tmux.WaitFor("ZK-EXIT=0")) << tmux.Screen();
    const std::string screen = tmux.Screen();
    EXPECT_NE(screen.find("Characters of search:\nкот\nCharacters of replace:\nпёс"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Count of replace in ОТЧЕТ.TXT: .......... 1"), std::string::npos)
        << screen;
    EXPECT_EQ(dir.Get(c.otchet + ".txt"), "1 " + c.pyos + "\n");
    EXPECT_EQ(dir.Get("u.txt"), "1 кот\n");
  }
}

// A terminal narrower than the screen's 80 columns gets the report as plain
// lines, naming the file as given, instead of a refusal.
TEST_F(TmuxTest, ArgumentsAtANarrowTerminal) {
  TempDir dir;
  dir.Put("a.txt", "xxabyyab");
  Tmux tmux;
  tmux.Start(dir.path(), {"ab", "xyz", "a.txt"}, "", 60);
  ASSERT_TRUE(tmux.WaitFor("ZK-EXIT=")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("Count of replace in a.txt: .......... 2\n"
                        "      Files is readied : 1\n      Files is modified: 1\n"
                        "      Count of replace : 2\nZK-EXIT=0"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("Screen mode"), std::string::npos) << screen;
  EXPECT_EQ(dir.Get("a.txt"), "xxxyzyyxyz");
}

TEST_F(TmuxTest, EscAndCtrlCStopARunFromArguments) {
  const struct {
    const char* key;
    std::string message;
  } cases[] = {{"Escape", "   Work is terminated!"}, {"C-c", "   Exit for Ctrl-Break"}};
  for (const auto& c : cases) {
    TempDir dir;
    {
      std::ofstream out(dir.Path("BIG.TXT"), std::ios::binary);
      std::string block(1 << 20, 'a');
      for (int i = 0; i < 256; ++i) out << block;
    }
    Tmux tmux;
    tmux.Start(dir.path(), {"-t", "BIG.OUT", "a", "bb", "BIG.TXT"});
    ASSERT_TRUE(tmux.WaitFor("Count of replace in BIG.TXT:")) << tmux.Screen();
    tmux.Key(c.key);
    ASSERT_TRUE(tmux.WaitFor("ZK-EXIT=")) << tmux.Screen();
    const std::string screen = tmux.Screen();
    EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
    EXPECT_NE(screen.find(std::string(kTotalsZero) + "\nZK-EXIT=1"), std::string::npos) << screen;
    EXPECT_EQ(dir.List(), std::vector<std::string>{"BIG.TXT"}) << c.key;
  }
}

// In a Russian UTF-8 locale, typed Cyrillic is looked for and written in
// UTF-8; in the C locale the code page 866 file is the one changed.
TEST_F(TmuxTest, TypedCyrillicInTheHostSet) {
  const std::string russian = support::RussianUtf8Env();
  if (russian.empty()) GTEST_SKIP() << "no ru_RU.UTF-8 locale and none can be built";
  const std::string kotCp866 = "\xAA\xAE\xE2", pyosCp866 = "\xAF\xF1\xE1";
  struct Case {
    std::string env;
    std::string utf8After, cp866After;
    std::string shown;  // the progress line of the file changed
  } cases[] = {
      {russian, "1 пёс 2 пёс", "1 " + kotCp866, "Count of replace in UTF8.TXT: .......... 2"},
      {"LC_ALL=C", "1 кот 2 кот", "1 " + pyosCp866, "Count of replace in CP866.TXT: .......... 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    TempDir dir;
    dir.Put("utf8.txt", "1 кот 2 кот");
    dir.Put("cp866.txt", "1 " + kotCp866);
    Tmux tmux;
    tmux.Start(dir.path(), {}, c.env);
    tmux.Answer("кот", "пёс", "*.txt", "*.txt");
    ASSERT_TRUE(tmux.WaitFor("ZK-EXIT=")) << tmux.Screen();
    const std::string screen = tmux.Screen();
    // The editor showed the texts as typed.
    EXPECT_NE(screen.find("Characters of search:\nкот\nCharacters of replace:\nпёс\n"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    EXPECT_EQ(dir.Get("utf8.txt"), c.utf8After);
    EXPECT_EQ(dir.Get("cp866.txt"), c.cp866After);
  }
}

TEST_F(TmuxTest, CyrillicSourceMaskAndTargetName) {
  const std::string russian = support::RussianUtf8Env();
  if (russian.empty()) GTEST_SKIP() << "no ru_RU.UTF-8 locale and none can be built";
  TempDir dir;
  dir.Put("отчёт.txt", "кот и кот");
  dir.Put("дом.txt", "кот");
  Tmux tmux;
  tmux.Start(dir.path(), {}, russian);
  tmux.Answer("кот", "пёс", "о*.txt", "копия.txt");
  ASSERT_TRUE(tmux.WaitFor("ZK-EXIT=")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("Count of replace in ОТЧёТ.TXT: .......... 2"), std::string::npos)
      << screen;
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"КОПИЯ.TXT", "дом.txt", "отчёт.txt"}));
  EXPECT_EQ(dir.Get("КОПИЯ.TXT"), "пёс и пёс");
  EXPECT_EQ(dir.Get("отчёт.txt"), "кот и кот");
}

}  // namespace
