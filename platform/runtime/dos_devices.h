// The DOS device names, in DOS's order. A bare name among them, in any
// directory and with or without a final colon, is a device, not a file; the
// file library and drive C:'s name layer both read them here.
#pragma once

#include <array>
#include <string_view>

namespace platform {

inline constexpr std::array<std::string_view, 10> kDosDeviceNames = {
    "PRN", "LPT1", "LPT2", "LPT3", "LPT4", "AUX", "COM1", "COM2", "CON", "NUL"};

// True when upper (already upper-cased, no colon) is one of kDosDeviceNames.
constexpr bool IsDosDeviceName(std::string_view upper) {
  for (std::string_view d : kDosDeviceNames)
    if (upper == d) return true;
  return false;
}

}  // namespace platform
