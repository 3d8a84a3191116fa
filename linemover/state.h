// The line mover's program-wide state: the command line and the names and
// context taken from it, the mode, the three files with their buffers and the
// count of lines found. All zero (empty) at program start.
#pragma once

#include <cstdint>
#include <string>

#include "conlib/pstring.h"
#include "filelib/blockfile.h"

struct KelmithState {
  // The command tail as given, whole: longer than DOS's 127 characters, so
  // that a source name of 255 characters still leaves room for m and a context.
  std::string CommandLine;
  // True when the tail held a character code page 866 lacks: it was taken as
  // the host gave it, and names and the context are host bytes for the run.
  bool TailAsHostBytes = false;
  // The bytes that the context's window of 80 characters takes in a tail of
  // host bytes, counted in the locale's set before the run left it.
  std::size_t HostContextWindow = 80;
  // The first argument as the shell passed it (host bytes), and in the DOS
  // world's spelling (code page 866, or the host's bytes when the tail is
  // taken as given): the source, whatever it holds. Set when the command line
  // came as arguments; the grammar then sees a stand-in word in its place.
  bool HasSourceArgument = false;
  std::string SourceArgument;
  std::string SourceArgumentDos;
  // The source as the DOS services name it: the first word of the command
  // line, or, for an argument that names an existing host entry, the DOS name
  // that leads back to exactly that entry (aliases where names are no 8.3).
  PString SourceName;
  // True when that word is longer than 255 characters: SourceName then holds
  // its last 255 (for the message only) and the pass refuses to start.
  bool SourceNameTooLong = false;
  PString KeptName;     // drive and directory of SourceName + KELMITH.OUT
  PString MovedName;    // drive and directory of SourceName + KELMITH.MST
  PString ContextText;  // the text between the quotes (at most 79 characters)
  // True when SourceName's directory is too long for the work file names to fit
  // in 255 characters; KeptName and MovedName then hold the bare work file names
  // (for messages only) and the pass refuses to start.
  bool WorkNamesTooLong = false;
  // The name KELMITH.MST finally takes, for the DOS services: the source's
  // drive and directory, its name as the user spelled it (for a host path,
  // the host name without its last extension) and the extension .MST.
  // FinalSpellable is false when the DOS world cannot carry that name (a
  // host name holding '\', '*' or '?'): the pass then refuses to start.
  std::string FinalName;
  bool FinalSpellable = true;
  // The names as the user gave them (DOS world spelling), for the report and
  // the messages: the source, its directory, and the final name.
  std::string SourceShown;
  std::string ShownDir;
  std::string FinalShown;
  // True when standard output is no terminal: the report goes as plain lines
  // ending in LF (no bell, no CR, no working line), each error line to
  // standard error as well, and names are shown as the user gave them.
  bool Plain = false;
  std::uint8_t DeleteMode = 0;   // 1 when m was given
  std::int32_t BufferBytes = 0;  // size of each of the three buffers

  DosFile SourceFile;
  DosFile KeptFile;
  DosFile MovedFile;
  FileBuffer SourceBuffer;
  FileBuffer KeptBuffer;
  FileBuffer MovedBuffer;

  // Lines that hold the context, whatever their length. 64-bit: a big file
  // can hold more lines than a 32-bit count takes.
  std::int64_t FoundCount = 0;
};

extern KelmithState Kelmith;
