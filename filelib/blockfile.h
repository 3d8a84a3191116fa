// Handle-based file access: the file record DosFile, the block buffer
// FileBuffer, opening and closing, raw reads, positions and seeks, end tests,
// and the buffered block reader (PeekBlock) and writer (WriteBlock, WriteBytes,
// ReserveOut/CommitOut for a caller that puts its bytes in place itself, and
// WriteAt for bytes that go to places of their own in a file being changed),
// and whether the host lets a file open be replaced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "conlib/pstring.h"
#include "filelib/ioerror.h"

// How OpenFile opens a file (DosFile::Mode). Any other value goes to DOS as the
// access code of an open of an existing file (and is refused with 12).
constexpr std::uint8_t ModeRead = 0;    // open existing, read only
constexpr std::uint8_t ModeWrite = 1;   // create, or truncate an existing file
constexpr std::uint8_t ModeUpdate = 2;  // open existing for reading and writing

// A block of memory through which one file at a time is read or written.
struct FileBuffer {
  char* Data = nullptr;      // the buffer bytes, owned by the program
  std::uint32_t Pos = 0;     // reading: next unconsumed byte; writing: bytes held
  std::uint32_t Count = 0;   // valid bytes read into Data (0 while collecting writes)
  std::uint32_t Size = 0;    // capacity of Data
  std::uint8_t Writing = 0;  // 1 while Data holds bytes still to be written out
  std::uint16_t Owner = 0;   // handle of the file whose data the buffer holds
};

struct DosFile {
  std::uint16_t Handle = 0;  // DOS handle while open, else a standard handle
  std::uint8_t Mode = 0;     // ModeRead, ModeWrite, ModeUpdate (or a raw access code)
  std::uint8_t IsOpen = 0;
  std::uint8_t Spare = 0;
  FileBuffer* Buffer = nullptr;
  PString Name;              // up to 255 characters
  bool NameTooLong = false;  // SetFileName got more than 255: OpenFile fails with 3
  // For ModeWrite (SetOrigin): the open file the new one is made from, and
  // whether it is a work file.
  const DosFile* MadeFrom = nullptr;
  bool WorkFile = false;
  // WriteAt: the place in the file of the first byte the buffer holds.
  std::uint64_t HeldAt = 0;
};

// Clears the record: standard handle of the mode, not open, no buffer, no name.
void InitFile(DosFile& f, std::uint8_t mode);
// Names a closed record (an open one is left alone). A name longer than 255
// characters is never cut into another name: the record remembers that it is
// too long and OpenFile refuses it with 3.
void SetFileName(DosFile& f, std::string_view name);
// The program's attach step: Data, Pos = Count = 0, Size, and f.Buffer = &b.
// Writing and Owner stay as the block operations left them.
void AttachBuffer(DosFile& f, FileBuffer& b, char* block, std::uint32_t size);

// For a record to be opened with ModeWrite, after SetFileName: the open file
// the new one is made from (its permissions bound the new file's, and a new
// file renamed over it is its rewrite, which keeps all its attributes), or
// nullptr; and whether it is a work file. A new file is private and nameless
// until it is whole: a target replaces the old file of its name when it is
// closed whole, a work file only when RenameFile names it; until then the
// old file of the name stays as it was.
void SetOrigin(DosFile& f, const DosFile* source, bool workFile);

// ModeWrite creates (or truncates) with the archive attribute; other modes open
// an existing file with the mode as access code. Sets IoError.
void OpenFile(DosFile& f);
// Gives up the file being written on f: when it is a new file, its close
// names nothing and the old file of its name stays. Leaves IoError alone.
void AbandonFile(DosFile& f);
// Writes out what f's buffer holds for f (the window written back in update
// mode), then closes. With force set the handle is closed even when that write
// fails; the failure is still reported. A record that is not open gives 0.
void CloseFile(DosFile& f, std::uint8_t force);

// Reads up to n bytes from f's handle into dest; got = 0 at end of file.
// Unbuffered. On failure got is unchanged. Sets IoError.
void ReadBlock(DosFile& f, void* dest, std::uint32_t n, std::uint32_t& got);
// The position of f's handle. Sets IoError.
std::uint64_t FilePosition(DosFile& f);
// Settles f's buffer (writes changed data out, drops read data), then moves
// f's handle to position. Sets IoError; a failed write-out skips the move.
void SeekFile(DosFile& f, std::uint64_t position);
// True when f's handle is at or beyond the end of its file; a failing position
// query counts as not at the end. Leaves IoError alone, except when the handle
// cannot be put back where it stood: then IoError holds that error.
bool HandleAtEnd(DosFile& f);
// True when no unconsumed buffered byte of f remains and HandleAtEnd is true.
bool FileAtEnd(DosFile& f);

// A pointer to at least n unconsumed bytes of f at Buffer->Pos, refilling from
// the first unconsumed byte as needed. Null when fewer than n bytes remain
// (IoError 0; those bytes are Data[Pos..Count)) or on failure (IoError set,
// buffer emptied). The caller consumes by adding to Buffer->Pos, or with
// ConsumeTo.
char* PeekBlock(DosFile& f, std::uint32_t n);
// The bytes of f's buffer read and not yet consumed (Data[Pos..Count)), for a
// caller that looks through the windows PeekBlock gives.
inline std::string_view Unconsumed(const DosFile& f) {
  const FileBuffer* b = f.Buffer;
  return b ? std::string_view(b->Data + b->Pos, b->Count - b->Pos) : std::string_view();
}
// Consumes the bytes of Unconsumed(f) that lie before at (a place within it
// or at its end).
inline void ConsumeTo(DosFile& f, const char* at) {
  f.Buffer->Pos = static_cast<std::uint32_t>(at - f.Buffer->Data);
}
// True when the last refill of f's buffer stopped short of its size: the
// file's end was reached then.
inline bool WindowShort(const DosFile& f) {
  return f.Buffer && f.Buffer->Count < f.Buffer->Size;
}
// The place in f's file of its first unconsumed byte. Sets IoError.
std::uint64_t UnconsumedPosition(DosFile& f);
// Goes back to the first byte of f's file: within the buffer while that
// still holds the file from its start, else by a seek that drops it. Sets
// IoError.
void RewindToStart(DosFile& f);
// Appends n bytes (0..Size) to f's buffer, writing the buffer out first when
// they do not fit. Takes the buffer over for f without settling another file's
// data in it. IoError 0, the DOS error, or 14 for a short write.
void WriteBlock(DosFile& f, std::uint32_t n, const void* src);
// WriteBlock for a run of any length: fills the buffer, writes it out, repeats;
// a run at least a buffer long goes straight to the file when the buffer is
// empty. Same IoError rules as WriteBlock.
void WriteBytes(DosFile& f, const char* src, std::size_t n);

// Puts n bytes at `position` in f's file, through f's buffer: when they
// follow the bytes it holds for WriteAt and fit, they join them; else those
// go out first, in one write at the place of the first, and the handle moves
// to position. So bytes handed over in one call (no more than the buffer
// holds) reach the file in one write, and no byte between two places is
// written unless a caller hands it over. Takes the buffer over for f, as
// WriteBlock does; nothing else may go through it meanwhile. What it holds
// goes out at the next WriteAt elsewhere, a seek or the close. IoError 0,
// the DOS error, or 14 for a short write.
void WriteAt(DosFile& f, std::uint64_t position, const char* src, std::size_t n);

// The free part of f's buffer, where WriteBlock would put f's next bytes
// without writing the buffer out, for a caller that builds its output there
// itself: all of it, when at least n bytes are free; empty when fewer are, or
// f has no buffer. The caller may write anywhere in it; nothing counts as
// written until CommitOut. Changes nothing and leaves IoError alone.
inline std::span<char> ReserveOut(DosFile& f, std::size_t n) {
  FileBuffer* b = f.Buffer;
  if (!b || b->Pos >= b->Size || b->Size - b->Pos < n) return {};
  return {b->Data + b->Pos, b->Size - b->Pos};
}
// The first `used` bytes of the room ReserveOut gave (used no more than its
// size) are f's next bytes, as if WriteBlock had put them there: the buffer
// holds them for f. Leaves IoError alone.
inline void CommitOut(DosFile& f, std::size_t used) {
  FileBuffer& b = *f.Buffer;
  b.Owner = f.Handle;
  b.Pos += static_cast<std::uint32_t>(used);
  b.Writing = 1;
}

// Inner steps, shared with the line routines; each returns 0 or a DOS code and
// leaves IoError alone.
// Writes the Pos bytes held to Owner; on success Pos = Count = 0 and Writing = 0.
// When only k bytes went out, those k are dropped from the front (the rest
// moved down, Pos -= k, Count = 0) and 14 is returned, so no byte is written twice.
std::uint8_t FlushBuffer(FileBuffer& b);
// Moves Owner's position back by Count, to where the window was read from;
// Count then becomes 0 (the window now starts at the handle's position).
std::uint8_t RewindBuffer(FileBuffer& b);
// Gives the read-ahead bytes Data[Pos..Count) back to Owner's file
// (its position moves back over them) and empties the buffer.
std::uint8_t ReturnUnread(FileBuffer& b);

// Whether the file open on f may be replaced or changed, as far as the host
// can tell before anything is written (an immutable or append-only file, a
// read-only mount say no): IoError 0, or the code the refusal would give.
void CheckReplaceable(const DosFile& f);
