// The line editor as a user sees it: the demo program runs in a tmux pane of
// 80x25, keys go in with send-keys, the pane is read with capture-pane. Also
// that the terminal's settings come back after each way out of the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/tmux_session.h"

namespace {

using support::Quote;

std::string Output(const std::string& cmd) {
  return support::Capture(cmd);
}

bool HaveTmux() {
  return support::TmuxAvailable();
}

// One tmux server of our own: every call names its socket; only it is killed.
class Tmux : public support::TmuxSession {
 public:
  Tmux() : TmuxSession("zk-term") {
    dir_ = std::string(ZK_BUILD_DIR) + "/tests/conlib/" + socket();
    std::system(("mkdir -p " + Quote(dir_)).c_str());
  }
  ~Tmux() {
    Run("kill-server");
    std::system(("rm -rf " + Quote(dir_)).c_str());
  }

  // Starts the demo in a shell script that reports its exit code and the
  // terminal's echo and canonical settings once it is gone. With job control
  // the demo can be stopped, and the script brings it back with fg.
  bool StartDemo(bool jobControl = false, const std::string& args = "") {
    const std::string script = dir_ + "/run.sh";
    std::ofstream out(script);
    if (jobControl) out << "set -m\n";
    out << "\"" << ZK_BUILD_DIR << "/tests/conlib/edit_demo\" " << args << "\n";
    if (jobControl)
      out << "while [ ! -e " << Quote(dir_ + "/go") << " ]; do sleep 0.02; done; fg >/dev/null\n";
    out << "echo \"exit=$?\"\n"
        << "stty -a | tr ' ;' '\\n\\n' | grep -x -E -e '-?echo' -e '-?icanon'\n"
        << "echo done\n"
        << "exec sleep 60\n";
    out.close();
    return Run("-f /dev/null new-session -d -x 80 -y 25 " +
               Quote(std::string(jobControl ? "bash " : "sh ") + Quote(script)));
  }
  void Keys(const std::string& args) { Run("send-keys -t 0 " + args); }
  std::string Screen() { return TmuxSession::Screen("0"); }
  // Polls the pane until it holds text (or a deadline passes).
  bool WaitFor(const std::string& text, int seconds = 10) {
    return TmuxSession::WaitFor("0", text, seconds, 20);
  }
  // Lets the job control script bring the stopped demo back.
  void Go() { std::ofstream(dir_ + "/go") << "go\n"; }
  std::string PaneTty() { return TmuxSession::PaneTty("0"); }
  std::string Pid() {
    const std::string s = Screen();
    std::size_t at = s.find("pid=");
    if (at == std::string::npos) return {};
    std::size_t end = s.find_first_not_of("0123456789", at + 4);
    return s.substr(at + 4, end - at - 4);
  }

 private:
  std::string dir_;
};

// "echo" or "-echo" as the terminal's settings say now.
std::string EchoSetting(const std::string& tty) {
  const std::string all = Output("stty -a < " + Quote(tty) + " 2>/dev/null");
  std::string word;
  for (char c : all + " ") {
    if (c == ' ' || c == ';' || c == '\n') {
      if (word == "echo" || word == "-echo") return word;
      word.clear();
    } else {
      word += c;
    }
  }
  return "?";
}

char ProcessState(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  std::getline(stat, line);
  std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

bool WaitUntil(const std::function<bool()>& done, int seconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

class TmuxTest : public ::testing::Test {
 protected:
  virtual bool JobControl() const { return false; }
  virtual std::string Args() const { return ""; }
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux not installed: apt-get install tmux";
    ASSERT_TRUE(tmux_.StartDemo(JobControl(), Args()));
    ASSERT_TRUE(tmux_.WaitFor("Edit: abc")) << tmux_.Screen();
  }
  // The program is gone and the terminal is as the shell had it.
  void ExpectRestored(const std::string& exitLine) {
    ASSERT_TRUE(tmux_.WaitFor("done")) << tmux_.Screen();
    const std::string s = tmux_.Screen();
    EXPECT_NE(s.find(exitLine + "\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\necho\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\nicanon\n"), std::string::npos) << s;
    EXPECT_EQ(s.find("-echo"), std::string::npos) << s;
  }
  Tmux tmux_;
};

TEST_F(TmuxTest, EditingKeysAndEnter) {
  tmux_.Keys("End");
  tmux_.Keys("-l XY");
  ASSERT_TRUE(tmux_.WaitFor("Edit: abcXY")) << tmux_.Screen();
  tmux_.Keys("Left Left BSpace");  // deletes the c
  ASSERT_TRUE(tmux_.WaitFor("Edit: abXY\n")) << tmux_.Screen();
  tmux_.Keys("IC");  // overwrite mode
  tmux_.Keys("-l Z");
  ASSERT_TRUE(tmux_.WaitFor("Edit: abZY")) << tmux_.Screen();
  tmux_.Keys("IC Home DC");  // insert mode again; Del at the first character
  ASSERT_TRUE(tmux_.WaitFor("Edit: bZY\n")) << tmux_.Screen();
  tmux_.Keys("Right Right");
  tmux_.Keys("-l q");
  ASSERT_TRUE(tmux_.WaitFor("Edit: bZqY")) << tmux_.Screen();
  tmux_.Keys("C-n");
  tmux_.Keys("-l hi");
  ASSERT_TRUE(tmux_.WaitFor("Edit: hi\n")) << tmux_.Screen();  // nothing of the old text is left
  tmux_.Keys("Enter");
  ASSERT_TRUE(tmux_.WaitFor("Result: [hi] scan=1C")) << tmux_.Screen();
  ExpectRestored("exit=0");
  // What the program printed stays on the screen (no alternate screen).
  EXPECT_NE(tmux_.Screen().find("Edit: hi\n"), std::string::npos);
}

TEST_F(TmuxTest, EscEndsTheEdit) {
  tmux_.Keys("-l x");
  ASSERT_TRUE(tmux_.WaitFor("Edit: xabc")) << tmux_.Screen();
  tmux_.Keys("Escape");
  ASSERT_TRUE(tmux_.WaitFor("Result: [xabc] scan=01")) << tmux_.Screen();
  ExpectRestored("exit=0");
}

TEST_F(TmuxTest, CtrlCEndsWithExitCode255) {
  tmux_.Keys("C-c");
  ExpectRestored("exit=255");
  EXPECT_EQ(tmux_.Screen().find("Result:"), std::string::npos);
}

struct SignalCase {
  const char* name;
  bool termAsBreak;
  std::string exitLine;  // as the shell reports it
};

class TmuxSignalTest : public TmuxTest, public ::testing::WithParamInterface<SignalCase> {
 protected:
  std::string Args() const override { return GetParam().termAsBreak ? "--term-as-break" : ""; }
};

// Every signal that ends the program leaves the terminal restored; SIGINT
// (and, when the program asks, SIGTERM and SIGHUP) is Ctrl-Break: exit 255.
TEST_P(TmuxSignalTest, EndsWithTheTerminalRestored) {
  const std::string pid = tmux_.Pid();
  ASSERT_FALSE(pid.empty()) << tmux_.Screen();
  ASSERT_EQ(std::system(("kill -" + std::string(GetParam().name) + " " + pid).c_str()), 0);
  ExpectRestored(GetParam().exitLine);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TmuxSignalTest,
    ::testing::Values(SignalCase{"TERM", false, "exit=143"}, SignalCase{"HUP", false, "exit=129"},
                      SignalCase{"QUIT", false, "exit=131"}, SignalCase{"INT", false, "exit=255"},
                      SignalCase{"TERM", true, "exit=255"}, SignalCase{"HUP", true, "exit=255"}),
    [](const auto& info) {
      return std::string(info.param.name) + (info.param.termAsBreak ? "AsBreak" : "");
    });

// Without job control (the demo's process group is orphaned) the kernel
// drops SIGTSTP: the program must go on with the keyboard in raw mode.
TEST_F(TmuxTest, StopThatCannotStopKeepsTheKeyboard) {
  const std::string pid = tmux_.Pid();
  const std::string tty = tmux_.PaneTty();
  ASSERT_FALSE(pid.empty()) << tmux_.Screen();
  EXPECT_EQ(EchoSetting(tty), "-echo");
  ASSERT_EQ(std::system(("kill -TSTP " + pid).c_str()), 0);
  tmux_.Keys("-l z");
  ASSERT_TRUE(tmux_.WaitFor("Edit: zabc")) << tmux_.Screen();
  EXPECT_EQ(EchoSetting(tty), "-echo");
  tmux_.Keys("Enter");
  ASSERT_TRUE(tmux_.WaitFor("Result: [zabc] scan=1C")) << tmux_.Screen();
  ExpectRestored("exit=0");
}

class TmuxJobControlTest : public TmuxTest {
 protected:
  bool JobControl() const override { return true; }
};

TEST_F(TmuxJobControlTest, StopRestoresAndContinueTakesTheKeyboardBack) {
  const std::string pid = tmux_.Pid();
  const std::string tty = tmux_.PaneTty();
  ASSERT_FALSE(pid.empty()) << tmux_.Screen();
  EXPECT_EQ(EchoSetting(tty), "-echo");  // raw while it edits
  ASSERT_EQ(std::system(("kill -TSTP " + pid).c_str()), 0);
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == 'T'; }));
  EXPECT_EQ(EchoSetting(tty), "echo");  // stopped: the terminal as it was
  tmux_.Go();                           // the script's fg continues it
  ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) != 'T'; }));
  ASSERT_TRUE(WaitUntil([&] { return EchoSetting(tty) == "-echo"; }));
  // The repaint brings the field back over what the shell printed.
  ASSERT_TRUE(tmux_.WaitFor("Edit: abc\n")) << tmux_.Screen();
  tmux_.Keys("-l z");
  ASSERT_TRUE(tmux_.WaitFor("Edit: zabc")) << tmux_.Screen();
  tmux_.Keys("Enter");
  ASSERT_TRUE(tmux_.WaitFor("Result: [zabc] scan=1C")) << tmux_.Screen();
  ExpectRestored("exit=0");
}

}  // namespace
