// The replacer's walk: both masks made full path names, the files the source
// mask names, the replacement pass over each with its target, and the run
// over the dialogue's answers or over each FILE of the command line.
#pragma once

// Both masks made full path names (a failure is reported and ends the walk).
void ExpandMasks();
// The files the source mask names, in the list; none found is reported as a
// failed search and ends the walk.
void ListFiles();
// Replaces in every listed file.
void Walk();
// The whole run, then the totals and the end: the dialogue's masks in one
// walk, or one walk for each FILE of the command line, where a failure ends
// the walk of its FILE and the run goes on with the next.
[[noreturn]] void WalkAll();
