// The keys the programs and the line editor tell apart by scan code, the
// Ctrl-C character, and the Ctrl-Break interrupt (23h) that both take over.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t kScanEsc = 0x01;
inline constexpr std::uint8_t kScanY = 0x15;
inline constexpr std::uint8_t kScanO = 0x18;
inline constexpr std::uint8_t kScanD = 0x20;
inline constexpr std::uint8_t kScanN = 0x31;
inline constexpr std::uint8_t kScanSpace = 0x39;

inline constexpr std::uint8_t kCtrlC = 0x03;

inline constexpr std::uint8_t kBreakInterrupt = 0x23;
