// Text lines with their own terminators, buffered or straight on the handle.
#include "filelib/lines.h"

#include <algorithm>
#include <cstring>

#include "filelib/ioerror.h"
#include "platform/dos/dos.h"
#include "platform/runtime/process.h"

std::uint8_t LineEndCode = LineEndCrLf;

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::size_t kMaxLine = PString::kCapacity;
// The unbuffered work area: a full line and a two-character terminator.
constexpr std::size_t kWorkArea = kMaxLine + 2;

// The state of one line being scanned; it survives buffer refills, so a
// terminator pair split between two blocks is still one terminator.
struct LineScan {
  PString* line;
  std::uint8_t code = 0;
  char pending = 0;  // CR or LF seen, its partner not yet looked at
  bool done = false;
};

// The first CR or LF in p[0..n), or n. Lines are at most 255 bytes, so n is small.
std::size_t FindLineEnd(const char* p, std::size_t n) {
  const void* lf = std::memchr(p, kLf, n);
  std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : n;
  const void* cr = std::memchr(p, kCr, end);
  return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : end;
}

// Takes bytes from p[0..n) into the line; returns how many were taken. Stops
// early (done set) when the line is complete; a byte that is not taken stays.
std::size_t Scan(LineScan& s, const char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    if (s.pending) {
      char partner = s.pending == kCr ? kLf : kCr;
      if (p[i] == partner) {
        s.code = static_cast<std::uint8_t>(s.code | ((partner & 0x0F) << 4));
        ++i;
      }
      s.done = true;
      return i;
    }
    PString& line = *s.line;
    if (line.len == kMaxLine) {
      // A full piece: a terminator right behind it still belongs to it.
      if (p[i] != kCr && p[i] != kLf) {
        s.done = true;
        return i;
      }
    } else {
      std::size_t room = std::min(n - i, kMaxLine - line.len);
      std::size_t k = FindLineEnd(p + i, room);
      line.append(std::string_view(p + i, k));
      i += k;
      if (k == room) continue;
    }
    s.pending = p[i];
    s.code = static_cast<std::uint8_t>(p[i]);
    ++i;
  }
  return i;
}

bool Buffered(const DosFile& f) {
  return f.Buffer && f.Buffer->Size != 0;
}

void ReadLineBuffered(DosFile& f, PString& line, std::uint8_t& code) {
  FileBuffer& b = *f.Buffer;
  // Take the buffer over: what another use left in it is settled first.
  std::uint8_t err = 0;
  if (b.Writing == 1) {
    err = FlushBuffer(b);
  } else if (b.Owner != f.Handle) {
    err = ReturnUnread(b);
  }
  if (err != 0) {
    IoError = err;
    return;
  }
  b.Owner = f.Handle;
  b.Writing = 0;

  LineScan s{&line};
  while (!s.done) {
    if (b.Pos >= b.Count) {
      std::uint32_t got = 0;
      if (std::uint8_t rc = platform::DosRead(f.Handle, b.Data, b.Size, got)) {
        line.clear();
        IoError = rc;
        return;
      }
      b.Pos = 0;
      b.Count = got;
      if (got == 0) break;  // end of the file: the line is what it holds
    }
    b.Pos += static_cast<std::uint32_t>(Scan(s, b.Data + b.Pos, b.Count - b.Pos));
  }
  code = s.code;
  IoError = 0;
}

void ReadLineDirect(DosFile& f, PString& line, std::uint8_t& code) {
  char work[kWorkArea];
  std::uint32_t got = 0;
  if (std::uint8_t rc = platform::DosRead(f.Handle, work, kWorkArea, got)) {
    IoError = rc;
    return;
  }
  LineScan s{&line};
  std::size_t taken = Scan(s, work, got);
  code = s.code;
  IoError = 0;
  if (taken < got) {
    // The next call starts at the first byte not taken.
    std::uint64_t pos = 0;
    IoError = platform::DosSeek(f.Handle, 1, -static_cast<std::int64_t>(got - taken), pos);
  }
}

// Writes the Pos bytes of b to its owner. When only k went out, they are
// dropped from the front (the rest moved down) and 14 is returned.
std::uint8_t WriteOut(FileBuffer& b) {
  std::uint32_t written = 0;
  std::uint8_t rc = platform::DosWrite(b.Owner, b.Data, b.Pos, written);
  if (rc == 0 && written == b.Pos) {
    b.Pos = 0;
    return 0;
  }
  if (written > 0) {
    std::memmove(b.Data, b.Data + written, b.Pos - written);
    b.Pos -= written;
  }
  return rc != 0 ? rc : IoDiskFull;
}

std::size_t Terminator(std::uint8_t code, char out[2]) {
  std::size_t n = 0;
  for (std::uint8_t nibble :
       {static_cast<std::uint8_t>(code & 0x0F), static_cast<std::uint8_t>(code >> 4)}) {
    if (nibble == 0) break;
    out[n++] = static_cast<char>(nibble);
  }
  return n;
}

void WriteLineBuffered(DosFile& f, std::string_view line, std::uint8_t code) {
  FileBuffer& b = *f.Buffer;
  if (b.Writing == 1 && (b.Pos >= b.Size || b.Owner != f.Handle)) {
    if (std::uint8_t rc = FlushBuffer(b)) {
      IoError = rc;
      return;
    }
  }
  if (b.Owner != f.Handle || (b.Writing == 0 && b.Count != 0)) {
    // Another file's read-ahead goes back to it; so does this file's own, so
    // that the line lands where reading stopped.
    if (b.Writing == 0) {
      if (std::uint8_t rc = ReturnUnread(b)) {
        IoError = rc;
        return;
      }
    }
    b.Owner = f.Handle;
    b.Pos = 0;
    b.Count = 0;
  }
  b.Writing = 1;

  char term[2];
  std::string_view parts[2] = {line, std::string_view(term, Terminator(code, term))};
  // Bytes held from before this call that have not gone out yet: on a failed
  // write the buffer is cut back to those, so the line is not counted in it.
  std::uint32_t before = b.Pos;
  for (std::string_view part : parts) {
    while (!part.empty()) {
      if (b.Pos >= b.Size) {
        std::uint32_t held = b.Pos;
        std::uint8_t rc = WriteOut(b);
        if (rc != 0) {
          std::uint32_t gone = held - b.Pos;
          before = before > gone ? before - gone : 0;
          b.Pos = std::min(b.Pos, before);
          IoError = rc;
          return;
        }
        before = 0;
      }
      std::size_t k = std::min<std::size_t>(part.size(), b.Size - b.Pos);
      std::memcpy(b.Data + b.Pos, part.data(), k);
      b.Pos += static_cast<std::uint32_t>(k);
      part.remove_prefix(k);
    }
  }
  IoError = 0;
}

void WriteLineDirect(DosFile& f, std::string_view line, std::uint8_t code) {
  char term[2];
  std::size_t t = Terminator(code, term);
  std::uint32_t written = 0;
  std::uint8_t rc;
  std::uint32_t total;
  if (line.size() <= kMaxLine) {
    char work[kWorkArea];
    std::memcpy(work, line.data(), line.size());
    std::memcpy(work + line.size(), term, t);
    total = static_cast<std::uint32_t>(line.size() + t);
    rc = platform::DosWrite(f.Handle, work, total, written);
  } else {
    // Longer than any line read: the characters and the terminator go separately.
    total = static_cast<std::uint32_t>(line.size());
    rc = platform::DosWrite(f.Handle, line.data(), total, written);
    if (rc == 0 && written == total && t != 0) {
      total = static_cast<std::uint32_t>(t);
      rc = platform::DosWrite(f.Handle, term, total, written);
    }
  }
  IoError = rc != 0 ? rc : written < total ? IoDiskFull : 0;
}

}  // namespace

void ReadLine(DosFile& f, PString& line, std::uint8_t& code) {
  line.clear();
  code = 0;
  if (Buffered(f)) {
    ReadLineBuffered(f, line, code);
  } else {
    ReadLineDirect(f, line, code);
  }
}

void WriteLine(DosFile& f, std::string_view line, std::uint8_t code) {
  if (Buffered(f)) {
    WriteLineBuffered(f, line, code);
  } else {
    WriteLineDirect(f, line, code);
  }
}

std::uint64_t LinePosition(DosFile& f) {
  std::uint64_t pos = FilePosition(f);
  const FileBuffer* b = f.Buffer;
  if (IoError == 0 && Buffered(f) && b->Writing == 0 && b->Owner == f.Handle && b->Pos < b->Count)
    pos -= b->Count - b->Pos;
  return pos;
}

bool DeviceAtEnd(DosFile& f) {
  std::uint8_t status = 0;
  IoError = platform::DosIoctlStatus(f.Handle, f.Mode == ModeWrite, status);
  if (IoError != 0) return true;
  return status == 0x00;
}

bool LinesAtEnd(DosFile& f) {
  const FileBuffer* b = f.Buffer;
  if (b && b->Size != 0 && b->Writing == 0 && b->Owner == f.Handle && b->Pos != b->Count)
    return false;
  return DeviceAtEnd(f);
}

void SetArguments(int argc, char** argv) {
  platform::SetArguments(argc, argv);
}

std::string CommandTail() {
  return platform::CommandTail();
}

void DosPrint(const char* text) {
  platform::DosPrint(text);
}
