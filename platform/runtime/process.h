// The running program as the runtime knows it: its arguments, the DOS command
// tail rebuilt from them, DOS output (function 09h) to standard output, and
// text for standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Called once by main() with argc/argv so that CommandTail can be built.
void SetArguments(int argc, char** argv);
// The arguments after the program's name, as the shell passed them.
const std::vector<std::string>& Arguments();
// The command tail a DOS user would have typed for these arguments (see
// RebuildCommandTail).
std::string CommandTail();
// The shell has taken away the quotes its user typed; they are put back where
// they must have stood, so that a grammar of quotes reads the arguments as
// given: around every argument that holds a blank or a quote or is empty
// (such an argument came in quotes), and, when none does, around the last
// one, unless that is a lone m or M in second place. The first argument (the
// source) stays as it is, and so does every other argument.
std::string RebuildCommandTail(const std::vector<std::string>& args);
// 09h: writes text up to (not including) the first '$' to standard output.
void DosPrint(const char* text);
// As DosPrint, for a text given whole: a '$' in it (in a name) is shown.
void DosPrintWhole(std::string_view text);
// Writes text, whole and as it is (no '$' ends it, nothing is converted), to
// standard output.
void WriteStandardOutput(std::string_view text);
// Writes text, whole, to standard error.
void WriteStandardError(std::string_view text);

}  // namespace platform
