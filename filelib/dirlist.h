// Directory search lists: the unpacked search result DirEntry, the find
// first / find next wrappers, and EntryList, a heap list with a cursor that
// moves both ways, drops entries and is cleared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A found name: a length byte and up to 12 characters (NAME.EXT).
struct EntryName {
  std::uint8_t len = 0;
  char data[12] = {};
  std::string_view view() const { return {data, len}; }
  operator std::string_view() const { return view(); }  // NOLINT: implicit on purpose
};

// One search result, unpacked. Fields in DOS's order; Size is 64-bit, so the
// record is 32 bytes. A node of an EntryList keeps the first EntrySize bytes:
//   24 (the replacer's figure) keeps Mark, Name and Size;
//   kEntryAllButSecond keeps every field but Second;
//   sizeof(DirEntry) keeps everything.
// Bytes a node does not keep read as 0.
struct DirEntry {
  std::uint8_t Mark = 0;
  EntryName Name;
  std::uint64_t Size = 0;
  std::uint8_t Attr = 0;
  std::uint8_t Day = 0;     // 1..31
  std::uint8_t Month = 0;   // 1..12
  std::uint8_t Year = 0;    // since 1900
  std::uint8_t Hour = 0;    // 0..23
  std::uint8_t Minute = 0;  // 0..59
  std::uint8_t Second = 0;  // 0..58, even
};

constexpr std::uint16_t kEntryNameAndSize = offsetof(DirEntry, Size) + sizeof(std::uint64_t);
constexpr std::uint16_t kEntryAllButSecond = offsetof(DirEntry, Second);
static_assert(kEntryNameAndSize == 24);
static_assert(sizeof(DirEntry) == 32);

struct EntryNode;  // a pointer to the next node of its chain, then the data

struct EntryList {
  EntryNode* Ahead = nullptr;   // the current node and all after it
  EntryNode* Behind = nullptr;  // the nodes before the current one, nearest first
  std::uint32_t Index = 1;      // number of the current node, from 1
  std::uint32_t Total = 0;      // nodes in both chains
  std::uint16_t EntrySize = 0;  // data bytes kept per node
};

// A fresh header: empty chains, Index 1, Total 0. Frees nothing.
void InitEntryList(EntryList& l, std::uint16_t entrySize);
// Copies EntrySize bytes from data into a new node that becomes the current
// one. IoError 0, or 203 (list unchanged) when no memory.
void AddEntry(EntryList& l, const void* data);
void StepForward(EntryList& l);
void StepBack(EntryList& l);
void RewindList(EntryList& l);
// The current node's data; nullptr behind the last node or in an empty list.
void* CurrentEntry(const EntryList& l);
inline DirEntry* CurrentDirEntry(const EntryList& l) {
  return static_cast<DirEntry*>(CurrentEntry(l));
}
// Frees the current node; the next one becomes current, Index unchanged.
void DropEntry(EntryList& l);
// Frees every node: chains empty, Total 0, Index 1, EntrySize kept.
void ClearEntryList(EntryList& l);

// DOS 4Eh on the DOS form of mask with search attributes attrs. IoError 0
// and entry filled, or 2/3/18 (entry unchanged).
void FindFirstEntry(std::string_view mask, std::uint8_t attrs, DirEntry& entry);
// DOS 4Fh, continuing the most recent search; 18 when it is complete.
void FindNextEntry(DirEntry& entry);
// Fills l (cleared first) with every entry that matches mask, in search
// order; afterwards the cursor stands behind the last one (call RewindList).
// IoError 0 (also when the search ran out), or the error that stopped it.
void BuildFileList(EntryList& l, std::string_view mask, std::uint8_t attrs);

// Unpacks a packed DOS time and date into entry's Hour..Second and Day..Year.
void UnpackDosTime(std::uint16_t time, std::uint16_t date, DirEntry& entry);
