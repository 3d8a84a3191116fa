// The running program as the runtime knows it: the command tail built from
// the arguments, and DOS output (function 09h) to standard output.
#pragma once

#include <string>

namespace platform {

// Called once by main() with argc/argv so that CommandTail can be built.
void SetArguments(int argc, char** argv);
// The command tail built from the arguments.
std::string CommandTail();
// 09h: writes text up to (not including) the first '$' to standard output.
void DosPrint(const char* text);

}  // namespace platform
