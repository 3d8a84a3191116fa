// The narrow seam between the BIOS stand-in and the host terminal: an abstract
// backend (bytes out, bytes in with a timeout, size, raw mode, a clock) and
// the real one on standard output and standard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

class TerminalBackend {
 public:
  virtual ~TerminalBackend() = default;
  // Writes all of the bytes (errors are dropped: a gone terminal shows nothing).
  virtual void Write(std::string_view bytes) = 0;
  // Reads what has arrived, waiting at most timeoutMs (0: do not wait; -1:
  // without limit). Returns the count, 0 when nothing came (or a signal cut
  // the wait short), -1 at the end of input.
  virtual int Read(std::uint8_t* buf, std::size_t cap, int timeoutMs) = 0;
  // When the bytes of the last Read arrived (the clock's time).
  virtual std::uint64_t ArrivalMs() { return NowMs(); }
  // The terminal's size; false when output is no terminal or cannot tell.
  virtual bool Size(int& cols, int& rows) = 0;
  virtual bool OutputIsTerminal() = 0;
  virtual bool InputIsTerminal() = 0;
  // Raw input: no echo, no line editing, no signals from keys, no flow control,
  // no CR to LF; and no output processing (LF only moves down).
  virtual void EnterRawMode() = 0;
  virtual void LeaveRawMode() = 0;
  // Monotonic milliseconds.
  virtual std::uint64_t NowMs() = 0;
  // Signals and std::terminate handling belong to a real terminal only.
  virtual bool IsReal() const { return false; }
};

// The real terminal: output on standard output, input from standard input.
std::unique_ptr<TerminalBackend> MakeTtyBackend();
// The controlling terminal (/dev/tty) for input and output; nullptr when the
// process has none.
std::unique_ptr<TerminalBackend> OpenControllingTerminal();

}  // namespace platform
