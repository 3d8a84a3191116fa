// The running program's own path in DOS form, each component by its DOS name.
#include <unistd.h>

#include <string>

#include "dos.h"
#include "names/names.h"

namespace platform {

std::string ProgramPath() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  if (buf.empty() || buf.front() != '/') return std::string();
  std::string dos = "C:\\" + DosPathOf(buf);
  // A DOS program path holds at most 254 characters; a longer one is unknown
  // rather than cut into the name of another file.
  if (dos.size() > 254) return std::string();
  return dos;
}

}  // namespace platform
