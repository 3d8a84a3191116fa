// The line-moving pass: opening the source and the work files, sending each
// line to KELMITH.MST or KELMITH.OUT, putting the files in their places with
// the overwrite question; the first failed file operation ends it (check_io.h).
#pragma once

#include <cstdint>
#include <string_view>

// The whole pass; returns only when every step of it succeeded.
void MoveLines();
// Asks before an existing name is replaced: Y or O erases it and returns,
// N (or the end of piped input) erases the work files and ends the program.
void ConfirmOverwrite(std::string_view name);
