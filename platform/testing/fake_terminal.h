// A fake terminal for tests in process: keys are queued bytes (decoded like
// real input), the screen is read back from the screen model, and the clock
// advances only when told to or while the program waits for a key.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class TerminalBackend;

// Installs the fake and resets the screen and keyboard state. Call it before
// ConsoleInit (and again to start afresh). The fake answers the cursor
// position query with row 1, column 1 unless told otherwise.
void InstallFakeTerminal(int cols = 80, int rows = 25, bool isTty = true);
// Queues input bytes (keys as a terminal sends them: "abc", "\r", "\x1b[D").
// Each call is one burst that the program reads at once; after it the clock
// moves on by pauseAfterMs, so that a lone Esc at the end of a burst is the
// Esc key (a burst "\x1bx" is Alt+X; FakeType("\x1b") then FakeType("x") is
// Esc, then x). A pause shorter than 50 ms splits one key sequence in two reads.
constexpr unsigned kFakeKeyPauseMs = 100;
void FakeType(std::string_view bytes, unsigned pauseAfterMs = kFakeKeyPauseMs);
// Input ends after the queued bytes: key reads then report Esc, KeyWaiting 0,
// InputEnded() true.
void FakeEndInput();
// The screen rows joined with '\n', trailing blanks of each row and trailing
// empty rows trimmed, glyphs as UTF-8 (code page 866).
std::string FakeScreenText();
// One row (1-based), trailing blanks trimmed, as UTF-8.
std::string FakeScreenRow(int row);
// Every byte sent to the terminal so far (renderer frames, set-up, restore).
std::string FakeOutputBytes();
// Advances the fake clock.
void FakeAdvanceMs(unsigned ms);

// --- finer control ---------------------------------------------------------
// Puts backend in the terminal's place and resets the whole screen and
// keyboard state: the terminal is set up again at the next BIOS call.
// InstallFakeTerminal does this with the fake.
void InstallTerminalBackend(std::unique_ptr<TerminalBackend> backend);
// The answer to the cursor position query: answer = false leaves it (and the
// device attributes request) unanswered. col/row are 1-based.
void FakeSetStartCursor(int col, int row, bool answer = true);
// Whether the fake obeys a request to become 80 columns wide (CSI 8;r;c t).
void FakeHonourResize(bool on);
// Changes the size (as if the window were resized; the program sees SIGWINCH).
void FakeResize(int cols, int rows);
// Whether the terminal is in raw mode now (entered and not left).
bool FakeInRawMode();
// Called when the program waits for a key and none is queued; it may queue
// keys (FakeType) or end the input. Without a hook, or when it queues nothing,
// the wait is a test fault: the fake prints a message and aborts.
void FakeOnWait(void (*hook)());

}  // namespace platform
