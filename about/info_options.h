// The two options every Linux program answers, --help and --version, given
// as the only argument: the text goes to standard output and the program
// ends (exit code 0) before it touches the terminal or any file.
#pragma once

// Answers --help with help (ending in '$', as DosPrint takes it) and
// --version with "<program> <version of the package>", then ends the
// program; returns for any other call.
void AnswerInfoOptions(int argc, char** argv, const char* program, const char* help);
