// The real terminal: standard output and standard input, termios raw mode,
// and the signals that must leave the terminal as it was found.
#include "terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

#include "console.h"
#include "platform/host/host_calls.h"
#include "platform/runtime/interrupts.h"

namespace platform {

namespace {

// A wait "without limit" wakes up this often, so that flags set by signal
// handlers between the check and the wait are seen soon.
constexpr int kWakeMs = 100;

class TtyBackend final : public TerminalBackend {
 public:
  // Input from in, output to out; owned (closed at the end) when own is set.
  TtyBackend(int in, int out, bool own) : in_(in), out_(out), own_(own) {}
  ~TtyBackend() override {
    if (own_) host::Close(in_);
  }
  TtyBackend(const TtyBackend&) = delete;
  TtyBackend& operator=(const TtyBackend&) = delete;

  void Write(std::string_view bytes) override { host::WriteAll(out_, bytes.data(), bytes.size()); }

  int Read(std::uint8_t* buf, std::size_t cap, int timeoutMs) override {
    const host::Result<short> ready = host::Poll(in_, POLLIN, timeoutMs < 0 ? kWakeMs : timeoutMs);
    if (!ready.ok() || ready.value() == 0) return 0;  // timeout, or a signal
    if (ready.value() & POLLNVAL) return -1;
    const host::Result<std::size_t> n = host::Read(in_, buf, cap);
    if (n.ok() && n.value() > 0) return static_cast<int>(n.value());
    if (n.error() == EINTR || n.error() == EAGAIN) return 0;
    return -1;  // end of input, or the terminal is gone
  }

  bool Size(int& cols, int& rows) override {
    winsize ws{};
    if (!host::GetWindowSize(out_).Into(ws) || ws.ws_col == 0 || ws.ws_row == 0) return false;
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
  }

  bool OutputIsTerminal() override { return host::IsATty(out_).ok(); }
  bool InputIsTerminal() override { return host::IsATty(in_).ok(); }

  void EnterRawMode() override {
    if (!haveSaved_) {
      if (!host::TcGetAttr(in_).Into(saved_)) return;
      haveSaved_ = true;
    }
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    // Ctrl-C and Ctrl-\ reach the program as keys; the suspend key (Ctrl-Z)
    // still stops it, as it stops every full-screen program (SIGTSTP, which
    // gives the terminal back until the job goes on).
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VDSUSP
    raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    host::TcSetAttr(in_, TCSANOW, raw);  // keeps what was typed ahead
  }

  void LeaveRawMode() override {
    if (haveSaved_) host::TcSetAttr(in_, TCSANOW, saved_);
  }

  std::uint64_t NowMs() override {
    const timespec ts = host::ClockGetTime(CLOCK_MONOTONIC).value();
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  }

  bool IsReal() const override {
    return true;
  }

 private:
  int in_;
  int out_;
  bool own_;
  termios saved_{};
  bool haveSaved_ = false;
};

// --- signals -------------------------------------------------------------------

struct sigaction oldActions[NSIG];
std::terminate_handler oldTerminate = nullptr;
bool installed = false;

// Puts the previous action back and, for a signal that was sent (not a fault
// that recurs when the handler returns), sends it again: it is delivered with
// that action as soon as this handler returns.
void PassOn(int sig, const siginfo_t* info) {
  host::SigAction(sig, &oldActions[sig], nullptr);
  if (info == nullptr || info->si_code <= 0) host::Raise(sig);
}

void OnFatal(int sig, siginfo_t* info, void*) {
  int saved = errno;
  console::RestoreAsync();
  PassOn(sig, info);
  errno = saved;
}

void OnTermination(int sig, siginfo_t* info, void* ctx) {
  if (console::terminationAsBreak) {
    NoteBreak();
    return;
  }
  OnFatal(sig, info, ctx);
}

void OnInterrupt(int, siginfo_t*, void*) {
  NoteBreak();
}

void OnWindowChange(int, siginfo_t*, void*) {
  console::C().resizePending = 1;
}

void OnContinue(int, siginfo_t*, void*) {
  int saved = errno;
  console::ReenterAsync();
  errno = saved;
}

void Install(int sig, void (*fn)(int, siginfo_t*, void*));

void OnStop(int sig, siginfo_t*, void*) {
  int saved = errno;
  console::RestoreAsync();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  host::SigAction(sig, &dfl, nullptr);
  sigset_t set, old;
  sigemptyset(&set);
  sigaddset(&set, sig);
  host::SigProcMask(SIG_UNBLOCK, &set, &old);
  host::Raise(sig);  // stops here until SIGCONT
  host::SigProcMask(SIG_SETMASK, &old, nullptr);
  Install(sig, &OnStop);
  // Going on: after SIGCONT, or at once when the stop was not possible (the
  // kernel drops it for an orphaned process group). Raw mode again either way.
  console::ReenterAsync();
  errno = saved;
}

void Install(int sig, void (*fn)(int, siginfo_t*, void*)) {
  struct sigaction sa {};
  sa.sa_sigaction = fn;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  host::SigAction(sig, &sa, nullptr);
}

// Installs fn unless the signal is ignored (a job started with it ignored
// keeps it so); the previous action is kept for PassOn.
void InstallKeeping(int sig, void (*fn)(int, siginfo_t*, void*), bool respectIgnore) {
  struct sigaction old {};
  host::SigAction(sig, nullptr, &old);
  if (respectIgnore && old.sa_handler == SIG_IGN && !(old.sa_flags & SA_SIGINFO)) return;
  oldActions[sig] = old;
  Install(sig, fn);
}

[[noreturn]] void OnTerminate() {
  console::RestoreAsync();
  if (oldTerminate) oldTerminate();
  std::abort();
}

}  // namespace

std::unique_ptr<TerminalBackend> MakeTtyBackend() {
  return std::make_unique<TtyBackend>(STDIN_FILENO, STDOUT_FILENO, false);
}

std::unique_ptr<TerminalBackend> OpenControllingTerminal() {
  const host::Result<int> fd = host::Open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (!fd.ok()) return nullptr;
  return std::make_unique<TtyBackend>(fd.value(), fd.value(), true);
}

namespace console {

void InstallTtySignals() {
  if (installed) return;
  installed = true;
  InstallKeeping(SIGINT, &OnInterrupt, true);
  InstallKeeping(SIGTERM, &OnTermination, true);
  InstallKeeping(SIGHUP, &OnTermination, true);
  InstallKeeping(SIGQUIT, &OnFatal, true);
  for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ})
    InstallKeeping(sig, &OnFatal, false);
  InstallKeeping(SIGTSTP, &OnStop, true);
  InstallKeeping(SIGCONT, &OnContinue, false);
  InstallKeeping(SIGWINCH, &OnWindowChange, false);
  // Output to a reader that has gone (a closed pipe) fails as a write; it
  // never stops the program between two steps of its file work.
  host::IgnoreSignal(SIGPIPE);
  oldTerminate = std::set_terminate(&OnTerminate);
}

}  // namespace console

}  // namespace platform
