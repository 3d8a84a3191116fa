// File records, buffered block reading and writing on DOS handles.
#include "filelib/blockfile.h"

#include <algorithm>
#include <cstring>

#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "platform/dos/dos.h"
#include "platform/dos/refusals.h"

namespace {

constexpr std::uint8_t kInvalidFunction = 1;
// Owner of a buffer whose file has been closed: matches no open handle.
constexpr std::uint16_t kNoOwner = 0xFFFF;

std::uint16_t StandardHandle(std::uint8_t mode) {
  return mode == 0 ? 0 : mode == 1 ? 1 : 2;
}

bool OwnsBuffer(const DosFile& f) {
  return f.Buffer && f.Buffer->Owner == f.Handle;
}

// Straight to the handle, no buffer involved.
std::uint8_t WriteDirect(std::uint16_t handle, const char* src, std::size_t n) {
  while (n > 0) {
    std::uint32_t part = static_cast<std::uint32_t>(std::min<std::size_t>(n, 0x40000000));
    std::uint32_t written = 0;
    if (std::uint8_t code = platform::DosWrite(handle, src, part, written)) return code;
    if (written < part) return IoDiskFull;
    src += part;
    n -= part;
  }
  return 0;
}

}  // namespace

void InitFile(DosFile& f, std::uint8_t mode) {
  f.Handle = StandardHandle(mode);
  f.Mode = mode;
  f.IsOpen = 0;
  f.Spare = 0;
  f.Buffer = nullptr;
  f.Name.clear();
  f.NameTooLong = false;
  f.MadeFrom = nullptr;
  f.WorkFile = false;
  f.HeldAt = 0;
}

void SetOrigin(DosFile& f, const DosFile* source, bool workFile) {
  if (f.IsOpen) return;
  f.MadeFrom = source;
  f.WorkFile = workFile;
}

void AbandonFile(DosFile& f) {
  if (f.IsOpen) platform::DosAbandon(f.Handle);
}

void SetFileName(DosFile& f, std::string_view name) {
  if (f.IsOpen) return;
  f.Name.assign(name);
  f.NameTooLong = name.size() > PString::kCapacity;
}

void AttachBuffer(DosFile& f, FileBuffer& b, char* block, std::uint32_t size) {
  b.Data = block;
  b.Pos = 0;
  b.Count = 0;
  b.Size = size;
  f.Buffer = &b;
}

void OpenFile(DosFile& f) {
  if (f.NameTooLong) {
    // A name that does not fit is refused rather than opened cut short.
    f.IsOpen = 0;
    IoError = IoPathNotFound;
    return;
  }
  // The stored name goes to DOS as it is, zero-terminated.
  char dosName[PString::kCapacity + 1];
  std::memcpy(dosName, f.Name.data, f.Name.len);
  dosName[f.Name.len] = '\0';

  std::uint16_t handle = 0;
  platform::CreateHow how;
  how.work = f.WorkFile;
  if (f.MadeFrom && f.MadeFrom->IsOpen) how.madeFrom = f.MadeFrom->Handle;
  std::uint8_t code = f.Mode == ModeWrite ? platform::DosCreate(dosName, AttrArchive, handle, how)
                                          : platform::DosOpen(dosName, f.Mode, handle);
  if (code == 0) {
    f.Handle = handle;
    f.IsOpen = 1;
  } else {
    f.IsOpen = 0;
  }
  IoError = code;
}

std::uint8_t FlushBuffer(FileBuffer& b) {
  if (b.Pos > 0) {
    std::uint32_t written = 0;
    std::uint8_t code = platform::DosWrite(b.Owner, b.Data, b.Pos, written);
    if (code != 0 || written < b.Pos) {
      if (written > 0) {
        // Those bytes are in the file and its position is past them: keep
        // only the rest, so that a later write-out does not repeat them.
        std::memmove(b.Data, b.Data + written, b.Pos - written);
        b.Pos -= written;
        b.Count = 0;
      }
      return code != 0 ? code : IoDiskFull;
    }
  }
  b.Pos = 0;
  b.Count = 0;
  // Nothing is left to write. Clearing the flag keeps a stale buffer from
  // being written out again once its handle number is reused.
  b.Writing = 0;
  return 0;
}

std::uint8_t RewindBuffer(FileBuffer& b) {
  if (b.Count == 0) return 0;
  std::uint64_t pos = 0;
  if (std::uint8_t code = platform::DosSeek(b.Owner, 1, -static_cast<std::int64_t>(b.Count), pos))
    return code;
  b.Count = 0;
  return 0;
}

std::uint8_t ReturnUnread(FileBuffer& b) {
  if (b.Pos == b.Count) return 0;
  std::uint64_t pos = 0;
  std::int64_t back = static_cast<std::int64_t>(b.Count) - static_cast<std::int64_t>(b.Pos);
  if (std::uint8_t code = platform::DosSeek(b.Owner, 1, -back, pos)) return code;
  b.Pos = 0;
  b.Count = 0;
  return 0;
}

void CloseFile(DosFile& f, std::uint8_t force) {
  if (!f.IsOpen) {
    IoError = 0;
    return;
  }
  std::uint8_t result = 0;
  FileBuffer* b = f.Buffer;
  if (OwnsBuffer(f) && b->Writing == 1) {
    // In update mode the handle stands behind the window that was read:
    // go back so the changed bytes land where they came from.
    if (f.Mode == ModeUpdate) RewindBuffer(*b);
    result = FlushBuffer(*b);
  }
  if (!force && result != 0) {
    IoError = result;
    return;
  }
  if (!force && f.Mode != ModeRead) {
    std::uint16_t attr = GetFileAttr(f.Name);
    if (IoError != 0 || (attr & AttrAnyFile) == 0) {
      IoError = result;
      return;
    }
  }
  std::uint16_t handle = f.Handle;
  std::uint8_t closed = platform::DosClose(handle);
  f.Handle = f.Mode == ModeRead ? 0 : 1;
  f.IsOpen = 0;
  if (b && b->Owner == handle) {
    // The buffer's contents belonged to the closed handle; a file opened later
    // under the same handle number must not see them.
    b->Pos = 0;
    b->Count = 0;
    b->Writing = 0;
    b->Owner = kNoOwner;
  }
  IoError = result != 0 ? result : closed;
}

void ReadBlock(DosFile& f, void* dest, std::uint32_t n, std::uint32_t& got) {
  std::uint32_t count = 0;
  std::uint8_t code = platform::DosRead(f.Handle, dest, n, count);
  if (code == 0) got = count;
  IoError = code;
}

std::uint64_t FilePosition(DosFile& f) {
  std::uint64_t pos = 0;
  IoError = platform::DosSeek(f.Handle, 1, 0, pos);
  return pos;
}

void SeekFile(DosFile& f, std::uint64_t position) {
  if (OwnsBuffer(f)) {
    FileBuffer& b = *f.Buffer;
    if (b.Writing == 1) {
      if (f.Mode == ModeUpdate && b.Count > 0) {
        // The whole window goes back over the place it was read from.
        std::uint32_t window = b.Count;
        if (std::uint8_t code = RewindBuffer(b)) {
          IoError = code;
          return;
        }
        b.Pos = window;
      }
      if (std::uint8_t code = FlushBuffer(b)) {
        IoError = code;
        return;
      }
    } else {
      b.Pos = 0;
      b.Count = 0;
    }
  }
  std::uint64_t pos = 0;
  IoError = platform::DosSeek(f.Handle, 0, static_cast<std::int64_t>(position), pos);
}

std::uint64_t UnconsumedPosition(DosFile& f) {
  const std::uint64_t read = FilePosition(f);
  const FileBuffer* b = f.Buffer;
  return b && b->Owner == f.Handle ? read - b->Count + b->Pos : read;
}

void RewindToStart(DosFile& f) {
  FileBuffer* b = f.Buffer;
  if (b && b->Owner == f.Handle && b->Writing == 0) {
    const std::uint64_t read = FilePosition(f);
    if (IoError != 0) return;
    if (read == b->Count) {
      b->Pos = 0;
      return;
    }
  }
  SeekFile(f, 0);
}

bool HandleAtEnd(DosFile& f) {
  if (f.Mode > 3) return false;
  std::uint64_t pos = 0, size = 0, back = 0;
  if (platform::DosSeek(f.Handle, 1, 0, pos) != 0) return false;
  if (platform::DosSeek(f.Handle, 2, 0, size) != 0) return false;
  if (std::uint8_t code = platform::DosSeek(f.Handle, 0, static_cast<std::int64_t>(pos), back)) {
    // The handle now stands at the end: a reader that went on from there
    // would take the rest of the file for empty. The error must be seen.
    IoError = code;
    return false;
  }
  return pos >= size;
}

bool FileAtEnd(DosFile& f) {
  const FileBuffer* b = f.Buffer;
  if (!b || b->Size == 0 || b->Owner != f.Handle) return HandleAtEnd(f);
  if (b->Pos < b->Count) return false;
  return HandleAtEnd(f);
}

char* PeekBlock(DosFile& f, std::uint32_t n) {
  FileBuffer* bp = f.Buffer;
  if (!bp || n > bp->Size) {
    // Nothing to look through: the callers never ask for more than a buffer.
    IoError = kInvalidFunction;
    return nullptr;
  }
  FileBuffer& b = *bp;
  b.Owner = f.Handle;
  if (f.Mode == ModeUpdate ? b.Count == 0 : b.Pos == 0) b.Writing = 0;

  if (b.Pos < b.Count && b.Count - b.Pos >= n) return b.Data + b.Pos;
  if (b.Pos >= b.Count) {
    bool atEnd = FileAtEnd(f);
    if (IoError != 0) {
      b.Pos = 0;
      b.Count = 0;
      return nullptr;
    }
    if (atEnd) return nullptr;
  }

  // Refill from the first unconsumed byte, a whole buffer at a time: the
  // unconsumed tail is read again rather than moved inside memory.
  std::uint64_t pos = FilePosition(f);
  if (IoError == 0) {
    std::uint32_t unconsumed = b.Pos < b.Count ? b.Count - b.Pos : 0;
    SeekFile(f, pos - unconsumed);
  }
  std::uint32_t got = 0;
  if (IoError == 0) ReadBlock(f, b.Data, b.Size, got);
  if (IoError != 0) {
    b.Pos = 0;
    b.Count = 0;
    return nullptr;
  }
  b.Pos = 0;
  b.Count = got;
  if (got < n) return nullptr;
  return b.Data;
}

void WriteBlock(DosFile& f, std::uint32_t n, const void* src) {
  FileBuffer* bp = f.Buffer;
  if (!bp || bp->Size == 0) {
    IoError = WriteDirect(f.Handle, static_cast<const char*>(src), n);
    return;
  }
  if (n > bp->Size) {
    WriteBytes(f, static_cast<const char*>(src), n);
    return;
  }
  FileBuffer& b = *bp;
  b.Owner = f.Handle;
  for (;;) {
    if (b.Pos < b.Size && b.Size - b.Pos >= n) {
      if (n) std::memcpy(b.Data + b.Pos, src, n);
      b.Pos += n;
      b.Writing = 1;
      IoError = 0;
      return;
    }
    IoError = FlushBuffer(b);
    if (IoError != 0) return;
  }
}

void WriteBytes(DosFile& f, const char* src, std::size_t n) {
  FileBuffer* bp = f.Buffer;
  if (!bp || bp->Size == 0) {
    IoError = WriteDirect(f.Handle, src, n);
    return;
  }
  FileBuffer& b = *bp;
  if (b.Pos < b.Size && b.Size - b.Pos >= n) {
    WriteBlock(f, static_cast<std::uint32_t>(n), src);
    return;
  }
  b.Owner = f.Handle;
  while (n > 0) {
    if (b.Pos == 0 && b.Count == 0 && n >= b.Size) {
      // An empty buffer would only be filled and written out again.
      IoError = WriteDirect(f.Handle, src, n);
      return;
    }
    if (b.Pos >= b.Size) {
      IoError = FlushBuffer(b);
      if (IoError != 0) return;
      continue;
    }
    std::size_t part = std::min<std::size_t>(n, b.Size - b.Pos);
    std::memcpy(b.Data + b.Pos, src, part);
    b.Pos += static_cast<std::uint32_t>(part);
    b.Writing = 1;
    src += part;
    n -= part;
  }
  IoError = 0;
}

void WriteAt(DosFile& f, std::uint64_t position, const char* src, std::size_t n) {
  IoError = 0;
  if (n == 0) return;
  FileBuffer* bp = f.Buffer;
  const bool holding = OwnsBuffer(f) && bp->Writing == 1 && bp->Count == 0;
  if (holding && f.HeldAt + bp->Pos == position && bp->Size - bp->Pos >= n) {
    std::memcpy(bp->Data + bp->Pos, src, n);
    bp->Pos += static_cast<std::uint32_t>(n);
    return;
  }
  // The handle stands at HeldAt: the bytes held go out there. Those a short
  // write took are no longer held.
  if (holding) {
    const std::uint32_t held = bp->Pos;
    if (std::uint8_t code = FlushBuffer(*bp)) {
      f.HeldAt += held - bp->Pos;
      IoError = code;
      return;
    }
  }
  std::uint64_t at = 0;
  if (std::uint8_t code = platform::DosSeek(f.Handle, 0, static_cast<std::int64_t>(position), at)) {
    IoError = code;
    return;
  }
  if (!bp || n > bp->Size) {
    IoError = WriteDirect(f.Handle, src, n);
    return;
  }
  std::memcpy(bp->Data, src, n);
  bp->Pos = static_cast<std::uint32_t>(n);
  bp->Count = 0;
  bp->Writing = 1;
  bp->Owner = f.Handle;
  f.HeldAt = position;
}

void CheckReplaceable(const DosFile& f) {
  IoError = f.IsOpen ? platform::DosReplaceRefusal(f.Handle) : 0;
}
