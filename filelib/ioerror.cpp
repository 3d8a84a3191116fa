/*
 * Defines the single result variable that the library's routines share.
 */
#include "ioerror.h"

std::uint8_t IoError = 0;
