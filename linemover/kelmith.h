// The line mover's main sequence: console and file library start-up, then
// the program's own start-up, the command line, the pass and the close.
#pragma once

// Never returns: every way out ends the process (exit code 0 done, 1 failed
// or not written, 2 a wrong call; 255 when a Ctrl-Break or Ctrl-C reaches the
// runtime's default break handling).
[[noreturn]] int KelmithMain(int argc, char** argv);
