// The answers of a run, from the dialogue or from the command line
// ([-t TARGET] SEARCH REPLACE FILE..., the texts with C-style escapes), and
// the one step at which they become the run's, shared by both ways in.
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

// One FILE of the command line: what its walk lists, and how reports name it.
struct FileArgument {
  // The DOS name of the existing host path given, else the DOS mask given
  // (its directory, when that is an existing host path, by its DOS name).
  PString Mask;
  // In the host's bytes, for reports: the argument as given, and its
  // directory part ("" or ending in a separator), which the host name of
  // each file a mask finds follows.
  std::string Given;
  std::string GivenDir;
  // The argument names an existing host entry: its reports name it as given.
  bool HostPath = false;
};

// The command line: the texts, the FILE arguments and the target.
struct CommandLine {
  PString Search;
  PString Replacement;
  std::vector<FileArgument> Files;
  // -t TARGET: the DOS target (name, mask or device) for every FILE; without
  // it each file is rewritten under its own name.
  bool TargetGiven = false;
  PString Target;
  // The target as given, in the host's bytes, for reports.
  std::string TargetShown;
};

// The bytes text stands for, with the escapes \r, \n, \t, \\ and \xHH (two
// hex digits); false, and why, for any other use of a backslash.
bool DecodeEscapes(std::string_view text, std::string& bytes, std::string& why);
// The command line [-t TARGET | --target=TARGET] [--] SEARCH REPLACE FILE...
// (options anywhere before "--"): the texts hold 1 to 79 and 0 to 79
// characters of the user's set once decoded, and stay in the host's bytes,
// as the files are searched. A FILE that names an existing host entry is
// that entry; any other is a DOS mask. A plain TARGET name takes one FILE.
// False, and why, when the arguments do not fit; looks at the file system
// only to tell which names exist.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::string& why);
// ParseCommandLine, or, when the arguments do not fit, why and the usage on
// standard error and the end of the program with exit code 2.
CommandLine CommandLineOrUsage(const std::vector<std::string>& args);
// Typed answers with their texts, typed in code page 866, in the bytes the
// host's files use: converted once, when they are final. A text of ASCII, any
// text in the C locale, and one with a character the host's set lacks stay as
// they are.
Answers TypedInHostSet(Answers typed);
// The answers become the run's: the search and replacement texts as the
// files are searched and written, and the two masks in code page 866 (the
// target's final component also as typed, for names made from host names).
void SetAnswers(const Answers& answers);
// The command line becomes the run's: the texts, and the FILE arguments that
// the walk goes through one at a time.
void SetCommandLine(const CommandLine& line);
