// The examples of kelmith's manual page, of the "## kelmith" section of the
// README and of --help run as shown. A man page or README example is a
// terminal transcript ("$ " before each command, its output after it): it is
// typed into an interactive bash in a tmux pane of an empty directory, and
// the pane must then show exactly the transcript. Each --help example is run
// through bash in a directory holding the files it names, and does what its
// line says.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/linemover/kelmith_harness.h"
#include "tests/support/shell.h"
#include "tests/support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

using support::Quote;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string RightTrimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// A code point as UTF-8.
std::string Utf8(std::uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// A line of a no-fill block of the page as groff shows it: the escapes the
// page uses (\e, \-, \(dq, \&, \[uXXXX]) replaced by their characters. Any
// other escape is a fault of the test or the page.
std::string Unescaped(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    const std::string rest = line.substr(i + 1);
    if (rest.rfind("e", 0) == 0) {
      out += '\\';
      i += 1;
    } else if (rest.rfind("-", 0) == 0) {
      out += '-';
      i += 1;
    } else if (rest.rfind("&", 0) == 0) {
      i += 1;
    } else if (rest.rfind("(dq", 0) == 0) {
      out += '"';
      i += 3;
    } else if (rest.rfind("[u", 0) == 0 && rest.find(']') != std::string::npos) {
      const std::size_t close = rest.find(']');
      out += Utf8(static_cast<std::uint32_t>(std::stoul(rest.substr(2, close - 2), nullptr, 16)));
      i += close + 1;
    } else {
      ADD_FAILURE() << "an escape the test does not know in: " << line;
      out += line[i];
    }
  }
  return out;
}

// Every no-fill block of the manual page that is a transcript.
std::vector<std::string> ManPageTranscripts() {
  std::vector<std::string> blocks;
  std::string block;
  bool inside = false;
  for (const std::string& line : Lines(kt::ReadFile(ZK_SOURCE_DIR "/man/kelmith.1"))) {
    if (line == ".nf") {
      inside = true;
      block.clear();
    } else if (line == ".fi") {
      inside = false;
      if (block.rfind("$ ", 0) == 0) blocks.push_back(block);
    } else if (inside) {
      block += Unescaped(line) + "\n";
    }
  }
  return blocks;
}

// Every code block of the README's "## kelmith" section that is a transcript.
std::vector<std::string> ReadmeTranscripts() {
  std::vector<std::string> blocks;
  std::string block;
  bool section = false, inside = false;
  for (const std::string& line : Lines(kt::ReadFile(ZK_SOURCE_DIR "/README.md"))) {
    if (line.rfind("## ", 0) == 0) section = line == "## kelmith";
    if (!section) continue;
    if (line.rfind("```", 0) == 0) {
      if (inside && block.rfind("$ ", 0) == 0) blocks.push_back(block);
      inside = !inside;
      block.clear();
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

bool HasUtf8Locale() {
  return support::RunShell("locale -a | grep -qix 'C.utf-\\?8'").code == 0;
}

// An interactive bash in a tmux pane of 80 columns in dir, with kelmith's
// folder first on PATH, the prompt "$ " and a UTF-8 locale; each prompt it
// shows is counted in a file outside dir.
class Pane : public support::TmuxSession {
 public:
  explicit Pane(const std::string& dir) : TmuxSession("zk-kelmith-examples") {
    const std::string bin = fs::path(kt::kKelmith).parent_path().string();
    kt::WriteFile(aside_ / "rc",
                  "PS1='$ '\n"
                  "PROMPT_COMMAND='echo >> " +
                      aside_ / "prompts" +
                      "'\n"
                      "export PATH=" +
                      Quote(bin) +
                      ":\"$PATH\"\n"
                      "export LC_ALL=C.UTF-8\n");
    const std::string shell = "bash --rcfile " + Quote(aside_ / "rc") + " --noprofile -i";
    Run("-u -f /dev/null new-session -d -s zk -x 80 -y 60 -c " + Quote(dir) + " " + Quote(shell));
  }

  // Types the command and Enter, and waits until the shell prompts again.
  bool Type(const std::string& command) {
    const std::size_t before = Prompts();
    Run("send-keys -t zk -l " + Quote(command));
    Run("send-keys -t zk Enter");
    return WaitUntil([&] { return Prompts() > before; });
  }
  // Waits for the first prompt.
  bool Ready() {
    return WaitUntil([&] { return Prompts() > 0; });
  }
  // The pane's rows, each without its trailing blanks, the empty rows at the
  // end left out; waits until the prompt shows last.
  std::string Shown() {
    std::string shown;
    WaitUntil([&] {
      shown = Trimmed(Screen("zk"));
      return shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "$\n") == 0;
    });
    return shown;
  }

 private:
  static std::string Trimmed(const std::string& screen) {
    std::string out;
    for (const std::string& row : Lines(screen)) out += RightTrimmed(row) + "\n";
    while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0) out.pop_back();
    return out;
  }
  std::size_t Prompts() {
    const std::string all = kt::ReadFile(aside_ / "prompts");
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
  }
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  kt::TempDir aside_;
};

void RunsAsShown(const std::string& transcript, const std::string& where) {
  SCOPED_TRACE(where + ":\n" + transcript);
  const bool ascii = std::all_of(transcript.begin(), transcript.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && !HasUtf8Locale()) {
    GTEST_LOG_(INFO) << "no C.UTF-8 locale: an example with other letters is left out";
    return;
  }
  kt::TempDir dir;
  Pane pane(dir.path());
  ASSERT_TRUE(pane.Ready()) << "the shell did not start";
  for (const std::string& line : Lines(transcript)) {
    if (line.rfind("$ ", 0) == 0) {
      ASSERT_TRUE(pane.Type(line.substr(2))) << line;
    }
  }
  EXPECT_EQ(pane.Shown(), transcript + "$\n");
}

class KelmithExamples : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!support::TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(kt::kKelmith)) GTEST_SKIP() << "no kelmith binary";
  }
};

TEST_F(KelmithExamples, OfTheManualPageRunAsShown) {
  const std::vector<std::string> blocks = ManPageTranscripts();
  // The three of EXAMPLES and the Cyrillic one.
  ASSERT_GE(blocks.size(), 4u);
  for (const std::string& block : blocks) RunsAsShown(block, "man/kelmith.1");
}

TEST_F(KelmithExamples, OfTheReadmeRunAsShown) {
  const std::vector<std::string> blocks = ReadmeTranscripts();
  ASSERT_GE(blocks.size(), 3u);
  for (const std::string& block : blocks) RunsAsShown(block, "README.md, ## kelmith");
}

// --help names its examples as command lines under "Examples:", each with a
// line that says what it does; every one of them is run here.
TEST(KelmithHelpExamples, RunAsTheySay) {
  if (!fs::exists(kt::kKelmith)) GTEST_SKIP() << "no kelmith binary";
  kt::TempDir empty;
  const kt::RunResult help = kt::RunKelmith(empty.path(), {"--help"});
  ASSERT_EQ(help.code, 0);
  std::vector<std::string> commands;
  bool examples = false;
  for (const std::string& line : Lines(help.out)) {
    if (line == "Examples:")
      examples = true;
    else if (line.empty())
      examples = false;
    else if (examples && line.rfind("  kelmith ", 0) == 0)
      commands.push_back(line.substr(2));
  }
  ASSERT_GE(commands.size(), 3u) << help.out;

  const std::string notes = "buy milk\ncall the bank\nbuy bread\n";
  const std::string week = "to do: call\ndone: mail\n";
  // What each does: the files afterwards and what the shell printed.
  struct Effect {
    kt::Snapshot files;
    std::string printed;
  };
  const std::string plainLog = kt::kPlainBanner +
                               "2 string(s) is searched\n"
                               "Strings with context is writed to notes.MST\n";
  const std::map<std::string, Effect> effects = {
      {"kelmith notes.txt buy",
       {{{"notes.txt", notes}, {"my notes.txt", week}, {"notes.MST", "buy milk\nbuy bread\n"}},
        ""}},
      {"kelmith \"my notes.txt\" m \"to do\"",
       {{{"notes.txt", notes}, {"my notes.txt", "done: mail\n"}, {"my notes.MST", "to do: call\n"}},
        ""}},
      {"kelmith notes.txt buy > notes.log || echo \"failed: $?\"",
       {{{"notes.txt", notes},
         {"my notes.txt", week},
         {"notes.MST", "buy milk\nbuy bread\n"},
         {"notes.log", plainLog}},
        ""}},
  };
  const std::string bin = fs::path(kt::kKelmith).parent_path().string();
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const auto effect = effects.find(command);
    ASSERT_NE(effect, effects.end()) << "an example of --help this test does not know";
    kt::TempDir dir;
    kt::Populate(dir.path(), {{"notes.txt", notes}, {"my notes.txt", week}});
    const support::ShellResult r =
        support::RunShell("cd " + Quote(dir.path()) + " && PATH=" + Quote(bin) +
                          ":\"$PATH\" bash -c " + Quote(command) + " </dev/null");
    EXPECT_EQ(r.code, 0) << r.out;
    // Its report goes to a pipe here, but for the one sent to notes.log.
    if (command.find('>') == std::string::npos)
      EXPECT_EQ(r.out.rfind(kt::kPlainBanner, 0), 0u) << r.out;
    else
      EXPECT_EQ(r.out, effect->second.printed);
    EXPECT_EQ(kt::TakeSnapshot(dir.path()), effect->second.files);
  }
}

}  // namespace
