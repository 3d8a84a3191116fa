// Directory search lists: find first / find next into DirEntry records and a
// two-chain list of heap nodes with a cursor.
#include "dirlist.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "platform/dos/dos.h"
#include "platform/runtime/heap.h"

// Header and data share one heap block, so freeing the node frees its data as well.
struct EntryNode {
  EntryNode* next;
  // EntrySize data bytes follow (at least a whole DirEntry, zero beyond EntrySize)
};

namespace {

// The library's one copy of the find data area: saved after every successful
// find and handed back before every find-next.
platform::FindData g_searchState;

unsigned char* DataOf(EntryNode* n) {
  return reinterpret_cast<unsigned char*>(n + 1);
}

// A node is never smaller than a DirEntry, so every field can be read through CurrentDirEntry:
// with EntrySize 24 the data area is 32 bytes and the last 8 stay zero.
std::size_t DataBytes(const EntryList& l) {
  return std::max<std::size_t>(l.EntrySize, sizeof(DirEntry));
}

void Unpack(const platform::FindData& fd, DirEntry& e) {
  e.Mark = 0;
  e.Attr = fd.attr;
  UnpackDosTime(fd.time, fd.date, e);
  e.Size = fd.size;
  // The length is capped at the 12 bytes the record holds, and no terminator is stored.
  std::size_t n = strnlen(fd.name, sizeof e.Name.data);
  std::memcpy(e.Name.data, fd.name, n);
  e.Name.len = static_cast<std::uint8_t>(n);
}

}  // namespace

// Time 6C5Ch gives 13:34:56, the low five bits (28) counting two-second units. Date 526Fh gives
// day 15, month 3 and Year 80 + 41 = 121.
void UnpackDosTime(std::uint16_t time, std::uint16_t date, DirEntry& e) {
  e.Hour = static_cast<std::uint8_t>(time >> 11);
  e.Minute = static_cast<std::uint8_t>((time >> 5) & 0x3F);
  e.Second = static_cast<std::uint8_t>((time & 0x1F) * 2);
  e.Day = static_cast<std::uint8_t>(date & 0x1F);
  e.Month = static_cast<std::uint8_t>((date >> 5) & 0x0F);
  e.Year = static_cast<std::uint8_t>(80 + (date >> 9));
}

void InitEntryList(EntryList& l, std::uint16_t entrySize) {
  l.Ahead = nullptr;
  l.Behind = nullptr;
  l.Index = 1;
  l.Total = 0;
  l.EntrySize = entrySize;
}

void AddEntry(EntryList& l, const void* data) {
  IoError = 0;
  std::size_t bytes = DataBytes(l);
  void* block = platform::HeapAlloc(sizeof(EntryNode) + bytes);
  if (!block) {
    if (IoError == 0) IoError = IoNoMemory;
    return;
  }
  EntryNode* n = static_cast<EntryNode*>(block);
  std::memset(DataOf(n), 0, bytes);
  std::memcpy(DataOf(n), data, l.EntrySize);
  n->next = l.Ahead;
  l.Ahead = n;
  ++l.Total;
}

// Moves the head of Ahead onto Behind. With A, B, C and the cursor on B, Ahead becomes C, Behind
// becomes B, A and Index goes from 2 to 3. Past the last node nothing moves, so Index stops at
// Total + 1.
void StepForward(EntryList& l) {
  if (!l.Ahead) return;
  EntryNode* n = l.Ahead;
  l.Ahead = n->next;
  n->next = l.Behind;
  l.Behind = n;
  ++l.Index;
}

void StepBack(EntryList& l) {
  if (!l.Behind) return;
  EntryNode* n = l.Behind;
  l.Behind = n->next;
  n->next = l.Ahead;
  l.Ahead = n;
  --l.Index;
}

void RewindList(EntryList& l) {
  while (l.Behind) StepBack(l);
}

void* CurrentEntry(const EntryList& l) {
  return l.Ahead ? DataOf(l.Ahead) : nullptr;
}

void DropEntry(EntryList& l) {
  if (!l.Ahead) return;
  EntryNode* n = l.Ahead;
  l.Ahead = n->next;
  platform::HeapFree(n);
  --l.Total;
}

// DropEntry frees only from Ahead, so rewinding first brings every node there and Index back to 1.
void ClearEntryList(EntryList& l) {
  RewindList(l);
  while (l.Ahead) DropEntry(l);
}

void FindFirstEntry(std::string_view mask, std::uint8_t attrs, DirEntry& entry) {
  DosName dn = MakeDosName(mask);
  if (dn.tooLong) {
    IoError = IoPathNotFound;
    return;
  }
  platform::FindData fd;
  std::uint8_t code = platform::DosFindFirst(dn.c_str(), attrs, fd);
  IoError = code;
  if (code) return;
  g_searchState = fd;
  Unpack(fd, entry);
}

void FindNextEntry(DirEntry& entry) {
  platform::FindData fd = g_searchState;
  std::uint8_t code = platform::DosFindNext(fd);
  IoError = code;
  if (code) return;
  g_searchState = fd;
  Unpack(fd, entry);
}

void BuildFileList(EntryList& l, std::string_view mask, std::uint8_t attrs) {
  ClearEntryList(l);
  // AddEntry copies EntrySize bytes; a list that keeps more than a DirEntry
  // gets zeros after it.
  std::vector<unsigned char> wide(l.EntrySize > sizeof(DirEntry) ? l.EntrySize : 0);
  DirEntry e;
  auto add = [&] {
    if (wide.empty()) {
      AddEntry(l, &e);
    } else {
      std::memcpy(wide.data(), &e, sizeof e);
      AddEntry(l, wide.data());
    }
  };
  FindFirstEntry(mask, attrs, e);
  if (IoError) return;
  for (;;) {
    add();
    if (IoError == IoNoMemory) return;
    StepForward(l);
    FindNextEntry(e);
    if (IoError == IoNoMoreFiles) {
      IoError = 0;
      return;
    }
    if (IoError) return;
  }
}
