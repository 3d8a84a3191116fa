// Where the overwrite question is asked: on standard output as always, on the
// controlling terminal when standard output is no terminal (the report stays
// on standard output), or nowhere when there is no terminal and no input.
#pragma once

#include <string_view>

// Shows the question where its user is: asked as it stands on a terminal,
// or, on standard output that is no terminal (answers piped in), as plain,
// the line the plain report holds. False when nobody can answer: the
// question is then printed on standard output with its line end, and the
// answer is no.
bool AskWhereTheUserIs(std::string_view asked, std::string_view plain);
// After the answer (yes is true): ends the question's line on a terminal of
// its own; in a plain report the line ends with the answer, Y or N, and a
// no goes to standard error as well.
void EndQuestionLine(bool yes);
