// The line mover's start-up (banner, buffers, command line), its
// command-line grammar with the work file names, the source taken as the
// host path the user gave, the usage and memory exits, and the closing step
// that ends every normal run.
#pragma once

#include <string>
#include <vector>

// Exit codes: done, failed or not written, usage (and names refused).
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The memory message.
inline constexpr char kNoMemoryText[] = "Not enought of memory!\a\r\n";
// Writes the memory message and ends the program (exit code 1). Allocates
// nothing, so it also serves when the C++ runtime runs out of memory.
[[noreturn]] void OutOfMemory();
// Banner, buffer sizing and allocation, then the command line from the
// program's arguments (TakeArguments). Ends the program with the memory
// message when the buffers cannot be had.
void StartUp();
// The command line from the arguments as the shell passed them: the first
// is the source, whatever it holds (SourceArgument); the grammar reads the
// tail a DOS user would have typed with a one-word stand-in in its place.
// In code page 866, or, when the arguments hold a character that code page
// lacks, as they are, with the host's bytes taken as they are for the rest
// of the run.
void TakeArguments(const std::vector<std::string>& args);
// CommandLine from a command tail as the host gave it, in code page 866 or
// as it is (see TakeArguments); the source is then the tail's first word.
void TakeCommandTail(const std::string& tail);
// Writes the usage text to standard error and ends the program (exit code 2).
[[noreturn]] void ShowUsage();
// Sets ContextText, DeleteMode, SourceName (and SourceNameTooLong), KeptName,
// MovedName, the final name and the names as shown from CommandLine, which it
// cuts at its first quote; shows the usage text when it does not fit the
// grammar. The source is the first word, or the first argument as given
// (TakeArguments). Does not look at the file system.
void ParseCommandLine();
// The first argument taken as the host path it names, when it names an
// existing entry: the source is then that entry (by the DOS name that leads
// back to it), and the moved lines' name is its host name with the extension
// .MST. Then the final name is checked: one that holds a control character
// is refused (exit code 2).
void TakeSourcePath();
// Closes the three files (forced; a closed one is left alone) and ends the
// program with the exit code given.
[[noreturn]] void CloseAllAndExit(int code = kExitDone);
