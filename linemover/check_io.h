// The line mover's error check, which the pass and the line selection share:
// a failed file operation ends the program with its message.
#pragma once

#include <cstdint>
#include <string_view>

// When IoError is not 0: writes the error message for name and kind (OpRead,
// OpWrite), a bell and a line end, and ends the program at once (exit code 0).
void CheckIo(std::string_view name, std::uint8_t kind);
