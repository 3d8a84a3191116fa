// The keys the programs and the line editor tell apart by scan code, the
// Ctrl-C character, and the Ctrl-Break interrupt (23h) that both take over.
#pragma once

#include <cstdint>

#include "platform/runtime/scan_codes.h"

inline constexpr std::uint8_t kScanEsc = platform::scan::kEsc;
inline constexpr std::uint8_t kScanY = platform::scan::kY;
inline constexpr std::uint8_t kScanO = platform::scan::kO;
inline constexpr std::uint8_t kScanD = platform::scan::kD;
inline constexpr std::uint8_t kScanN = platform::scan::kN;
inline constexpr std::uint8_t kScanSpace = platform::scan::kSpace;

inline constexpr std::uint8_t kCtrlC = 0x03;

inline constexpr std::uint8_t kBreakInterrupt = 0x23;
