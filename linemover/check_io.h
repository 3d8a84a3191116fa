// The line mover's error check, which the pass and the line selection share:
// a failed file operation ends the program with its message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "filelib/ioerror.h"

// Writes the error message of IoError (not 0) for name and kind (OpRead,
// OpWrite) and ends the program at once with exit code 1. At a terminal the
// message ends in a bell and CR LF; to a file or a pipe it is a plain line,
// which goes to standard error as well, and names the file by the path the
// user gave.
[[noreturn]] void ReportIoErrorAndExit(std::string_view name, std::uint8_t kind);
// Returns at once while IoError is 0; otherwise ReportIoErrorAndExit.
inline void ExitOnIoError(std::string_view name, std::uint8_t kind) {
  if (IoError != 0) ReportIoErrorAndExit(name, kind);
}
// An error line: at a terminal terminalText with a bell and CR LF; to a file
// or a pipe plainText and LF, on standard output and standard error.
void SayErrorLine(std::string_view terminalText, std::string_view plainText);
// The name the user knows a file of the run by (DOS world spelling): the
// source as given, the work files in its directory as given, the final name
// as spelled; any other name as it is.
std::string ShownNameOf(std::string_view name);
