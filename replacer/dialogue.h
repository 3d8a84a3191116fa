// The replacer's dialogue: the four questions and the space bar that
// confirms them.
#pragma once

// The four questions, repeated until the space bar confirms them, then the
// answers become the run's (SetAnswers), the texts in the host's character
// set (TypedInHostSet); Esc or an empty search text ends the program with the
// totals.
void RunDialogue();
