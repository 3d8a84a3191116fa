// Console output of the line mover. At a terminal every text goes to standard
// output through DOS's dollar-terminated print, so a text shows up to its
// first '$'; to a file or a pipe the report goes as plain lines, whole, and
// each error line to standard error as well.
#pragma once

#include <string>
#include <string_view>

#include "conlib/pstring.h"

// Prints text whole (a "$" in a name included) as DOS output does.
void Say(std::string_view text);
// Text of the DOS world, whole, to standard output in the host's character
// set (a line of the plain report).
void SayPlain(std::string_view text);
// Text of the DOS world, whole, to standard error in the host's set.
void SayToStandardError(std::string_view text);
// name with each control character written as an escape (\t, \n, \r, \e,
// \xHH), so that a shown name never moves the cursor or ends a line.
std::string Printable(std::string_view name);
// The last 45 characters of a file name, as messages show it; upper-cased
// (code page 866 letters included; only Latin ones when the run works on host
// bytes) when upper is set.
PString NameForDisplay(std::string_view name, bool upper);
