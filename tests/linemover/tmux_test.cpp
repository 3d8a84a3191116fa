// kelmith at a real terminal: an interactive bash in a tmux pane, commands
// typed as a user types them. The terminal keeps the shell's modes during the
// pass (Ctrl-C is SIGINT and ends the run with 255, a background job runs, a
// SIGKILL leaves nothing to repair), raw input only while the question waits,
// and lines that fit a narrow pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/linemover/kelmith_harness.h"
#include "tests/support/russian_locale.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

using support::Capture;
using support::Quote;

std::string Trimmed(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  return s;
}

// One tmux server of our own (its own socket), killed at the end. The pane
// runs an interactive bash in dir with kelmith's folder first on PATH.
class Tmux : public support::TmuxSession {
 public:
  // env: further assignments for the shell (a locale for its line editing
  // and the programs it starts).
  Tmux(const std::string& dir, int cols, const std::string& env = "") : TmuxSession("zk-kelmith") {
    const std::string bin = fs::path(kt::kKelmith).parent_path().string();
    const std::string shell = "env PATH=" + Quote(bin) + ":\"$PATH\" PS1='$ ' " + env + " " +
                              "bash --norc --noprofile -i";
    Run("-u -f /dev/null new-session -d -s zk -x " + std::to_string(cols) + " -y 25 -c " +
        Quote(dir) + " " + Quote(shell));
  }

  static bool Available() { return support::TmuxAvailable(); }

  // Types a command line and Enter.
  void Command(const std::string& line) {
    Run("send-keys -t zk -l " + Quote(line));
    Run("send-keys -t zk Enter");
  }
  void Key(const std::string& name) { Run("send-keys -t zk " + name); }
  std::string Screen() { return TmuxSession::Screen("zk"); }
  bool WaitFor(const std::string& text, int seconds = 30) {
    return TmuxSession::WaitFor("zk", text, seconds, 20);
  }
  // The number after "name=" in the pane's output (the typed command shows
  // "name=$..." instead), or -1 until it is there.
  long Value(const std::string& name, int seconds = 30) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string s = Screen();
      for (std::size_t at = s.find(name + "="); at != std::string::npos;
           at = s.find(name + "=", at + 1)) {
        const std::size_t digits = at + name.size() + 1;
        if (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits])))
          return std::atol(s.c_str() + digits);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  // The pane terminal's settings as stty -g prints them, read from outside.
  std::string PaneModes() {
    const std::string tty = Trimmed(PaneTty("zk"));
    return Trimmed(Capture("stty -g < " + Quote(tty) + " 2>/dev/null"));
  }
};

class KelmithTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kt::kKelmith)) GTEST_SKIP() << "no kelmith binary";
  }
  std::string ModesFile(const std::string& name) { return Trimmed(kt::ReadFile(dir_ / name)); }
  kt::TempDir dir_;
};

// Ends a typed command line: "ended" shows once everything before it ran
// (the typed text itself shows "en""ded").
const std::string kEnded = "; echo \"en\"\"ded\"";

constexpr std::uint64_t kBigSize = std::uint64_t{4} << 30;
const std::string kNeedleLine = "needle\n";

// A sparse source of 4 GiB: zeros, then one line with the context.
bool MakeBigSource(const std::string& path) {
  std::error_code ec;
  {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
  }
  fs::resize_file(path, kBigSize, ec);
  if (ec) return false;
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << kNeedleLine;
  return static_cast<bool>(out);
}

bool SourceWhole(const std::string& path) {
  std::error_code ec;
  if (fs::file_size(path, ec) != kBigSize + kNeedleLine.size() || ec) return false;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(kBigSize));
  std::string tail(kNeedleLine.size(), '\0');
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  return tail == kNeedleLine;
}

TEST_F(KelmithTmux, CtrlCMidPassEndsWith255AndLeavesTheSource) {
  ASSERT_TRUE(MakeBigSource(dir_ / "big.txt")) << "no room for a sparse file";
  Tmux tmux(dir_.path(), 80);
  tmux.Command("stty -g > before; kelmith big.txt m needle; echo \"exit=$?\"; stty -g > after" +
               kEnded);
  ASSERT_TRUE(tmux.WaitFor("Working...")) << tmux.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The pass runs with the shell's modes: input is cooked and keys signal.
  EXPECT_EQ(tmux.PaneModes(), ModesFile("before"));
  tmux.Key("C-c");
  EXPECT_EQ(tmux.Value("exit"), 255) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("is modified"), std::string::npos) << tmux.Screen();
  EXPECT_TRUE(SourceWhole(dir_ / "big.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "big.MST"));
  ASSERT_TRUE(tmux.WaitFor("\nended")) << tmux.Screen();
  EXPECT_EQ(ModesFile("after"), ModesFile("before"));
}

// A SIGKILL during the pass leaves the terminal as the shell had it. A plain
// sh runs kelmith here, as an interactive bash would repair the modes itself.
TEST_F(KelmithTmux, SigkillMidPassLeavesTheModes) {
  ASSERT_TRUE(MakeBigSource(dir_ / "big.txt")) << "no room for a sparse file";
  kt::WriteFile(dir_ / "run.sh",
                "stty -g > before\n"
                "sh -c 'echo \"pid=$$\"; exec kelmith big.txt needle'\n"
                "code=$?\n"
                "stty -g > after\n"
                "echo \"exit=$code\"\n");
  Tmux tmux(dir_.path(), 80);
  tmux.Command("sh run.sh");
  const long pid = tmux.Value("pid");
  ASSERT_GT(pid, 0) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("Working...")) << tmux.Screen();
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  EXPECT_EQ(tmux.Value("exit"), 128 + SIGKILL) << tmux.Screen();
  EXPECT_EQ(ModesFile("after"), ModesFile("before"));
}

TEST_F(KelmithTmux, RunsAsABackgroundJob) {
  kt::WriteFile(dir_ / "b.txt", "abc one\ntwo\n");
  Tmux tmux(dir_.path(), 80);
  tmux.Command("stty -g > before; kelmith b.txt abc > out & wait $!; echo \"exit=$?\"");
  EXPECT_EQ(tmux.Value("exit", 15), 0) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("Stopped"), std::string::npos) << tmux.Screen();
  EXPECT_EQ(
      kt::ReadFile(dir_ / "out"),
      kt::kPlainBanner + "1 string(s) is searched\nStrings with context is writed to b.MST\n");
  EXPECT_EQ(kt::ReadFile(dir_ / "b.MST"), "abc one\n");
  tmux.Command("stty -g > after" + kEnded);
  ASSERT_TRUE(tmux.WaitFor("\nended")) << tmux.Screen();
  EXPECT_EQ(ModesFile("after"), ModesFile("before"));
}

// A background job that has to ask stops as a job that wants the terminal
// does; brought back with fg it asks, takes the key and ends. Its output goes
// to a file, so the question shows on the terminal.
TEST_F(KelmithTmux, ABackgroundJobAsksOnceInTheForeground) {
  kt::WriteFile(dir_ / "b.txt", "abc one\ntwo\n");
  kt::WriteFile(dir_ / "b.MST", "old\n");
  Tmux tmux(dir_.path(), 80);
  tmux.Command("stty -g > before; kelmith b.txt abc > out &");
  ASSERT_TRUE(tmux.WaitFor("b.MST is exist. Overwrite?")) << tmux.Screen();
  tmux.Command("sleep 0.2; jobs");
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
  EXPECT_EQ(kt::ReadFile(dir_ / "b.MST"), "old\n");
  tmux.Command("fg; echo \"exit=$?\"; stty -g > after" + kEnded);
  ASSERT_TRUE(tmux.WaitFor("kelmith b.txt abc > out\n")) << tmux.Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tmux.Key("y");
  EXPECT_EQ(tmux.Value("exit"), 0) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("\nended")) << tmux.Screen();
  EXPECT_EQ(kt::ReadFile(dir_ / "b.MST"), "abc one\n");
  EXPECT_EQ(ModesFile("after"), ModesFile("before"));
}

// In a pane of 50 columns the question sets raw input while it waits and puts
// the modes back after the key; every line that overwrites another stays on
// its row, so the screen holds no stray "Working..." and no blank row.
TEST_F(KelmithTmux, TheQuestionInANarrowPane) {
  kt::WriteFile(dir_ / "b.txt", "abc one\ntwo\n");
  kt::WriteFile(dir_ / "b.MST", "old\n");
  Tmux tmux(dir_.path(), 50);
  tmux.Command("stty -g > before; kelmith b.txt abc; echo \"exit=$?\"; stty -g > after" + kEnded);
  ASSERT_TRUE(tmux.WaitFor("b.MST is exist. Overwrite?")) << tmux.Screen();
  // Modes are set once the program waits; poll for that moment.
  std::string during;
  for (int i = 0; i < 100 && (during = tmux.PaneModes()) == ModesFile("before"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(during, ModesFile("before")) << "no raw input while the question waits";
  tmux.Key("y");
  EXPECT_EQ(tmux.Value("exit"), 0) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("\nended")) << tmux.Screen();
  EXPECT_EQ(ModesFile("after"), ModesFile("before"));
  EXPECT_EQ(kt::ReadFile(dir_ / "b.MST"), "abc one\n");

  const std::string screen = tmux.Screen();
  const std::size_t from = screen.find("Moving of strings with context\n");
  const std::size_t to = screen.find("\nexit=");
  ASSERT_NE(from, std::string::npos) << screen;
  ASSERT_NE(to, std::string::npos) << screen;
  std::string between = screen.substr(from, to - from);
  std::string rows;
  std::size_t start = 0;
  for (std::size_t nl; (nl = between.find('\n', start)) != std::string::npos; start = nl + 1)
    rows += Trimmed(between.substr(start, nl - start)) + "|";
  rows += Trimmed(between.substr(start));
  EXPECT_EQ(rows,
            "Moving of strings with context|1 string(s) is searched|"
            "Strings with context is writed to B.MST")
      << screen;
}

// The question goes where its user is: to the terminal when the output is
// redirected or piped (the plain report stays in the output), to the output
// when answers are piped in (the plain report then holds it with its answer),
// and with no terminal at all it stands in the output and is answered no.
TEST_F(KelmithTmux, TheQuestionWhereItsUserIs) {
  const std::string kAsk = "b.MST is exist. Overwrite? ";
  const std::string kReport = kt::kPlainBanner + "1 string(s) is searched\n";
  const std::string kWrote = "Strings with context is writed to b.MST\n";
  struct Case {
    std::string command;  // its output goes to the file out
    std::string key;      // typed at the terminal; "" when nothing is asked there
    int code;
    std::string out;
    std::string moved;  // b.MST afterwards
  };
  const Case cases[] = {
      {"kelmith b.txt abc > out", "y", 0, kReport + kWrote, "abc one\n"},
      {"set -o pipefail; kelmith b.txt abc | cat > out", "n", 1, kReport, "old\n"},
      {"kelmith b.txt abc < /dev/null > out", "y", 0, kReport + kWrote, "abc one\n"},
      {"printf y | kelmith b.txt abc > out", "", 0, kReport + kAsk + "Y\n" + kWrote, "abc one\n"},
      {"setsid -w kelmith b.txt abc < /dev/null > out", "", 1, kReport + kAsk + "N\n", "old\n"},
  };
  for (const Case& c : cases) {
    kt::WriteFile(dir_ / "b.txt", "abc one\ntwo\n");
    kt::WriteFile(dir_ / "b.MST", "old\n");
    Tmux tmux(dir_.path(), 80);
    tmux.Command("clear; " + c.command + "; echo \"exit=$?\"");
    if (!c.key.empty()) {
      ASSERT_TRUE(tmux.WaitFor(Trimmed(kAsk))) << c.command << "\n" << tmux.Screen();
      tmux.Key(c.key);
    }
    EXPECT_EQ(tmux.Value("exit"), c.code) << c.command << "\n" << tmux.Screen();
    const std::string screen = tmux.Screen();
    // Asked at the terminal, the question's line is ended after the key.
    const bool asked =
        screen.find(Trimmed(kAsk) + "\nexit=" + std::to_string(c.code)) != std::string::npos;
    EXPECT_EQ(asked, !c.key.empty()) << c.command << "\n" << screen;
    EXPECT_EQ(kt::ReadFile(dir_ / "out"), c.out) << c.command;
    EXPECT_EQ(kt::ReadFile(dir_ / "b.MST"), c.moved) << c.command;
    EXPECT_EQ(kt::ReadFile(dir_ / "b.txt"), "abc one\ntwo\n") << c.command;
  }
}

// A Cyrillic name and context typed in a Russian UTF-8 locale: the question
// and the report show the names whole, the files keep their UTF-8 names.
TEST_F(KelmithTmux, CyrillicNameAndContext) {
  const std::string russian = support::RussianUtf8Env();
  if (russian.empty()) GTEST_SKIP() << "no ru_RU.UTF-8 locale and none can be built";
  kt::WriteFile(dir_ / "Работа.log", "кот\nпёс\nкотик\n");
  kt::WriteFile(dir_ / "Работа.MST", "old\n");
  Tmux tmux(dir_.path(), 80, russian);
  tmux.Command("kelmith Работа.log m \"кот\"; echo \"exit=$?\"" + kEnded);
  ASSERT_TRUE(tmux.WaitFor("Работа.MST is exist. Overwrite?")) << tmux.Screen();
  tmux.Key("y");
  EXPECT_EQ(tmux.Value("exit"), 0) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("\nended")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("РАБОТА.LOG is modified\n2 string(s) is searched"), std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Strings with context is writed to РАБОТА.MST\n"), std::string::npos)
      << screen;
  EXPECT_EQ(kt::ReadFile(dir_ / "Работа.log"), "пёс\n");
  EXPECT_EQ(kt::ReadFile(dir_ / "Работа.MST"), "кот\nкотик\n");
}

}  // namespace

namespace {

// The question names the file whole, a '$' in it included, and in the
// terminal's own set also when the output is redirected (it is then asked on
// the controlling terminal).
TEST_F(KelmithTmux, TheQuestionShowsTheWholeName) {
  const std::string russian = support::RussianUtf8Env();
  if (russian.empty()) GTEST_SKIP() << "no ru_RU.UTF-8 locale and none can be built";
  struct Case {
    std::string name, mst, command;
  };
  const Case cases[] = {
      {"a$b.txt", "a$b.MST", "kelmith 'a$b.txt' abc"},
      {"a$b.txt", "a$b.MST", "kelmith 'a$b.txt' abc > out"},
      {"фильм.txt", "фильм.MST", "kelmith фильм.txt abc > out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    kt::WriteFile(dir_ / c.name, "abc one\n");
    kt::WriteFile(dir_ / c.mst, "old\n");
    Tmux tmux(dir_.path(), 80, russian);
    tmux.Command("clear; " + c.command + "; echo \"exit=$?\"");
    ASSERT_TRUE(tmux.WaitFor(c.mst + " is exist. Overwrite?")) << tmux.Screen();
    tmux.Key("y");
    EXPECT_EQ(tmux.Value("exit"), 0) << tmux.Screen();
    EXPECT_EQ(kt::ReadFile(dir_ / c.mst), "abc one\n");
  }
}

}  // namespace

namespace {

// Ctrl-Z at the question stops kelmith as it stops any program; after fg the
// question is asked again and its answer taken.
TEST_F(KelmithTmux, CtrlZAtTheQuestionStopsAndFgAsksAgain) {
  kt::WriteFile(dir_ / "b.txt", "abc one\n");
  kt::WriteFile(dir_ / "b.MST", "old\n");
  Tmux tmux(dir_.path(), 80);
  tmux.Command("clear; kelmith b.txt abc");
  ASSERT_TRUE(tmux.WaitFor("b.MST is exist. Overwrite?")) << tmux.Screen();
  tmux.Key("C-z");
  ASSERT_TRUE(tmux.WaitFor("Stopped")) << tmux.Screen();
  tmux.Command("fg; echo \"exit=$?\"");
  ASSERT_TRUE(tmux.WaitFor("kelmith b.txt abc\nb.MST is exist. Overwrite?")) << tmux.Screen();
  tmux.Key("y");
  EXPECT_EQ(tmux.Value("exit"), 0) << tmux.Screen();
  EXPECT_EQ(kt::ReadFile(dir_ / "b.MST"), "abc one\n");
}

}  // namespace
