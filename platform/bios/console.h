// The state that the BIOS screen and keyboard services share: the terminal
// backend, the screen model and renderer, the input bytes and key queue, and
// setting the terminal up and restoring it. Internal to the platform layer.
#pragma once

#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plain_lines.h"
#include "renderer.h"
#include "screen_model.h"
#include "terminal.h"

namespace platform::console {

struct QueuedKey {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  std::uint8_t mods = 0;
};

struct Console {
  std::unique_ptr<TerminalBackend> backend;
  bool ready = false;
  bool outTty = false;
  bool inTty = false;
  int termCols = 80;
  int termRows = 25;

  ScreenModel model;
  Renderer renderer;
  std::string stream;       // output that is no terminal: teletype bytes not yet written
  std::string filePending;  // a file written to CON: a character's start, its rest to come
  // A report on output that is no terminal goes out as plain lines.
  bool plainLines = false;
  PlainLines lines;
  std::uint64_t lastFrameMs = 0;

  std::vector<std::uint8_t> inBytes;  // arrived, not yet decoded
  bool restAwaited = false;           // they end in the start of a UTF-8 character
  std::uint64_t lastArrivalMs = 0;
  // A vector, not a deque: a deque allocates as soon as it is built, and the
  // console lives in static storage, built before main can catch a failure.
  std::vector<QueuedKey> keys;
  bool inputEnded = false;
  bool cursorReportExpected = false;
  bool attrsExpected = false;
  bool gotCursorReport = false;
  int reportRow = 0, reportCol = 0;
  std::uint8_t mods = 0;     // modifier keys of the last key taken
  std::uint8_t port60 = 0;   // raw code of the last key taken
  int pendingExtended = -1;  // DOS 08h: the extended code that the next call returns
  std::uint64_t lastPollMs = 0;
  unsigned pollsSkipped = 0;
  // For keys only: the question awaiting its key, shown again after a stop.
  std::string question;

  // Shared with the signal handlers and the restore.
  volatile std::sig_atomic_t restored = 1;   // nothing to restore before the set-up
  volatile std::sig_atomic_t finalExit = 0;  // the exit procedure ran: no re-entry
  volatile std::sig_atomic_t sentModes = 0;
  volatile std::sig_atomic_t autowrapOff = 0;
  // The terminal is used for keys only (UseTerminalForKeysOnly).
  volatile std::sig_atomic_t keysOnly = 0;
  // A run without a dialogue (UseTerminalForReport).
  volatile std::sig_atomic_t reportOnly = 0;
  // Raw input is what the program needs now: from the set-up on, or, for keys
  // only, while a key is awaited. A restore leaves raw mode only then, and the
  // return from a stop enters it again only then.
  volatile std::sig_atomic_t rawWanted = 0;
  // Noted by the handlers of SIGWINCH and SIGCONT, acted on by ServiceFlags.
  volatile std::sig_atomic_t resizePending = 0;
  volatile std::sig_atomic_t repaintPending = 0;
};

Console& C();

// Sets the terminal up on first use (the real one unless a backend was installed).
void EnsureReady();
// A frame now (force) or when the last one is old enough.
void Frame(bool force);
// Acts on what signal handlers noted (resize, repaint after a stop).
void ServiceFlags();
// Reads what arrived, waiting at most timeoutMs, and decodes it into keys.
void Pump(int timeoutMs);
// Decodes the bytes that arrived (a lone Esc once its time is up).
void Decode();
// One wait for input: a frame, then bytes, the Esc timeout or a signal.
void WaitForInput();
// True and the key when one is queued (decoding and asking the terminal first).
bool PeekKey(QueuedKey& key, bool throttled);
// Removes the front key and makes it the last key taken (shift flags, port 60h).
void TakeFront();

// Restore (idempotent): input settings, cursor, modes. Async-signal-safe.
void RestoreAsync();
// After a stop: raw mode and the terminal modes again, and a repaint. Async-signal-safe.
void ReenterAsync();
// Held while a key is awaited: when the terminal is used for keys only, raw
// input from construction to destruction (else nothing).
class KeyWait {
 public:
  KeyWait();
  ~KeyWait();
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;

 private:
  bool entered_ = false;
};
// The exit procedure: the last frame, then the restore; no re-entry afterwards.
void ExitProc();
// From now on keys come from the terminal that backend stands for (the
// controlling terminal); standard output stays what the program writes to.
void TakeKeysFrom(std::unique_ptr<TerminalBackend> backend);

extern volatile std::sig_atomic_t terminationAsBreak;

// Signal and std::terminate handling for the real terminal (terminal.cpp).
void InstallTtySignals();

}  // namespace platform::console
