// A tmux server of a test's own for driving a program in a real terminal: its
// own socket (only it is killed at the end), keys sent as a user types them,
// the pane read back with capture-pane, and the shell quoting all that needs.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace support {

// s in single quotes for the shell.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The standard output of a shell command.
inline std::string Capture(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

inline bool TmuxAvailable() {
  return std::system("tmux -V >/dev/null 2>&1") == 0;
}

class TmuxSession {
 public:
  // A server on the socket "<name>-<pid>-<n>", n counting the sessions of
  // this process. Nothing runs in it until the test starts a session.
  explicit TmuxSession(const std::string& name) {
    static int n = 0;
    socket_ = name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
  }
  ~TmuxSession() { Run("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  const std::string& socket() const { return socket_; }
  // "tmux -L <socket> " for a command line of one's own.
  std::string Base() const { return "tmux -L " + socket_ + " "; }
  // A tmux command with its output dropped; true when tmux succeeded.
  bool Run(const std::string& args) const {
    return std::system((Base() + args + " >/dev/null 2>&1").c_str()) == 0;
  }
  // The output of a tmux command (its errors dropped).
  std::string Output(const std::string& args) const {
    return Capture(Base() + args + " 2>/dev/null");
  }

  // The pane of target as it shows now, rows joined with '\n'.
  std::string Screen(const std::string& target) const {
    return Output("capture-pane -p -t " + target);
  }
  // Polls the pane of target until it shows text; false after the deadline.
  bool WaitFor(const std::string& target, const std::string& text, int seconds, int pollMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Screen(target).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return false;
  }
  // The pane's terminal device, without the line end.
  std::string PaneTty(const std::string& target) const {
    std::string t = Output("display-message -p -t " + target + " '#{pane_tty}'");
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    return t;
  }

 private:
  std::string socket_;
};

}  // namespace support
