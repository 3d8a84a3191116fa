// Storage of the line mover's program-wide state.
#include "linemover/state.h"

std::string CommandLine;
PString SourceName;
bool SourceNameTooLong = false;
PString KeptName;
PString MovedName;
PString ContextText;
bool WorkNamesTooLong = false;
std::uint8_t DeleteMode = 0;
std::int32_t BufferBytes = 0;

DosFile SourceFile;
DosFile KeptFile;
DosFile MovedFile;
FileBuffer SourceBuffer;
FileBuffer KeptBuffer;
FileBuffer MovedBuffer;

std::int64_t FoundCount = 0;
