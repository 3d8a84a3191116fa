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

  // Starts zorvane in dir in an 80x25 window; the shell around it prints the
  // exit code when it ends and then keeps the window open.
  void Start(const std::string& dir) {
    std::string script =
        "cd " + Quote(dir) + " && " + Quote(kZorvane) + "; echo ZK-EXIT=$?; sleep 600";
    Run("-f /dev/null new-session -d -s zk -x 80 -y 25 " + Quote(script));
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
    std::string shell = Output("list-panes -t zk -F '#{pane_pid}'");
    std::ifstream children("/proc/" + std::to_string(std::atoi(shell.c_str())) + "/task/" +
                           std::to_string(std::atoi(shell.c_str())) + "/children");
    pid_t pid = 0;
    children >> pid;
    return pid;
  }

  // The dialogue as a user types it, each answer once its prompt is shown.
  void Answer(const std::string& search, const std::string& replacement, const std::string& source,
              const std::string& target) {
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
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    struct stat st;
    if (::stat(kZorvane.c_str(), &st) != 0) GTEST_SKIP() << "no zorvane binary at " << kZorvane;
  }
};

const char kTotalsZero[] =
    "      Files is readied : 0\n      Files is modified: 0\n      Count of replace : 0";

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

TEST_F(TmuxTest, EscDuringALongPass) {
  TempDir dir;
  {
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

}  // namespace
