// The replacer's walk: both masks made full path names, the files the source
// mask names, and the replacement pass over each with its target.
#pragma once

// Both masks made full path names (a failure is reported and ends the program).
void ExpandMasks();
// The files the source mask names, in the list; none found is reported as a
// failed search and ends the program.
void ListFiles();
// Replaces in every listed file, then shows the totals and ends.
[[noreturn]] void Walk();
