// Text files line by line on DosFile/FileBuffer records: each line comes with
// a code for its own terminator, so writing it back reproduces the file byte
// for byte. Also the command tail and dollar-terminated output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conlib/pstring.h"
#include "filelib/blockfile.h"

// Packed terminator codes: low nibble the first character, high nibble the second.
constexpr std::uint8_t LineEndNone = 0x00;
constexpr std::uint8_t LineEndCr = 0x0D;
constexpr std::uint8_t LineEndLf = 0x0A;
constexpr std::uint8_t LineEndCrLf = 0xAD;
constexpr std::uint8_t LineEndLfCr = 0xDA;

// The terminator of the last line read; CR LF at program start.
extern std::uint8_t LineEndCode;

// Reads the next line of f (at most 255 characters; a longer line comes in
// pieces of 255 with code 0, the last piece carrying the terminator) and its
// terminator code. Through f's buffer when it has one, else straight from the
// handle. Sets IoError; on failure line is empty and code 0.
void ReadLine(DosFile& f, PString& line, std::uint8_t& code);
// Writes line followed by the terminator that code names. Sets IoError
// (14 for a short write).
void WriteLine(DosFile& f, std::string_view line, std::uint8_t code);
// Where in f the next ReadLine starts: the handle's position less the bytes
// read ahead into f's buffer and not yet taken. Sets IoError. With SeekFile
// it lets a caller read a line again.
std::uint64_t LinePosition(DosFile& f);
// True when ReadLine has nothing more to read. Touches IoError only through
// DeviceAtEnd (a failed test answers true and leaves the error).
bool LinesAtEnd(DosFile& f);
// The input (output for ModeWrite) status of f's handle: true when at the end
// of the file / no input is ready. Sets IoError; true on failure.
bool DeviceAtEnd(DosFile& f);

// Called once by main() with argc/argv so that CommandTail can be built.
void SetArguments(int argc, char** argv);
// The program's command tail, whole: a Linux command line is not held to
// DOS's 127 characters, and a cut one could name another file.
std::string CommandTail();
// Writes text up to, not including, the first '$' to standard output.
void DosPrint(const char* text);
