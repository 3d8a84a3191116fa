// The running program's own path in DOS form, each component by its DOS name.
#include <string>

#include "dos.h"
#include "names/names.h"
#include "platform/host/host_calls.h"

namespace platform {

std::string ProgramPath() {
  std::string buf(256, '\0');
  for (;;) {
    const host::Result<std::size_t> n = host::ReadLink("/proc/self/exe", buf.data(), buf.size());
    if (!n.ok()) return std::string();
    if (n.value() < buf.size()) {
      buf.resize(n.value());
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
