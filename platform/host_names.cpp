// PROVISIONAL: a minimal resolver (drive letter dropped, '\' -> '/'), to be
// replaced by the full name mapping.
#include "host_names.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

namespace platform {

std::uint8_t ResolveName(const char* dosName, ResolveFor purpose, HostName& out) {
  out = HostName{};
  std::string s(dosName);
  if (s.size() >= 2 && s[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(s[0])) != 'C') return 15;
    s.erase(0, 2);
  }
  for (char& c : s)
    if (c == '\\') c = '/';
  if (s.empty()) s.assign(1, '.');
  out.path = s;
  struct stat st;
  out.exists = ::stat(s.c_str(), &st) == 0;
  if (!out.exists && purpose == ResolveFor::Lookup) return 2;
  return 0;
}

void NoteDirChanged(const std::string&) {}

}  // namespace platform
