// The PC keyboard's scan codes that the code names: the keys the line
// editor and the programs tell apart, the keys terminals send as escape
// sequences, and Scroll Lock, whose code Ctrl-Break leaves in the keyboard
// port. The terminal's key decoder and the console library both read them
// here; the layout table of the key decoder keeps the rest by position.
#pragma once

#include <cstdint>

namespace platform::scan {

inline constexpr std::uint8_t kEsc = 0x01;
inline constexpr std::uint8_t k6 = 0x07;
inline constexpr std::uint8_t kMinus = 0x0C;
inline constexpr std::uint8_t kBackspace = 0x0E;
inline constexpr std::uint8_t kTab = 0x0F;
inline constexpr std::uint8_t kY = 0x15;
inline constexpr std::uint8_t kO = 0x18;
inline constexpr std::uint8_t kRightBracket = 0x1B;
inline constexpr std::uint8_t kEnter = 0x1C;
inline constexpr std::uint8_t kD = 0x20;
inline constexpr std::uint8_t kBackslash = 0x2B;
inline constexpr std::uint8_t kN = 0x31;
inline constexpr std::uint8_t kSpace = 0x39;
inline constexpr std::uint8_t kF1 = 0x3B;
inline constexpr std::uint8_t kF2 = 0x3C;
inline constexpr std::uint8_t kF3 = 0x3D;
inline constexpr std::uint8_t kF4 = 0x3E;
inline constexpr std::uint8_t kF5 = 0x3F;
inline constexpr std::uint8_t kF6 = 0x40;
inline constexpr std::uint8_t kF7 = 0x41;
inline constexpr std::uint8_t kF8 = 0x42;
inline constexpr std::uint8_t kF9 = 0x43;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kScrollLock = 0x46;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kCenter = 0x4C;  // keypad 5 without Num Lock
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;

}  // namespace platform::scan
