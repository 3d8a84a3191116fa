// The progress line of the file being replaced: its start with the file's
// name, and the count field that the scan and the exits bring up to date.
#pragma once

// From the start of a line (a new one unless in place): "Count of replace in
// NAME: " and the count field.
void StartProgressLine();
// Draws the count field of the progress line and moves back to its start.
void DrawProgressField();
// Brings the progress field up to the current count when a redraw was put off.
void RedrawProgressIfStale();
