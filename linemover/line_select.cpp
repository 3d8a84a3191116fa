// Selection of the lines that hold the context: the line-by-line form and the
// form that searches whole buffer windows.
#include "linemover/line_select.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "conlib/strings.h"
#include "conlib/text_search.h"
#include "filelib/blockfile.h"
#include "filelib/ioerror.h"
#include "filelib/lines.h"
#include "linemover/check_io.h"
#include "linemover/dos_error_text.h"
#include "linemover/state.h"

namespace {

// ReadLine hands out a longer line in pieces of this many characters.
constexpr std::size_t kPiece = PString::kCapacity;

void ReadPiece(PString& piece) {
  ReadLine(Kelmith.SourceFile, piece, LineEndCode);
  ExitOnIoError(Kelmith.SourceName, OpRead);
}

// True when the piece just read is not the end of its line: a full piece
// without a terminator with more of the source behind it.
bool LineGoesOn(const PString& piece) {
  if (piece.size() != kPiece || LineEndCode != LineEndNone) return false;
  // A failed end test is a failed read, not the end of the source.
  const bool atEnd = LinesAtEnd(Kelmith.SourceFile);
  ExitOnIoError(Kelmith.SourceName, OpRead);
  return !atEnd;
}

// The context in text; an empty one is never found.
bool Holds(std::string_view text) {
  const std::string_view context = Kelmith.ContextText.view();
  return !context.empty() && text.find(context) != std::string_view::npos;
}

// A line whose first piece has just been read and goes on: its pieces are
// looked through for the context (also across their ends), then the line is
// read again from its start and written piece by piece to the file it goes to.
void TakeLongLine(PString& piece) {
  const std::uint64_t start = LinePosition(Kelmith.SourceFile) - kPiece;
  ExitOnIoError(Kelmith.SourceName, OpRead);
  const std::size_t overlap = Kelmith.ContextText.size() - (Kelmith.ContextText.empty() ? 0 : 1);
  std::string seen(piece.view());  // the end of what was read and this piece
  bool found = Holds(seen);
  bool goesOn = true;
  while (!found && goesOn) {
    seen.erase(0, seen.size() - std::min(seen.size(), overlap));
    ReadPiece(piece);
    seen += piece.view();
    found = Holds(seen);
    goesOn = LineGoesOn(piece);
  }
  DosFile* to = found ? &Kelmith.MovedFile : Kelmith.DeleteMode ? &Kelmith.KeptFile : nullptr;
  if (!to) {
    while (goesOn) {
      ReadPiece(piece);
      goesOn = LineGoesOn(piece);
    }
    return;
  }
  if (found) ++Kelmith.FoundCount;
  const PString& name = found ? Kelmith.MovedName : Kelmith.KeptName;
  SeekFile(Kelmith.SourceFile, start);
  ExitOnIoError(Kelmith.SourceName, OpRead);
  do {
    ReadPiece(piece);
    WriteLine(*to, piece, LineEndCode);
    ExitOnIoError(name, OpWrite);
  } while (LineGoesOn(piece));
}

}  // namespace

void SelectLinesByLine() {
  PString line;
  for (;;) {
    // A failed end test is a failed read, not the end of the source.
    bool atEnd = LinesAtEnd(Kelmith.SourceFile);
    ExitOnIoError(Kelmith.SourceName, OpRead);
    if (atEnd) break;
    ReadPiece(line);
    if (LineGoesOn(line)) {
      TakeLongLine(line);
    } else if (PosFrom(Kelmith.ContextText, line, 1) != 0) {
      WriteLine(Kelmith.MovedFile, line, LineEndCode);
      ExitOnIoError(Kelmith.MovedName, OpWrite);
      ++Kelmith.FoundCount;
    } else if (Kelmith.DeleteMode) {
      WriteLine(Kelmith.KeptFile, line, LineEndCode);
      ExitOnIoError(Kelmith.KeptName, OpWrite);
    }
  }
}

namespace {

// Lines longer than this are not taken in the dense run of TakeNextLines; the
// search finds them instead, so that the run never looks far ahead in vain.
constexpr std::ptrdiff_t kRunLine = 256;

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// Past the line end at end, and past its partner too when the next byte
// (before stop) is the other one of CR and LF.
const char* PastLineEnd(const char* end, const char* stop) {
  const char* next = end + 1;
  if (next != stop && IsLineEnd(*next) && *next != *end) ++next;
  return next;
}

// The first CR or LF in [from, end), or end.
const char* FindLineEnd(const char* from, const char* end) {
  const char* lf = static_cast<const char*>(std::memchr(from, '\n', end - from));
  const char* crEnd = lf ? lf : end;
  const char* cr = static_cast<const char*>(std::memchr(from, '\r', crEnd - from));
  return cr ? cr : crEnd;
}

// The source is cut into records, each a line and its terminator; every
// record goes whole to one file, so the files get the source's own bytes.
// Neighbouring records bound for the same file go out in one write. Positions
// are offsets in the source file. A line longer than the window is looked
// through to its end or its first hit and then read again as it is copied.
class FastPass {
 public:
  FastPass()
      : data_(Kelmith.SourceBuffer.Data),
        size_(Kelmith.SourceBuffer.Size),
        context_(Kelmith.ContextText.view()),
        canMatch_(!context_.empty() && context_.find_first_of("\r\n") == std::string_view::npos),
        search_(context_) {}

  void Run() {
    for (;;) {
      if (lineStart_ == searchFrom_ && known_ == searchFrom_) TakeNextLines();
      std::uint64_t hit = 0;
      if (FindHit(hit)) {
        TakeHit(hit);
        continue;
      }
      if (eof_) break;
      if (!canMatch_) {  // every line is kept
        Refill(End());
        continue;
      }
      // Keep what a hit across the window's end would need, and the line it is in.
      const std::uint64_t overlap = context_.size() - 1;
      const std::uint64_t from =
          std::max(End() > base_ + overlap ? End() - overlap : base_, searchFrom_);
      Learn(from);
      searchFrom_ = from;
      if (WindowIsLine()) {
        TakeLongLine(false);
      } else {
        Refill(lineStart_);
      }
    }
    SendMoved();
    if (Kelmith.DeleteMode) SendKept(End());
  }

 private:
  std::uint64_t End() const { return base_ + len_; }
  const char* At(std::uint64_t pos) const { return data_ + (pos - base_); }
  std::uint64_t PosOf(const char* p) const { return base_ + static_cast<std::uint64_t>(p - data_); }
  // The line at lineStart_ fills the whole window: a refill could keep nothing more.
  bool WindowIsLine() const { return lineStart_ == base_ && len_ == size_; }

  bool FindHit(std::uint64_t& hit) {
    if (!canMatch_ || searchFrom_ >= End()) return false;
    const char* p = search_.Find(At(searchFrom_), At(End()));
    if (!p) return false;
    hit = PosOf(p);
    return true;
  }

  // Brings lineStart_ up to pos: the line holding pos starts after the last
  // CR or LF before it.
  void Learn(std::uint64_t pos) {
    if (pos <= known_) return;
    const char* from = At(known_);
    std::size_t n = pos - known_;
    const char* lf = static_cast<const char*>(memrchr(from, '\n', n));
    const char* crFrom = lf ? lf + 1 : from;
    const char* cr = static_cast<const char*>(memrchr(crFrom, '\r', from + n - crFrom));
    const char* last = cr ? cr : lf;
    if (last) lineStart_ = PosOf(last) + 1;
    known_ = pos;
  }

  void TakeHit(std::uint64_t hit) {
    Learn(hit);
    const char* const windowEnd = At(End());
    const char* end = FindLineEnd(At(hit + context_.size()), windowEnd);
    // The terminator's partner must be at hand, unless the source ends there.
    if (eof_ || (end != windowEnd && end + 1 != windowEnd)) {
      TakeLine(lineStart_, end);
      return;
    }
    if (WindowIsLine()) {
      TakeLongLine(true);
      return;
    }
    Refill(lineStart_);
    searchFrom_ = hit;
  }

  // Moves the line from start to its end at end (the window's end when the
  // source ends without a terminator), with the terminator and its partner.
  void TakeLine(std::uint64_t start, const char* end) {
    const char* const windowEnd = At(End());
    std::uint64_t recordEnd = end == windowEnd ? End() : PosOf(PastLineEnd(end, windowEnd));
    lineStart_ = known_ = searchFrom_ = recordEnd;
    AddMoved(start, recordEnd);
    ++Kelmith.FoundCount;
  }

  // At the start of a line: in dense text the next line holds the context
  // as often as not, so lines are looked at whole, each one's end first, and
  // moved as one run while they hold it. Stops at a line without the context,
  // a long line and a line not wholly in the window.
  void TakeNextLines() {
    if (!canMatch_) return;
    const char* const runStart = At(searchFrom_);
    const char* const windowEnd = At(End());
    const char* line = runStart;
    const char* missAt = nullptr;
    std::int64_t found = 0;
    for (;;) {
      const char* limit = line + std::min(kRunLine + 1, windowEnd - line);
      const char* end = FindLineEnd(line, limit);
      // The line, its terminator and the terminator's partner must be at hand.
      if (end == limit || (end + 1 == windowEnd && !eof_)) break;
      if (!search_.Find(line, end)) {
        missAt = end;
        break;
      }
      line = PastLineEnd(end, windowEnd);
      ++found;
    }
    if (found > 0) {
      AddMoved(PosOf(runStart), PosOf(line));
      Kelmith.FoundCount += found;
    }
    lineStart_ = known_ = searchFrom_ = PosOf(line);
    // No hit starts before the line end, since none holds a CR or LF.
    if (missAt) known_ = searchFrom_ = PosOf(missAt);
  }

  // The line at lineStart_ fills the window. Unless a hit in it is known, the
  // rest of it is looked through, window by window, for the context and its
  // end; then it is copied from its start to the file it goes to (read again
  // when its start has left the window). In plain mode a line without the
  // context is only passed.
  void TakeLongLine(bool found) {
    const std::uint64_t start = lineStart_;
    SendMoved();
    if (Kelmith.DeleteMode) SendKept(start);
    const std::uint64_t overlap = context_.size() - 1;
    std::uint64_t lineEnd = 0;  // where the line's terminator is (or the source ends)
    while (!found) {
      const char* end = FindLineEnd(At(known_), At(End()));
      known_ = PosOf(end);
      if (search_.Find(At(searchFrom_), end)) {
        found = true;
      } else if (end != At(End()) || eof_) {
        lineEnd = PosOf(end);
        break;
      } else {
        // On through the line; a hit across the window's end needs its start.
        searchFrom_ = End() - overlap;
        Slide(searchFrom_);
      }
    }
    if (found) ++Kelmith.FoundCount;
    if (!found && !Kelmith.DeleteMode) {
      // The terminator's partner, when it follows, reads as an empty line,
      // which is never moved either.
      const std::uint64_t next = lineEnd == End() ? End() : lineEnd + 1;
      lineStart_ = known_ = searchFrom_ = sent_ = movedFrom_ = next;
      return;
    }
    CopyLine(start, found ? Kelmith.MovedFile : Kelmith.KeptFile,
             found ? Kelmith.MovedName : Kelmith.KeptName);
  }

  // Writes the line that starts at start to f, its terminator and partner
  // included, reading it again from the source when the window no longer
  // holds its start. Leaves the window holding the line's end.
  void CopyLine(std::uint64_t start, DosFile& f, const PString& name) {
    if (start < base_) {
      SeekFile(Kelmith.SourceFile, start);
      ExitOnIoError(Kelmith.SourceName, OpRead);
      base_ = start;
      len_ = 0;
      eof_ = false;
      Slide(start);
    }
    std::uint64_t pos = start;  // the first byte not yet written
    std::uint64_t recordEnd = 0;
    for (;;) {
      const char* const windowEnd = At(End());
      const char* end = FindLineEnd(At(pos), windowEnd);
      if (end != windowEnd && (end + 1 != windowEnd || eof_)) {
        recordEnd = PosOf(PastLineEnd(end, windowEnd));
        break;
      }
      if (end == windowEnd && eof_) {
        recordEnd = End();
        break;
      }
      // The terminator, when it is the window's last byte, stays for the
      // partner test after the next read.
      const std::uint64_t upTo = PosOf(end);
      WriteBytes(f, At(pos), upTo - pos);
      ExitOnIoError(name, OpWrite);
      pos = upTo;
      Slide(pos);
    }
    WriteBytes(f, At(pos), recordEnd - pos);
    ExitOnIoError(name, OpWrite);
    lineStart_ = known_ = searchFrom_ = sent_ = movedFrom_ = recordEnd;
  }

  // The record [start, end) goes to KELMITH.MST: it joins the run of moved
  // records when it follows it at once; else that run goes out, and in delete
  // mode the records between the two go to KELMITH.OUT.
  void AddMoved(std::uint64_t start, std::uint64_t end) {
    if (start != sent_) {
      SendMoved();
      if (Kelmith.DeleteMode) SendKept(start);
      movedFrom_ = start;
    }
    sent_ = end;
  }

  // Writes out the run of moved records [movedFrom_, sent_).
  void SendMoved() {
    if (sent_ == movedFrom_) return;
    WriteBytes(Kelmith.MovedFile, At(movedFrom_), sent_ - movedFrom_);
    ExitOnIoError(Kelmith.MovedName, OpWrite);
    movedFrom_ = sent_;
  }

  // Delete mode, after SendMoved: the records in [sent_, pos) were not moved
  // and go to KELMITH.OUT.
  void SendKept(std::uint64_t pos) {
    if (pos <= sent_) return;
    WriteBytes(Kelmith.KeptFile, At(sent_), pos - sent_);
    ExitOnIoError(Kelmith.KeptName, OpWrite);
    sent_ = movedFrom_ = pos;
  }

  // Sends on the bytes before keepFrom, then slides the window to it.
  void Refill(std::uint64_t keepFrom) {
    SendMoved();
    if (Kelmith.DeleteMode) SendKept(keepFrom);
    Slide(keepFrom);
  }

  // Drops the bytes before keepFrom, moves the rest to the front and reads
  // what follows them.
  void Slide(std::uint64_t keepFrom) {
    std::uint32_t keep = static_cast<std::uint32_t>(End() - keepFrom);
    if (keep > 0 && keepFrom != base_) std::memmove(data_, At(keepFrom), keep);
    base_ = keepFrom;
    len_ = keep;
    std::uint32_t got = 0;
    ReadBlock(Kelmith.SourceFile, data_ + len_, size_ - len_, got);
    ExitOnIoError(Kelmith.SourceName, OpRead);
    if (got == 0) eof_ = true;
    len_ += got;
  }

  char* data_;
  std::uint32_t size_;
  std::string_view context_;
  bool canMatch_;
  TextSearch search_;
  std::uint64_t base_ = 0;  // source offset of data_[0]
  std::uint32_t len_ = 0;   // bytes held in the window
  bool eof_ = false;
  std::uint64_t searchFrom_ = 0;  // no hit lies between the last record and this
  std::uint64_t lineStart_ = 0;   // start of the line that holds known_
  std::uint64_t known_ = 0;       // lineStart_ is right up to here
  // Everything before movedFrom_ is written; [movedFrom_, sent_) is the run of
  // moved records not yet written.
  std::uint64_t movedFrom_ = 0;
  std::uint64_t sent_ = 0;
};

}  // namespace

void SelectLinesFast() {
  if (Kelmith.SourceBuffer.Size < kMinFastWindow) {
    SelectLinesByLine();
    return;
  }
  FastPass pass;
  pass.Run();
}
