// Where the overwrite question is asked: on standard output as always, on the
// controlling terminal when standard output is no terminal (the report stays
// on standard output), or nowhere when there is no terminal and no input.
#pragma once

#include <string_view>

// Shows the question where its user is. False when nobody can answer: the
// question is then printed on standard output with its line end, and the
// answer is no.
bool AskWhereTheUserIs(std::string_view question);
// After the answer: ends the question's line on a terminal of its own.
void EndQuestionLine();
