// The four answers of a run, from the dialogue or from the command line
// (SEARCH REPLACE SOURCE [TARGET], the texts with C-style escapes), and the
// one step at which they become the run's, shared by both ways in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "conlib/pstring.h"

struct Answers {
  PString Search;
  PString Replacement;
  PString SourceMask;
  PString TargetMask;
};

// The bytes text stands for, with the escapes \r, \n, \t, \\ and \xHH (two
// hex digits); false, and why, for any other use of a backslash.
bool DecodeEscapes(std::string_view text, std::string& bytes, std::string& why);
// The answers that SEARCH REPLACE SOURCE [TARGET] give: TARGET defaults to
// SOURCE; the texts hold 1 to 79 and 0 to 79 bytes once decoded, the masks 1
// to 255 characters. False, and why, when the arguments do not fit.
bool ParseArguments(const std::vector<std::string>& args, Answers& answers, std::string& why);
// ParseArguments, or, when the arguments do not fit, why and the usage on
// standard error and the end of the program with exit code 2.
Answers AnswersFromArguments(const std::vector<std::string>& args);
// The answers become the run's: the search and replacement texts as the
// files are searched and written, and the two masks as given.
void SetAnswers(const Answers& answers);
