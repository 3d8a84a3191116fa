// Code page 866: the glyph rows checked against the characters they show, and
// every byte through Unicode and back.
#include "platform/bios/cp866.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using platform::Cp866ToUnicode;
using platform::UnicodeToCp866;

// Consecutive bytes starting at `first` show the characters of `glyphs`.
void ExpectRun(int first, std::u32string_view glyphs) {
  // Both sides count whole characters: the view holds one char32_t per glyph, so glyph i belongs
  // to byte first + i.
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const int b = first + static_cast<int>(i);
    EXPECT_EQ(Cp866ToUnicode(static_cast<std::uint8_t>(b)), glyphs[i]) << std::hex << b;
  }
}

// The runs join without a gap. The 31 glyphs from 0x01 end at 0x1F, the next 95 end at 0x7E, and
// the 48 from 0xB0 end at 0xDF, so a glyph dropped from a string leaves a byte unchecked.
TEST(Cp866, GlyphRuns) {
  ExpectRun(0x01, U"☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  ExpectRun(0x20,
            U" !\"#$%&'()*+,-./"
            U"0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~");
  ExpectRun(0x7F, U"⌂");
  ExpectRun(0x80, U"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп");
  ExpectRun(0xB0, U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀");
  ExpectRun(0xE0, U"рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00A0");
  EXPECT_EQ(Cp866ToUnicode(0x00), U' ');
}

// A result of -1 means the code page lacks the character. Two characters may share a byte: U+007F
// and the house glyph both give 0x7F.
TEST(Cp866, Reverse) {
  struct Row {
    char32_t c;
    int byte;
  } rows[] = {
      {U'\0', 0x00}, {U'A', 0x41}, {U'~', 0x7E}, {U'\x7F', 0x7F}, {U'А', 0x80}, {U'я', 0xEF},
      {U'ё', 0xF1},  {U'☺', 0x01}, {U'▼', 0x1F}, {U'⌂', 0x7F},    {U'│', 0xB3}, {U'\u00A0', 0xFF},
      {U'€', -1},    {U'é', -1},   {U'😀', -1},   {U'\u0100', -1},
  };
  for (const Row& r : rows) EXPECT_EQ(UnicodeToCp866(r.c), r.byte) << std::hex << unsigned(r.c);
}

TEST(Cp866, EveryByteComesBack) {
  // Byte 0 is left out because it shows as a space, and a space goes back to 0x20.
  for (int b = 1; b < 0x100; ++b)
    EXPECT_EQ(UnicodeToCp866(Cp866ToUnicode(static_cast<std::uint8_t>(b))), b) << std::hex << b;
}

}  // namespace
