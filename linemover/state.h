// The line mover's program-wide state: the command line and the names and
// context taken from it, the mode, the three files with their buffers and the
// count of lines found. All zero (empty) at program start.
#pragma once

#include <cstdint>

#include "conlib/pstring.h"
#include "filelib/blockfile.h"

extern PString CommandLine;  // the command tail as given
extern PString SourceName;   // first word of the command line
extern PString KeptName;     // drive and directory of SourceName + KELMITH.OUT
extern PString MovedName;    // drive and directory of SourceName + KELMITH.MST
extern PString ContextText;  // the text between the quotes (at most 79 characters)
// True when SourceName's directory is too long for the work file names to fit
// in 255 characters; KeptName and MovedName then hold the bare work file names
// (for messages only) and the pass refuses to start.
extern bool WorkNamesTooLong;
extern std::uint8_t DeleteMode;   // 1 when m was given
extern std::int32_t BufferBytes;  // size of each of the three buffers

extern DosFile SourceFile;
extern DosFile KeptFile;
extern DosFile MovedFile;
extern FileBuffer SourceBuffer;
extern FileBuffer KeptBuffer;
extern FileBuffer MovedBuffer;

// Lines (or pieces of over-long lines) that hold the context. 64-bit: a big
// file can hold more lines than a 32-bit count takes.
extern std::int64_t FoundCount;
