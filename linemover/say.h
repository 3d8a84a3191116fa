// Console output of the line mover: every text goes to standard output through
// DOS's dollar-terminated print, so a text shows up to its first '$'.
#pragma once

#include <string_view>

#include "conlib/pstring.h"

// Stores text with a '$' after it and prints it.
void Say(std::string_view text);
// The last 45 characters of a file name, as messages show it; upper-cased
// (code page 866 letters included; only Latin ones when the run works on host
// bytes) when upper is set.
PString NameForDisplay(std::string_view name, bool upper);
