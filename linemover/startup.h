// The line mover's start-up (banner, buffers, command tail), its command-line
// grammar with the work file names, the usage and memory exits, and the
// closing step that ends every normal run.
#pragma once

#include <string>

// The memory message.
inline constexpr char kNoMemoryText[] = "Not enought of memory!\a\r\n";
// Writes the memory message and ends the program (exit code 0). Allocates
// nothing, so it also serves when the C++ runtime runs out of memory.
[[noreturn]] void OutOfMemory();
// Banner, buffer sizing and allocation, then CommandLine from the command tail.
// Ends the program with the memory message when the buffers cannot be had.
void StartUp();
// CommandLine from the command tail as the host gave it: in code page 866, or,
// when the tail holds a character that code page lacks, as it is, with the
// host's bytes taken as they are for the rest of the run.
void TakeCommandTail(const std::string& tail);
// Writes the usage text and ends the program (exit code 0).
[[noreturn]] void ShowUsage();
// Sets ContextText, DeleteMode, SourceName (and SourceNameTooLong), KeptName
// and MovedName from CommandLine, which it cuts at its first quote; shows the
// usage text when it does not fit the grammar. Does not look at the file system.
void ParseCommandLine();
// Closes the three files (forced; a closed one is left alone) and ends the
// program with exit code 0.
[[noreturn]] void CloseAllAndExit();
