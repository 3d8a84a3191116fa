// Every way the replacer ends: the totals, the error report chosen by IoError,
// the failed commit, Esc during the scan, Ctrl-Break and the lack of memory;
// and the clean-up steps they share with the pass. Each exit ends the program
// with the code ExitStatus gives, but for the error report and the failed
// commit of a walk of the command line, which end that walk only (WalkEnded).
#pragma once

#include <string>
#include <string_view>

#include "replacer/state.h"

// Closes the reader, then the writer (writing out its buffer); IoError is the writer's result.
void CloseBoth();
// Before the close of an exit: output not yet finished is given up, so that
// closing it names nothing and an existing target keeps its content.
void AbandonOutput();
// Removes output that the current file's writer created and has not finished
// (never in place); IoError is 0 afterwards.
void DiscardOutput();

// The exit code: 0 on every path of the dialogue; for answers from the
// command line 0 once every file was done, else 1 (a file failed, or the run
// was stopped).
int ExitStatus();
// Thrown by the error report and the failed commit of a walk of the command
// line, once its files are closed, to WalkAll, which goes on with the next
// FILE; it never leaves the replacer.
struct WalkEnded {};
// Writes the name a report gives the file name stands for: on the screen its
// DOS name and extension; to a file or a pipe the path the user gave for it,
// in the host's bytes.
void WriteName(std::string_view name);
[[noreturn]] void ShowTotals();
// The memory message that NoMemoryExit writes.
inline constexpr char kNoMemoryText[] = "\r\n\nNot enougth of memory!\a\r\n";
[[noreturn]] void NoMemoryExit();
// Reports IoError (not 0) for name, gives up the file's output and ends the
// walk.
[[noreturn]] void ReportIoErrorAndEndWalk(std::string_view name, ReportKind kind);
// Returns at once while IoError is 0; otherwise ReportIoErrorAndEndWalk.
void EndWalkOnIoError(std::string_view name, ReportKind kind);
// Returns at once while IoError is 0; otherwise reports the failed commit and
// ends the walk.
void EndWalkOnFailedCommit();
// Esc during the scan: the file's output is given up, then the totals.
[[noreturn]] void EscExit();
// The interrupt 23h handler: Ctrl-Break, Ctrl-C, and SIGTERM/SIGHUP taken as breaks.
[[noreturn]] void BreakHandler();
