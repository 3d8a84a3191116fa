// Screen output of the console library: video mode, the display page, the
// cursor (1-based position and scan-line shape) and text through the BIOS
// teletype. Calls only the BIOS stand-in in platform/bios.h.
#pragma once

#include <cstdint>
#include <string_view>

// The display page every cursor call addresses; set by ConsoleInit.
extern std::uint8_t ActivePage;
// 1 when the last SetVideoMode read back another mode than it asked for.
extern std::uint8_t ModeSetFailed;

// How the program uses the terminal, set before the first screen or key call:
// UseTerminalForKeysOnly leaves the shell's modes except while a key is read;
// UseTerminalForReport, for a run without a dialogue, reads keys only while
// standard input and output are both terminals, and writes to output that is
// no terminal plain lines: each line once it is ended, as the screen shows
// it, without empty lines, redraws or bells;
// TakeTerminationAsBreak takes SIGTERM and SIGHUP as Ctrl-Break.
void UseTerminalForKeysOnly();
void UseTerminalForReport();
void TakeTerminationAsBreak(bool on);
// The width of the terminal that standard output is; 0 when it is none.
int TerminalColumns();
// True when standard output is a terminal; false for a file or a pipe.
bool OutputIsTerminal();

// ActivePage := GetActivePage. Run once at start-up.
void ConsoleInit();
std::uint8_t GetVideoMode();
// Sets the mode unless it is already current and force is not 1; writes ModeSetFailed.
void SetVideoMode(std::uint8_t mode, std::uint8_t force);
std::uint8_t GetActivePage();

// Coordinates are 1-based: column 1 is the leftmost, row 1 the top row.
void SetCursorPos(std::uint8_t col, std::uint8_t row);
std::uint8_t CursorColumn();
std::uint8_t CursorRow();
// High byte: first scan line, low byte: last one; first line 20h hides the cursor.
std::uint16_t GetCursorShape();
void SetCursorShape(std::uint16_t shape);
// 1-8: a block of that many lines at the bottom of an 8-line cell; 0 hides it.
void SetCursorSize(std::uint8_t lines);

// Each character through the teletype (CR, LF, BS and BEL act, others show).
void WriteStr(std::string_view s);
// WriteStr(s), then CR LF.
void WriteStrLn(std::string_view s);
// The characters before the first zero byte.
void WriteZ(const char* p);
// A name in the host's own bytes (host) and as the screen spells it (dos):
// to a file or a pipe it goes out as the host has it, on the screen as dos.
void WriteHostName(std::string_view host, std::string_view dos);
