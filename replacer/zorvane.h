// The replacer's entry: start-up, the buffers, the four-question dialogue,
// the expansion of both masks, the file list and the walk over it.
#pragma once

// Runs the whole program; it ends through one of its exits (exit code 0) and
// never returns. Of the arguments only a sole --help or --version is looked
// at (it prints a short text and ends); any other is not read.
[[noreturn]] int ZorvaneMain(int argc, char** argv);
