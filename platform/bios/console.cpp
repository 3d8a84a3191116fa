// The shared screen and keyboard state: set-up, frames, input decoding,
// restore. The services in bios_video.cpp and bios_keyboard.cpp use it.
#include "console.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <span>

#include "bios.h"
#include "keydecode.h"
#include "platform/host/host_calls.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

namespace platform::console {

volatile std::sig_atomic_t terminationAsBreak = 0;

namespace {

Console state;

// modifyOtherKeys on, so that Shift+Enter and Ctrl+Enter differ from Enter.
constexpr std::string_view kKeyModes = "\x1b[>4;1m";
// Autowrap off, once the renderer draws: it places every character itself.
// (Until then text that the program writes past the screen model, such as
// DOS output, wraps as usual.)
constexpr std::string_view kNoAutowrap = "\x1b[?7l";
// Default cursor, visible, modifyOtherKeys off, autowrap on.
constexpr std::string_view kRestoreModes = "\x1b[0 q\x1b[?25h\x1b[>4;0m\x1b[?7h";
constexpr std::string_view kCursorQuery = "\x1b[6n\x1b[c";

constexpr unsigned kQueryWaitMs = 500;     // for the answer at start-up
constexpr unsigned kQueryExpireMs = 3000;  // a later position report is still one
constexpr unsigned kFrameIntervalMs = 33;  // about 30 frames a second
constexpr unsigned kPollIntervalMs = 2;    // KeyWaiting asks the terminal at most this often
constexpr unsigned kPollSkipLimit = 256;   // ... or every this many calls
constexpr std::size_t kStreamFlushBytes = 4096;
constexpr unsigned kEndedIdleMs = 1u << 30;

std::uint64_t queryExpiresMs = 0;

void SendModes() {
  Console& c = state;
  if (!c.outTty || !c.inTty) return;
  c.backend->Write(kKeyModes);
  state.sentModes = 1;
}

void AtExit() {
  RunExitProcs();
}

}  // namespace

Console& C() {
  return state;
}

void EnsureReady() {
  Console& c = state;
  if (c.ready) return;
  if (!c.backend) c.backend = MakeTtyBackend();
  TerminalBackend& b = *c.backend;
  c.outTty = b.OutputIsTerminal();
  c.inTty = b.InputIsTerminal();
  if (state.reportOnly && c.outTty) {
    // A terminal too narrow for the screen gets the report as plain lines,
    // as a file would.
    int cols = 0, rows = 0;
    if (b.Size(cols, rows) && cols > 0 && cols < kScreenCols) c.outTty = false;
  }
  if (state.reportOnly) {
    // Keys only from a terminal that shows the run; standard input is
    // otherwise never read, and its terminal keeps the shell's modes.
    if (!c.outTty || !c.inTty) {
      c.inTty = false;
      c.inputEnded = true;
    }
    c.plainLines = !c.outTty;
  }
  int cols = 80, rows = 25;
  if (c.outTty && b.Size(cols, rows) && cols > 0 && rows > 0) {
    c.termCols = cols;
    c.termRows = std::min(rows, 255);
  }
  AddExitProc(&ExitProc);
  SetTerminalRestore(&TerminalRestore);
  if (b.IsReal()) {
    InstallTtySignals();
    static bool atExitAdded = false;
    if (!atExitAdded) std::atexit(&AtExit);  // a main that returns restores too
    atExitAdded = true;
  }
  state.restored = 0;
  state.finalExit = 0;
  if (c.inTty && !state.keysOnly) {
    state.rawWanted = 1;
    b.EnterRawMode();
  }
  if (!state.keysOnly) SendModes();

  // Output that is no terminal starts at the top; a terminal that does not
  // answer is taken to have its cursor at the start of the bottom row.
  int curRow = c.outTty ? c.termRows - 1 : 0, curCol = 0;
  if (c.outTty && c.inTty && !state.keysOnly) {
    // Where the cursor stands; the device attributes request that follows is
    // answered by every terminal, so its answer ends the wait.
    b.Write(kCursorQuery);
    c.cursorReportExpected = c.attrsExpected = true;
    const std::uint64_t start = b.NowMs();
    queryExpiresMs = start + kQueryExpireMs;
    while (c.attrsExpected && !c.inputEnded) {
      const std::uint64_t now = b.NowMs();
      if (now - start >= kQueryWaitMs) break;
      Pump(static_cast<int>(kQueryWaitMs - (now - start)));
    }
    if (c.gotCursorReport) {
      curRow = c.reportRow - 1;
      curCol = c.reportCol - 1;
    }
  }
  c.model.Reset(c.termRows, curRow, curCol);
  c.renderer.Reset(c.model, c.termCols);
  c.lastFrameMs = b.NowMs();
  // Ready only now: when an allocation above failed, the program's memory
  // exit sets the console up again before it writes its message.
  c.ready = true;
}

void Frame(bool force) {
  Console& c = state;
  if (!c.ready || state.keysOnly) return;
  if (!c.outTty) {
    if (c.stream.empty()) return;
    const std::uint64_t now = c.backend->NowMs();
    if (!force && c.stream.size() < kStreamFlushBytes && now - c.lastFrameMs < kFrameIntervalMs)
      return;
    c.backend->Write(c.stream);
    c.stream.clear();
    c.lastFrameMs = now;
    return;
  }
  if (!c.model.Dirty() && !c.renderer.RepaintPending()) return;
  const std::uint64_t now = c.backend->NowMs();
  if (!force && now - c.lastFrameMs < kFrameIntervalMs) return;
  std::string out;
  c.renderer.Frame(c.model, out);
  c.lastFrameMs = now;
  if (out.empty()) return;
  if (!state.autowrapOff) {
    out.insert(0, kNoAutowrap);
    state.autowrapOff = 1;
    state.sentModes = 1;
  }
  // A terminal of another set than UTF-8 gets the glyphs in its own, '?' for
  // one it lacks (the escape sequences are ASCII, the same in every set).
  if (charset::TerminalInOtherSet()) out = charset::GlyphsForHost(out);
  c.backend->Write(out);
}

void ServiceFlags() {
  Console& c = state;
  if (state.resizePending) {
    state.resizePending = 0;
    int cols = 0, rows = 0;
    if (c.outTty && c.backend->Size(cols, rows) && cols > 0 && rows > 0) {
      c.termCols = cols;
      c.termRows = std::min(rows, 255);
      c.model.Resize(c.termRows);
      c.renderer.SetTerminalColumns(cols);
    }
    c.renderer.RequestRepaint();
  }
  if (state.repaintPending) {
    // Back from a stop: the shell wrote on the terminal meanwhile. The screen
    // is shown afresh, or, for keys only, the question awaiting its key.
    state.repaintPending = 0;
    c.renderer.RequestClearedRepaint();
    if (state.keysOnly && c.inTty && state.rawWanted && !c.question.empty())
      c.backend->Write(c.question);
  }
}

void Decode() {
  Console& c = state;
  if (c.inBytes.empty()) return;
  const std::uint64_t now = c.backend->NowMs();
  if (c.cursorReportExpected && !c.attrsExpected && now > queryExpiresMs)
    c.cursorReportExpected = false;
  const unsigned idle = c.inputEnded ? kEndedIdleMs
                                     : static_cast<unsigned>(std::min<std::uint64_t>(
                                           now - std::min(now, c.lastArrivalMs), kEndedIdleMs));
  std::size_t off = 0;
  c.restAwaited = false;
  while (off < c.inBytes.size()) {
    std::span<const std::uint8_t> rest(c.inBytes.data() + off, c.inBytes.size() - off);
    DecodeResult r = DecodeKey(rest, idle, c.cursorReportExpected);
    if (r.status == DecodeStatus::NeedMore || r.status == DecodeStatus::NeedRest) {
      c.restAwaited = r.status == DecodeStatus::NeedRest;
      if (!c.inputEnded) break;
      c.restAwaited = false;
      off = c.inBytes.size();  // nothing more can come: drop an unfinished sequence
      break;
    }
    switch (r.status) {
      case DecodeStatus::Key:
        c.keys.push_back({r.key.ch, r.key.scan, r.key.mods});
        break;
      case DecodeStatus::Missing:
        // A character the code page lacks: the BIOS beep, and no key. The
        // terminal used for keys only hears it at once, output that is no
        // terminal not at all.
        if (!state.keysOnly)
          c.model.Teletype(0x07);
        else if (c.outTty)
          c.backend->Write("\a");
        break;
      case DecodeStatus::CursorReport:
        if (c.cursorReportExpected) {
          c.gotCursorReport = true;
          c.reportRow = r.row;
          c.reportCol = r.col;
          c.cursorReportExpected = false;
        }
        break;
      case DecodeStatus::DeviceAttrs:
        c.attrsExpected = false;
        c.cursorReportExpected = false;
        break;
      default:
        break;
    }
    off += std::max<std::size_t>(r.used, 1);
  }
  c.inBytes.erase(c.inBytes.begin(), c.inBytes.begin() + static_cast<std::ptrdiff_t>(off));
}

void Pump(int timeoutMs) {
  Console& c = state;
  if (!c.inputEnded) {
    std::uint8_t buf[512];
    const int n = c.backend->Read(buf, sizeof buf, timeoutMs);
    if (n < 0) {
      c.inputEnded = true;
    } else if (n > 0) {
      c.inBytes.insert(c.inBytes.end(), buf, buf + n);
      c.lastArrivalMs = c.backend->ArrivalMs();
    }
  }
  Decode();
}

void WaitForInput() {
  Console& c = state;
  ServiceFlags();
  Frame(true);
  int timeout = -1;
  // An Esc or an unfinished sequence counts once its time is up; the start of
  // a UTF-8 character waits for the rest of it.
  if (!c.inBytes.empty() && !c.restAwaited) {
    const std::uint64_t now = c.backend->NowMs();
    const std::uint64_t idle = now - std::min(now, c.lastArrivalMs);
    timeout = idle >= kEscTimeoutMs ? 0 : static_cast<int>(kEscTimeoutMs - idle);
  }
  Pump(timeout);
}

bool PeekKey(QueuedKey& key, bool throttled) {
  Console& c = state;
  if (c.keys.empty() && !c.inBytes.empty()) Decode();
  if (c.keys.empty() && !c.inputEnded) {
    const std::uint64_t now = c.backend->NowMs();
    if (throttled && now - c.lastPollMs < kPollIntervalMs && ++c.pollsSkipped < kPollSkipLimit)
      return false;
    c.lastPollMs = now;
    c.pollsSkipped = 0;
    Pump(0);
  }
  if (c.keys.empty()) return false;
  key = c.keys.front();
  return true;
}

void TakeFront() {
  Console& c = state;
  const QueuedKey k = c.keys.front();
  c.keys.erase(c.keys.begin());
  c.mods = k.mods;
  c.port60 = k.scan;
}

void RestoreAsync() {
  if (state.restored) return;
  state.restored = 1;
  Console& c = state;
  if (!c.backend) return;
  if (state.sentModes) c.backend->Write(kRestoreModes);
  if (c.inTty && state.rawWanted) c.backend->LeaveRawMode();
}

void ReenterAsync() {
  Console& c = state;
  if (state.finalExit || !c.ready || !c.backend) return;
  if (c.inTty && state.rawWanted) c.backend->EnterRawMode();
  if (c.outTty && c.inTty && !state.keysOnly) c.backend->Write(kKeyModes);
  if (state.autowrapOff) c.backend->Write(kNoAutowrap);
  state.restored = 0;
  state.repaintPending = 1;
}

namespace {
// Signals are held off while raw mode and the flag that says so change
// together, so that a stop in between never leaves the terminal raw. Not
// SIGTTOU and SIGTTIN: blocked, they would let a background job set the
// modes of a terminal that the shell's foreground job is using.
void HoldSignals(sigset_t& old) {
  sigset_t held;
  sigfillset(&held);
  sigdelset(&held, SIGTTOU);
  sigdelset(&held, SIGTTIN);
  host::SigProcMask(SIG_BLOCK, &held, &old);
}
}  // namespace

KeyWait::KeyWait() {
  Console& c = state;
  if (!state.keysOnly || !c.inTty || state.rawWanted) return;
  sigset_t old;
  HoldSignals(old);
  state.rawWanted = 1;
  state.restored = 0;
  c.backend->EnterRawMode();
  entered_ = true;
  host::SigProcMask(SIG_SETMASK, &old, nullptr);
}

KeyWait::~KeyWait() {
  if (!entered_) return;
  sigset_t old;
  HoldSignals(old);
  state.backend->LeaveRawMode();
  state.rawWanted = 0;
  host::SigProcMask(SIG_SETMASK, &old, nullptr);
}

void ExitProc() {
  if (state.finalExit) return;
  if (state.plainLines) state.lines.Finish(state.stream);
  Frame(true);
  state.finalExit = 1;
  RestoreAsync();
}

void TakeKeysFrom(std::unique_ptr<TerminalBackend> backend) {
  Console& c = state;
  EnsureReady();
  // A signal's restore never meets a backend that is being replaced.
  sigset_t all, old;
  sigfillset(&all);
  host::SigProcMask(SIG_BLOCK, &all, &old);
  c.backend.swap(backend);
  host::SigProcMask(SIG_SETMASK, &old, nullptr);
  c.inTty = c.backend->InputIsTerminal();
  c.inputEnded = false;
  c.inBytes.clear();
  c.keys.clear();
  c.pendingExtended = -1;
}

}  // namespace platform::console

namespace platform {

void ShowAgainAfterStop(std::string_view text) {
  console::EnsureReady();
  console::C().question.assign(text);
}

void UseTerminalForKeysOnly() {
  console::C().keysOnly = 1;
}

void UseTerminalForReport() {
  console::C().reportOnly = 1;
}

int TerminalColumns() {
  console::EnsureReady();
  console::Console& c = console::C();
  int cols = 0, rows = 0;
  if (!c.outTty || !c.backend->Size(cols, rows) || cols <= 0) return 0;
  return cols;
}

bool OutputIsTerminal() {
  console::EnsureReady();
  return console::C().outTty;
}

void TakeTerminationAsBreak(bool on) {
  console::terminationAsBreak = on ? 1 : 0;
}

void ScreenFlush() {
  console::EnsureReady();
  console::ServiceFlags();
  console::Frame(true);
}

void TerminalRestore() {
  console::RestoreAsync();
}

}  // namespace platform
