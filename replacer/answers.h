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
// SOURCE; the texts hold 1 to 79 and 0 to 79 characters of the DOS world once
// decoded, and stay in the host's bytes, as the files are searched; the
// masks, 1 to 255 characters, are taken into code page 866 as DOS names are.
// False, and why, when the arguments do not fit.
bool ParseArguments(const std::vector<std::string>& args, Answers& answers, std::string& why);
// ParseArguments, or, when the arguments do not fit, why and the usage on
// standard error and the end of the program with exit code 2.
Answers AnswersFromArguments(const std::vector<std::string>& args);
// Typed answers with their texts, typed in code page 866, in the bytes the
// host's files use: converted once, when they are final. A text of ASCII, any
// text in the C locale, and one with a character the host's set lacks stay as
// they are.
Answers TypedInHostSet(Answers typed);
// The answers become the run's: the search and replacement texts as the
// files are searched and written, and the two masks in code page 866.
void SetAnswers(const Answers& answers);
