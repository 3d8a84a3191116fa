// The one shared result code of the file access library: 0, a DOS error
// number, 14 for a short write, 150+ for device failures, 203 for no memory.
#pragma once

#include <cstdint>

extern std::uint8_t IoError;

// The values the programs tell apart; every other one gets a general message.
constexpr std::uint8_t IoFileNotFound = 2;
constexpr std::uint8_t IoPathNotFound = 3;
constexpr std::uint8_t IoAccessDenied = 5;
constexpr std::uint8_t IoDiskFull = 14;  // a write transferred fewer bytes than asked
constexpr std::uint8_t IoNotSameDevice = 17;
constexpr std::uint8_t IoNoMoreFiles = 18;
constexpr std::uint8_t IoNotReady = 152;  // 150 + critical error 2: drive not ready
constexpr std::uint8_t IoNoMemory = 203;
