// The replacer's steps from start-up to the walk, in the order its main line
// takes them: the screen, the break handler, its own name, the banner, the
// buffers, the four questions, the masks, the file list and the walk.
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
// The four questions, repeated until the space bar confirms them, then the
// answers become the run's (SetAnswers), the texts in the host's character
// set (TypedInHostSet); Esc or an empty search text ends the program with the
// totals.
void RunDialogue();
// Both masks made full path names (a failure is reported and ends the program).
void ExpandMasks();
// The files the source mask names, in the list; none found is reported as a
// failed search and ends the program.
void ListFiles();
// Replaces in every listed file, then shows the totals and ends.
[[noreturn]] void Walk();
