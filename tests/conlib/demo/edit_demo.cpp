// A small program for the terminal tests: shows its process id, edits "abc"
// with the line editor (Esc and Enter end it) and shows the result and the
// scan code of the ending key. Ctrl-C ends it through the default break
// handling (exit code 255); with --term-as-break SIGTERM and SIGHUP do too.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "conlib/editor.h"
#include "conlib/keyboard.h"
#include "conlib/screen.h"
#include "platform/bios/bios.h"
#include "platform/runtime/runtime.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--term-as-break") == 0)
    platform::TakeTerminationAsBreak(true);
  ConsoleInit();
  WriteStrLn("pid=" + std::to_string(getpid()));
  WriteStr("Edit: ");
  PString s("abc");
  EditLine(s, 20, std::string("\x00\x01\x00\x1c", 4));
  char scan[8];
  std::snprintf(scan, sizeof scan, "%02X", LastScan);
  WriteStrLn("");
  WriteStrLn("Result: [" + s.str() + "] scan=" + scan);
  platform::Halt(0);
}
