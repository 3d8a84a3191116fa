// The replacer's entry: start-up, the buffers, the four answers (from the
// dialogue, or from the command line), the expansion of both masks, the file
// list and the walk over it.
#pragma once

// Runs the whole program; it ends through one of its exits and never
// returns. Without arguments it asks its four questions (exit code 0 on
// every path); a sole --help or --version prints a short text and ends; any
// other arguments are [-t TARGET] SEARCH REPLACE FILE..., and the exit code
// tells the outcome (see ExitStatus; 2 for arguments that do not fit).
[[noreturn]] int ZorvaneMain(int argc, char** argv);
