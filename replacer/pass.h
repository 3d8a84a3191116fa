// The replacement pass over one file: where the result goes (a separate
// target, the work file or the file itself), the scan that copies the source
// while replacing every occurrence, the commit, and the fall-back to in place.
#pragma once

// Processes the current element (SourceName, TargetName, CurrentSize set).
// Returns when the file is done; ends the program on Esc and on every error.
void ReplaceFile();
// Sets OutputMode and WorkName for the current file; may print "\r\n".
void ChooseOutput();
