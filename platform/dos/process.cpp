// The running program: its own path in DOS form, the command tail built from
// the arguments, and the dollar-terminated output of DOS function 09h.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "dos.h"
#include "name_table.h"
#include "platform/runtime/host_io.h"
#include "platform/runtime/vectors.h"

namespace platform {

namespace {
std::vector<std::string> g_args;
}  // namespace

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

void SetArguments(int argc, char** argv) {
  g_args.clear();
  for (int i = 1; i < argc; ++i) g_args.emplace_back(argv[i] ? argv[i] : "");
}

// The shell took away the quotes the user typed around the last argument (the
// context); they are put back when there are two or more arguments, so that a
// context with blanks stays one piece.
std::string CommandTail() {
  std::string tail;
  for (std::size_t i = 0; i < g_args.size(); ++i) {
    if (i) tail.push_back(' ');
    bool quote = g_args.size() >= 2 && i + 1 == g_args.size();
    if (quote) tail.push_back('"');
    tail += g_args[i];
    if (quote) tail.push_back('"');
  }
  return tail;
}

void DosPrint(const char* text) {
  CheckBreak();
  const char* end = std::strchr(text, '$');
  std::size_t n = end ? static_cast<std::size_t>(end - text) : std::strlen(text);
  while (n > 0) {
    ssize_t w = io::WriteSome(1, text, n);
    if (w <= 0) return;  // a closed or broken standard output shows nothing
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace platform
