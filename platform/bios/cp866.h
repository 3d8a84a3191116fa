// Code page 866: the screen's 256 glyphs as Unicode (PC glyphs for 01h-1Fh),
// and the way back for typed characters. The one table lives in cp866.cpp;
// 00h shows as a blank (U+0020).
#pragma once

#include <cstdint>

namespace platform {

char32_t Cp866ToUnicode(std::uint8_t byte);
// The code page 866 byte of a Unicode character, or -1 when it has none.
int UnicodeToCp866(char32_t c);

}  // namespace platform
