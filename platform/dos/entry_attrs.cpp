// The attribute and date rules the services share.
#include "entry_attrs.h"

namespace platform {

std::uint8_t AttrFromStat(const struct stat& st, std::string_view leaf) {
  std::uint8_t a;
  if (S_ISDIR(st.st_mode))
    a = 0x10;
  else if (S_ISREG(st.st_mode))
    a = 0x20;
  else
    return 0;
  if (!(st.st_mode & S_IWUSR)) a |= 0x01;
  // The entries "." and ".." do not count as hidden, so a search without 02h can still list them.
  if (!leaf.empty() && leaf.front() == '.' && leaf != "." && leaf != "..") a |= 0x02;
  return a;
}

void PackDosTime(time_t t, std::uint16_t& time, std::uint16_t& date) {
  struct tm tm {};
  if (!::localtime_r(&t, &tm) || tm.tm_year < 80) {
    time = 0;
    date = (1 << 5) | 1;  // 1 January 1980, the first day DOS can tell
    return;
  }
  // The year field has seven bits counted from 1980, so later times stop at 31 December 2107,
  // 23:59:58.
  if (tm.tm_year > 80 + 127) {
    time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  // Seconds are halved to fit five bits: 13:45:30 packs as 13, 45 and 15, giving 6DAFh.
  time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

}  // namespace platform
