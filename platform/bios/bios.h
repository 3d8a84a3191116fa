// The BIOS video (interrupt 10h) and keyboard (interrupt 16h) services, DOS
// character input (21h function 08h) and the terminal's life cycle, carried
// out on a model of the text screen that a renderer keeps the terminal up to.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// --- video, interrupt 10h ---------------------------------------------------
// The screen is 80 columns by the terminal's rows; page 0 only. Mode 3 while
// standard output is a terminal at least 80 columns wide, otherwise mode 1.
constexpr std::uint8_t kTextMode80 = 3;
constexpr std::uint8_t kNoTextMode80 = 1;
constexpr std::uint16_t kDefaultCursorShape = 0x0607;

// 00h: only mode 3 is provided: it clears the screen (asking a narrower
// terminal to become 80 columns wide first); other modes change nothing.
void VideoSetMode(std::uint8_t mode);
// 01h: the cursor's first and last scan line; first line bit 5 hides it.
void VideoSetCursorType(std::uint8_t first, std::uint8_t last);
// 02h: 0-based, clipped to the screen.
void VideoSetCursorPos(std::uint8_t page, std::uint8_t row, std::uint8_t col);
struct CursorInfo {
  std::uint8_t row = 0, col = 0;     // 0-based
  std::uint8_t first = 6, last = 7;  // scan lines
};
// 03h
CursorInfo VideoGetCursor(std::uint8_t page);
// 0Eh for each byte of text: CR, LF, BS and BEL act, every other byte is shown.
// Where standard output is no terminal, the text goes out in the host's
// character set (the DOS bytes in the C locale).
void VideoTeletypeText(std::string_view text);
// The same for the bytes of a file written to CON: where standard output is
// no terminal they go out as they are, not converted as messages are.
void VideoTeletypeFileBytes(std::string_view bytes);
// A name in the host's own bytes: the screen shows it as dos (code page
// 866), and where standard output is no terminal it goes out as it is, so
// that a name with a character code page 866 lacks is still that name.
void VideoTeletypeHostName(std::string_view host, std::string_view dos);
struct VideoState {
  std::uint8_t mode = kTextMode80;
  std::uint8_t columns = 80;
  std::uint8_t page = 0;
};
// 0Fh
VideoState VideoGetState();
// The screen's rows (the terminal's rows, 25 when it cannot tell).
int VideoRows();

// --- keyboard, interrupt 16h ------------------------------------------------
struct BiosKey {
  std::uint8_t ch = 0;    // character; 0 for an extended key (and for Ctrl-Break)
  std::uint8_t scan = 0;  // scan code; the extended code for an extended key
};
// 00h: waits for a key and removes it. A pending Ctrl-Break (SIGINT) is taken
// here as the empty key (0, 0) with the raw code 46h at port 60h. Once input
// has ended: Esc (1Bh, 01h).
BiosKey KbdRead();
// 01h: true and the key (left waiting) when one waits; false once input ended.
// Asks the terminal at most every few milliseconds, so it is cheap to poll.
bool KbdPeek(BiosKey& key);
// Waits until a key waits and returns it, left waiting (Esc once input ended).
// A pending Ctrl-Break raises interrupt 23h while it waits.
BiosKey KbdWaitKey();
// 02h: bit 0 right Shift, 1 left Shift, 2 a Ctrl key, 3 an Alt key, 4-7 locks.
std::uint8_t KbdShiftFlags();
// The extended flags at 0040h:0018h: bit 0 left Ctrl, 1 left Alt, 4 Scroll Lock,
// 5 Num Lock, 6 Caps Lock, 7 Ins held down.
std::uint8_t KbdExtendedFlags();
// The keyboard controller's data port 60h: the raw code of the last key taken.
std::uint8_t KbdPort60();

// --- DOS ----------------------------------------------------------------------
// 21h function 08h: one character without echo; 0 then the extended code for
// an extended key. Checks for break first; Ctrl-C (03h) raises interrupt 23h
// and, when the handler returns, waits for the next key. 1Bh once input ended.
std::uint8_t DosCharInput();
// True once standard input has ended and every key it held was taken.
bool InputEnded();

// --- the terminal -------------------------------------------------------------
// For a program that writes through DOS output (09h) and waits for a key only
// now and then: the terminal's modes stay as the shell set them and nothing
// is sent to set it up; KbdRead alone sets raw input while it waits and puts
// the modes back once it has the key. The screen model is not drawn. Called
// before the first BIOS call (a new terminal backend ends it).
void UseTerminalForKeysOnly();
// For keys only: the text (in the terminal's set) that asks for the key about
// to be read, written again on the terminal when the program goes on after a
// stop (Ctrl-Z, then fg); "" once answered.
void ShowAgainAfterStop(std::string_view text);
// For a run without a dialogue, called before the first BIOS call: keys are
// read only while standard input and standard output are both terminals;
// otherwise standard input is never read (input counts as ended) and its
// terminal keeps the shell's modes. Output that is no terminal, or a
// terminal narrower than 80 columns, gets the report as plain lines
// (plain_lines.h) instead of the teletype's bytes.
void UseTerminalForReport();

// Where a program that uses the terminal for keys only asks a question that
// waits for one key.
enum class AskPlace : std::uint8_t {
  kOutput,    // on standard output, answered from standard input
  kTerminal,  // on the controlling terminal, which gives the answer too
  kNowhere,   // no terminal and no input: nobody can answer
};
// Chooses the place for the question about to be asked: standard output
// while it is a terminal, or while standard input, no terminal, has answers
// left (piped keys); else the controlling terminal when there is one, whose
// keys (/dev/tty) are read from now on; else standard output again when
// standard input is a terminal; else nowhere.
AskPlace PrepareToAsk();
// Writes text on the controlling terminal that PrepareToAsk chose.
void WriteOnAskTerminal(std::string_view text);
// The width of the terminal that standard output is, in columns; 0 when
// standard output is no terminal (a file, a pipe) or the width is unknown.
int TerminalColumns();
// True when standard output is a terminal (not a file or a pipe).
bool OutputIsTerminal();
// SIGTERM and SIGHUP as Ctrl-Break (NoteBreak) instead of ending the program.
void TakeTerminationAsBreak(bool on);
// Brings the terminal up to date with the screen now (also done, at most about
// 30 times a second, while the program writes, and whenever it reads or polls
// for a key, and at exit).
void ScreenFlush();
// Restores the terminal (modes, cursor, input settings). Idempotent; it also
// runs as an exit procedure and on the signals that end the program.
void TerminalRestore();

}  // namespace platform
