// The replacer's start-up, in the order its main line takes the steps: the
// screen, the break handler, its own name, the banner and the buffers.
#pragma once

// Only the 80-column text modes 2, 3 and 7 will do; any other is switched to
// 3, and a screen that refuses ends the program with its message.
void CheckScreen();
// Saves interrupt 23h and puts the replacer's break handler in its place;
// SIGTERM and SIGHUP stop the program the way Ctrl-Break does.
void InstallBreakHandler();
// The program's own file, spelled as the walk spells source names, and its
// host identity, so that no mask can make the program rewrite itself.
void LearnOwnName();
void ShowBanner();
// Sizes and allocates the two buffers from the largest free heap block (ends
// through NoMemoryExit when memory is short).
void AllocateBuffers();
