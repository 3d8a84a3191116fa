// Selection of the lines that hold the context: the line-by-line form and the
// form that searches whole buffer windows.
#include "linemover/line_select.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "conlib/strings.h"
#include "conlib/text_search.h"
#include "filelib/blockfile.h"
#include "filelib/ioerror.h"
#include "filelib/lines.h"
#include "linemover/check_io.h"
#include "linemover/dos_error_text.h"
#include "linemover/state.h"

void SelectLinesByLine() {
  PString line;
  for (;;) {
    // A failed end test is a failed read, not the end of the source.
    bool atEnd = LinesAtEnd(Kelmith.SourceFile);
    CheckIo(Kelmith.SourceName, OpRead);
    if (atEnd) break;
    ReadLine(Kelmith.SourceFile, line, LineEndCode);
    CheckIo(Kelmith.SourceName, OpRead);
    if (PosFrom(Kelmith.ContextText, line, 1) != 0) {
      WriteLine(Kelmith.MovedFile, line, LineEndCode);
      CheckIo(Kelmith.MovedName, OpWrite);
      ++Kelmith.FoundCount;
    } else if (Kelmith.DeleteMode) {
      WriteLine(Kelmith.KeptFile, line, LineEndCode);
      CheckIo(Kelmith.KeptName, OpWrite);
    }
  }
}

namespace {

// ReadLine hands out a line in pieces of this many characters.
constexpr std::uint64_t kPiece = PString::kCapacity;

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

// The source is cut into records, each a line (or piece) and its terminator;
// every record goes whole to one file, so the files get the source's own
// bytes. Neighbouring records bound for the same file go out in one write.
// Positions are offsets in the source file.
class FastPass {
 public:
  FastPass()
      : data_(Kelmith.SourceBuffer.Data),
        size_(Kelmith.SourceBuffer.Size),
        context_(Kelmith.ContextText.view()),
        canMatch_(!context_.empty() && context_.size() <= kPiece &&
                  context_.find_first_of("\r\n") == std::string_view::npos),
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
      // Keep what a hit across the window's end would need.
      std::uint64_t overlap = canMatch_ ? context_.size() - 1 : 0;
      std::uint64_t from = End() > base_ + overlap ? End() - overlap : base_;
      from = std::max(from, searchFrom_);
      Learn(from);
      Refill(PieceStart(from));
      searchFrom_ = from;
    }
    SendMoved();
    if (Kelmith.DeleteMode) SendKept(End());
  }

 private:
  std::uint64_t End() const { return base_ + len_; }
  const char* At(std::uint64_t pos) const { return data_ + (pos - base_); }
  std::uint64_t PosOf(const char* p) const { return base_ + static_cast<std::uint64_t>(p - data_); }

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

  // The start of the piece that holds pos (after Learn(pos)).
  std::uint64_t PieceStart(std::uint64_t pos) const {
    std::uint64_t into = pos - lineStart_;
    return into < kPiece ? lineStart_ : lineStart_ + into / kPiece * kPiece;
  }

  void TakeHit(std::uint64_t hit) {
    Learn(hit);
    std::uint64_t start = PieceStart(hit);
    std::uint64_t full = start + kPiece;  // where a full piece ends
    // The piece, its terminator and the terminator's partner must be at hand.
    if (!eof_ && End() < full + 2) {
      Refill(start);
      searchFrom_ = hit;
      return;
    }
    if (hit + context_.size() > full) {
      // The hit spans two pieces, and so would any later one starting in this piece.
      searchFrom_ = known_ = full;
      return;
    }
    std::uint64_t limit = std::min(full + 1, End());
    const char* end = FindLineEnd(At(hit + context_.size()), At(limit));
    if (end != At(limit)) {
      TakeLine(start, end);
      return;
    }
    std::uint64_t recordEnd = std::min(full, End());
    known_ = recordEnd;
    AddMoved(start, recordEnd);
    ++Kelmith.FoundCount;
    searchFrom_ = recordEnd;
  }

  // Moves the line (or last piece) from start to the line end at end, with
  // its terminator and the terminator's partner.
  void TakeLine(std::uint64_t start, const char* end) {
    std::uint64_t recordEnd = PosOf(PastLineEnd(end, At(End())));
    lineStart_ = known_ = searchFrom_ = recordEnd;
    AddMoved(start, recordEnd);
    ++Kelmith.FoundCount;
  }

  // At the start of a line: in dense text the next line holds the context
  // as often as not, so lines are looked at whole, each one's end first, and
  // moved as one run while they hold it. Stops at a line without the context,
  // a line longer than a piece and a line not wholly in the window.
  void TakeNextLines() {
    if (!canMatch_) return;
    const char* const runStart = At(searchFrom_);
    const char* const windowEnd = At(End());
    const char* line = runStart;
    const char* missAt = nullptr;
    std::int64_t found = 0;
    // A line that starts here has its piece, terminator and partner at hand.
    while (eof_ || windowEnd - line >= static_cast<std::ptrdiff_t>(kPiece + 2)) {
      const char* limit = line + std::min<std::ptrdiff_t>(kPiece + 1, windowEnd - line);
      const char* end = FindLineEnd(line, limit);
      if (end == limit) break;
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
    CheckIo(Kelmith.MovedName, OpWrite);
    movedFrom_ = sent_;
  }

  // Delete mode, after SendMoved: the records in [sent_, pos) were not moved
  // and go to KELMITH.OUT.
  void SendKept(std::uint64_t pos) {
    if (pos <= sent_) return;
    WriteBytes(Kelmith.KeptFile, At(sent_), pos - sent_);
    CheckIo(Kelmith.KeptName, OpWrite);
    sent_ = movedFrom_ = pos;
  }

  // Drops the bytes before keepFrom (sending them on), moves the rest to the
  // front and reads what follows them.
  void Refill(std::uint64_t keepFrom) {
    SendMoved();
    if (Kelmith.DeleteMode) SendKept(keepFrom);
    std::uint32_t keep = static_cast<std::uint32_t>(End() - keepFrom);
    if (keep > 0 && keepFrom != base_) std::memmove(data_, At(keepFrom), keep);
    base_ = keepFrom;
    len_ = keep;
    std::uint32_t got = 0;
    ReadBlock(Kelmith.SourceFile, data_ + len_, size_ - len_, got);
    CheckIo(Kelmith.SourceName, OpRead);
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
