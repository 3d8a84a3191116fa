// The one-line editor: edits a length-prefixed string in place at the cursor,
// with insert and overwrite modes, until a key of a caller-chosen list.
#pragma once

#include <cstdint>
#include <string_view>

#include "pstring.h"

// Edits s in a field of maxLen (>= 1) characters starting at the cursor, until
// a key matching one of the KeySpecs in terminators (mask, scan byte pairs).
// On return s holds at most maxLen characters, the cursor shape is the one at
// entry, and the last-key record and ShiftState describe the ending key.
void EditLine(PString& s, std::uint8_t maxLen, std::string_view terminators);
