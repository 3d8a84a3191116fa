// The running program: its arguments, the command tail rebuilt from them,
// the dollar-terminated output of DOS function 09h (in the host's character
// set), and standard error.
#include "process.h"

#include <cstring>
#include <string>
#include <vector>

#include "charset.h"
#include "host_io.h"
#include "interrupts.h"

namespace platform {

namespace {

std::vector<std::string> g_args;

// An argument that the shell can only have been given in quotes.
bool CameQuoted(const std::string& arg) {
  return arg.empty() || arg.find_first_of(" \"") != std::string::npos;
}

bool IsLoneM(const std::string& arg) {
  return arg == "m" || arg == "M";
}

}  // namespace

void SetArguments(int argc, char** argv) {
  g_args.clear();
  for (int i = 1; i < argc; ++i) g_args.emplace_back(argv[i] ? argv[i] : "");
}

const std::vector<std::string>& Arguments() {
  return g_args;
}

std::string CommandTail() {
  return RebuildCommandTail(g_args);
}

std::string RebuildCommandTail(const std::vector<std::string>& args) {
  bool anyQuoted = false;
  for (std::size_t i = 1; i < args.size(); ++i) anyQuoted = anyQuoted || CameQuoted(args[i]);
  std::string tail;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) tail.push_back(' ');
    bool quote = i > 0 && CameQuoted(args[i]);
    if (!anyQuoted && i > 0 && i + 1 == args.size()) quote = !(i == 1 && IsLoneM(args[i]));
    if (quote) tail.push_back('"');
    tail += args[i];
    if (quote) tail.push_back('"');
  }
  return tail;
}

void DosPrint(const char* text) {
  const char* end = std::strchr(text, '$');
  DosPrintWhole(
      std::string_view(text, end ? static_cast<std::size_t>(end - text) : std::strlen(text)));
}

void DosPrintWhole(std::string_view out) {
  CheckBreak();
  // The DOS world's text in the host's character set, on a terminal, in a
  // file or a pipe alike. A text that needs no conversion (the memory
  // message) goes out without an allocation.
  std::string shown;
  if (!charset::SameInHostSet(out)) out = shown = charset::MessageForHost(out);
  // A closed or broken output shows nothing.
  io::WriteAll(1, out.data(), out.size());
}

void WriteStandardOutput(std::string_view text) {
  io::WriteAll(1, text.data(), text.size());
}

void WriteStandardError(std::string_view text) {
  io::WriteAll(2, text.data(), text.size());
}

}  // namespace platform
