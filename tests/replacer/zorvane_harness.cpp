// Test helpers for the replacer.
#include "tests/replacer/zorvane_harness.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "filelib/ioerror.h"
#include "platform/runtime/runtime.h"
#include "platform/testing/fake_terminal.h"
#include "platform/testing/seams.h"
#include "replacer/state.h"
#include "replacer/zorvane.h"

namespace fs = std::filesystem;

// Runs the whole program in a forked child and brings its final screen back to the test through a
// pipe. The child resets the shared globals, sets up the fake terminal and queued keys, then
// enters the program; an exit procedure writes the screen to the pipe. The parent reads to end of
// file, then collects the exit status. The other helpers build the keys to type, cut the dialogue
// off the screen text, and reset state for tests that run in process.
void ResetReplacerState() {
  char* readerBlock = Replacer.ReaderBlock;
  char* writerBlock = Replacer.WriterBlock;
  std::uint16_t bufferSize = Replacer.BufferSize;
  Replacer = ReplacerState{};
  Replacer.ReaderBlock = readerBlock;
  Replacer.WriterBlock = writerBlock;
  Replacer.BufferSize = bufferSize;
}

namespace ztest {

std::string TempDir::Dos(const std::string& name) const {
  // An empty name keeps a trailing separator: /tmp/d gives C:\tmp\d\.
  return DosPath(name.empty() ? path() + "/" : Path(name));
}

std::string DosPath(const std::string& hostPath) {
  std::string dos = "C:" + hostPath;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

namespace {

// Set only in the forked child; the parent's copy stays -1.
int screenPipe = -1;

void SendScreen() {
  std::string text = platform::FakeScreenText();
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // A pipe may take only part of the text, so the loop goes on from where the last write
    // stopped.
    ssize_t n = ::write(screenPipe, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(screenPipe);
}

}  // namespace

RunResult RunZorvane(const std::string& dir, const std::vector<std::string>& bursts,
                     const std::function<void()>& setup, int columns) {
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(120);  // a run that hangs fails instead of stopping the suite
    if (::chdir(dir.c_str()) != 0) ::_exit(98);
    screenPipe = fds[1];
    // The child starts as a fresh process would, whatever tests ran before.
    Replacer = ReplacerState{};
    IoError = 0;
    platform::InstallFakeTerminal(columns, 25);
    // The C locale's bytes unless the test chooses a host character set.
    platform::UseHostCharset("");
    // Runs after the resets above, which would otherwise undo what it sets.
    if (setup) setup();
    for (const std::string& burst : bursts) platform::FakeType(burst);
    // Input ends once the program waits for a key and none is left.
    platform::FakeOnWait(&platform::FakeEndInput);
    platform::AddExitProc(&SendScreen);
    char name[] = "zorvane";
    char* argv[] = {name, nullptr};
    ZorvaneMain(1, argv);
    ::_exit(99);  // the program never returns
  }
  ::close(fds[1]);
  RunResult result;
  char buf[4096];
  // Drained before waitpid: a child blocked on a full pipe would never exit. End of file comes
  // only because the parent has closed its own write end.
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.screen.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal is told as 128 plus its number, so the alarm (SIGALRM, 14) gives 142.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string Answers(std::string_view search, std::string_view replacement, std::string_view source,
                    std::string_view target, std::string_view confirm) {
  std::string keys;
  for (std::string_view answer : {search, replacement, source, target}) {
    keys += answer;
    keys += '\r';
  }
  // No Enter follows confirm: a, b, s, t and a space give "a\rb\rs\rt\r ".
  keys += confirm;
  return keys;
}

std::string AfterDialogue(const std::string& screen) {
  const std::string prompt = "Press Space for replace or any key for repeat input...";
  // The last prompt counts, as repeated input can show it more than once.
  std::size_t at = screen.rfind(prompt);
  if (at == std::string::npos) return screen;
  std::size_t eol = screen.find('\n', at);
  return eol == std::string::npos ? std::string() : screen.substr(eol + 1);
}

}  // namespace ztest
