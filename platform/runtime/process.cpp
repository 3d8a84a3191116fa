// The running program: the command tail built from its arguments, and the
// dollar-terminated output of DOS function 09h (in the host's character set).
#include "process.h"

#include <cstring>
#include <string>
#include <vector>

#include "charset.h"
#include "host_io.h"
#include "vectors.h"

namespace platform {

namespace {
std::vector<std::string> g_args;
}  // namespace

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
  std::string_view out(text, end ? static_cast<std::size_t>(end - text) : std::strlen(text));
  // The DOS world's text in the host's character set, on a terminal, in a
  // file or a pipe alike. A text that needs no conversion (the memory
  // message) goes out without an allocation.
  std::string shown;
  if (!charset::SameInHostSet(out)) out = shown = charset::MessageForHost(out);
  text = out.data();
  std::size_t n = out.size();
  while (n > 0) {
    ssize_t w = io::WriteSome(1, text, n);
    if (w <= 0) return;  // a closed or broken standard output shows nothing
    text += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace platform
