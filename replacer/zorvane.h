// The replacer's main line: start-up, the buffers, the four-question dialogue,
// the expansion of both masks, the file list and the walk over it.
#pragma once

// Runs the whole program; it ends through one of its exits (exit code 0) and
// never returns. Of the arguments only a sole --help or --version is looked
// at (it prints a short text and ends); any other is not read.
int ZorvaneMain(int argc, char** argv);

// The start-up step that sizes and allocates the two buffers from the largest
// free heap block (ends through NoMemoryExit when memory is short).
void AllocateBuffers();
