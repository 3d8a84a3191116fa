// The attribute and date rules the services share: the DOS attribute byte of
// a host entry and the packed DOS date and time of a host time.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <string_view>

namespace platform {

// The DOS attribute byte of an entry: 10h directory, 20h regular file, 01h
// without the owner's write bit, 02h for names starting with '.'. 0 for
// anything else (FIFOs, sockets, devices), which DOS never sees.
std::uint8_t AttrFromStat(const struct stat& st, std::string_view leaf);
// The packed DOS date and time of a host time, in local time (1980-2107).
void PackDosTime(time_t t, std::uint16_t& time, std::uint16_t& date);

}  // namespace platform
