// The line mover's error reporter: turns the file library's IoError, the kind
// of operation that failed and the file's name into one line of English.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conlib/pstring.h"

// Kinds of operation named in the general message.
constexpr std::uint8_t OpRead = 0;
constexpr std::uint8_t OpWrite = 1;
constexpr std::uint8_t OpExecute = 2;

// The message for the current IoError (empty when it is 0), without the
// bell and line end the caller adds. Reads IoError and leaves it alone.
PString DosErrorText(std::uint8_t kind, std::string_view name);

// The same message for a name as the user gave it, which may hold blanks
// (the DOS message's name parts drop them): the file is named by its drive
// and its own name, blanks kept, or, when whole is set (a plain report to a
// file or a pipe), by the whole of name, the path the user gave. Reads
// IoError and leaves it alone.
std::string ShownErrorText(std::uint8_t kind, std::string_view name, bool whole);
