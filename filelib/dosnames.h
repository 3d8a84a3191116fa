// The library's start-up and allocation-failure hook, the DOS form of a name,
// and the services that work on a name rather than an open file: attributes,
// existence, rename, erase, and the running program's own path.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "conlib/pstring.h"

// Attribute bits of DOS.
constexpr std::uint8_t AttrReadOnly = 0x01;
constexpr std::uint8_t AttrHidden = 0x02;
constexpr std::uint8_t AttrSystem = 0x04;
constexpr std::uint8_t AttrVolume = 0x08;
constexpr std::uint8_t AttrDirectory = 0x10;
constexpr std::uint8_t AttrArchive = 0x20;
constexpr std::uint8_t AttrDevice = 0x40;  // what GetFileAttr answers for a device name
// The bits a file can carry (no directory, no volume label).
constexpr std::uint8_t AttrAnyFile = AttrReadOnly | AttrHidden | AttrSystem | AttrArchive;
// Every bit of a directory entry.
constexpr std::uint8_t AttrAnyEntry = AttrAnyFile | AttrVolume | AttrDirectory;

// Installs HeapErrorHook as the heap allocator's failure hook; nothing else.
void InitFileLibrary();

// The allocator's failure hook: size > 0 (an allocation that cannot be met)
// sets IoError to 203 and answers 1 (return nil); size 0 (a successful
// allocation) sets IoError to 0 and answers 2.
std::uint8_t HeapErrorHook(std::uint32_t size);

// A zero-terminated name for the DOS services, in its own 256-byte area.
// tooLong is set (and text left empty) when the name would not fit: such a
// name is refused with 3, never cut into the name of another file.
struct DosName {
  std::array<char, 256> text{};
  bool tooLong = false;
  const char* c_str() const { return text.data(); }
};

// Copies name without its spaces (with them, while KeepBlanksInNames is on);
// when more than one separator ('\' or '/') was copied and the last
// character copied is one, that last one is dropped.
DosName MakeDosName(std::string_view name);
// Off at start, as DOS has it. A program whose names come from a Linux
// command line turns it on, so that "my file.MST" names that file, never
// "myfile.MST".
void KeepBlanksInNames(bool on);

// The drive a zero-terminated name refers to (0 = A) and 0, or error 15 when
// it starts with a non-letter followed by ':'.
void DriveOfName(const char* name, std::uint8_t& drive, std::uint8_t& error);

// DOS 4300h: the attribute byte (high byte 0) and IoError 0, or the DOS
// error in both bytes and in IoError.
std::uint16_t GetFileAttr(std::string_view name);
// DOS 4301h with the attribute word attr. Sets IoError.
void SetFileAttr(std::string_view name, std::uint8_t attr);
// True when name exists and (attribute AND attrs AND 3Fh) is not 0. A missing
// file or path (2, 3) answers false with IoError 0; other errors stay.
bool FileExists(std::string_view name, std::uint8_t attrs);
// Renames oldName (which must qualify for attrs) to newName on the same
// drive. Sets IoError: 2 missing, 15 bad drive, 17 other drive, 5 target exists.
void RenameFile(std::string_view oldName, std::string_view newName, std::uint8_t attrs);
// Removes name when its attribute byte qualifies for attrs (2 otherwise):
// a directory (10h among the qualifying bits) with 3Ah, anything else with 41h.
void EraseFile(std::string_view name, std::uint8_t attrs);
// A work file not yet renamed (see SetOrigin) is kept, so that it outlives
// the program: under its name where that is free, else under a unique name
// beside it. Any other name is left alone. Leaves IoError alone.
void KeepFile(std::string_view name);
// The name (in its directory, as the host spells it) that a work file of
// this name was kept under, or "" when none was. Leaves IoError alone.
std::string KeptName(std::string_view name);
// Where a name the host's user typed meets the DOS world (the command line):
// the DOS name of an existing host path, which reaches that entry and no
// other whatever its host name holds; empty, with IoError 2 or 3, when there
// is no such entry. A name over 255 characters sets IoError to 3.
PString HostPathName(const std::string& hostPath);
// The host's own name of an existing entry, in the host's bytes: it may be
// longer than 8.3 and hold blanks and letters code page 866 lacks. Empty,
// with IoError set, when there is none.
std::string HostNameOf(std::string_view name);
// dosDir ("C:\DIR\", or "" for the current directory) followed by the DOS
// name of the entry hostLeaf there (the host's bytes, any length): its own when
// it exists, else the entry the DOS name dosAsWell names there, else a free
// one whose create makes the host name hostLeaf.
// Empty with IoError set (3 for a name no file system should get).
PString NameForNew(std::string_view dosDir, std::string_view hostLeaf,
                   std::string_view dosAsWell = {});
// The full path the running program was started under ("C:\..."), at most
// 254 characters; empty when unknown. Leaves IoError alone.
PString GetProgramPath();
