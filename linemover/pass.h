// The line-moving pass: opening the source and the work files, sending each
// line to KELMITH.MST or KELMITH.OUT, putting the files in their places with
// the overwrite question, and ending on the first failed file operation.
#pragma once

#include <cstdint>
#include <string_view>

// The whole pass; returns only when every step of it succeeded.
void MoveLines();
// When IoError is not 0: writes the error message for name and kind (OpRead,
// OpWrite), a bell and a line end, and ends the program at once (exit code 0).
void CheckIo(std::string_view name, std::uint8_t kind);
// Asks before an existing name is replaced: Y or O erases it and returns,
// N (or the end of piped input) erases the work files and ends the program.
void ConfirmOverwrite(std::string_view name);
