// The one shared result code of the file access library: 0, a DOS error
// number, 14 for a short write, 150+ for device failures, 203 for no memory.
#pragma once

#include <cstdint>

extern std::uint8_t IoError;
