// Sending the source's lines to the work files: every line that holds
// ContextText goes whole to MovedFile, in delete mode every other one to
// KeptFile, each with its own terminator, whatever the line's length.
#pragma once

// Both work on the open SourceFile, MovedFile and (delete mode) KeptFile with
// their buffers attached, set FoundCount to the lines moved, and end the
// program through ExitOnIoError on a failure. They write the same bytes to the same
// files. A line longer than the buffers is looked through first and then read
// again from its start as it is copied, so memory stays that of the buffers.

// Line by line through ReadLine and WriteLine, a long line piece by piece.
void SelectLinesByLine();
// Searches the source's buffer for the context and finds a line only around a
// hit; after a hit the next lines are looked at whole while they hold it (dense
// text). Neighbouring lines bound for one file go out in one write. Needs a
// source buffer of at least kMinFastWindow bytes.
void SelectLinesFast();
inline constexpr unsigned kMinFastWindow = 512;
