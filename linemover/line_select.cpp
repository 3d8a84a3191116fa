// Selection of the lines that hold the context: the line-by-line form and the
// form that searches whole buffer windows.
#include "linemover/line_select.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "conlib/strings.h"
#include "filelib/blockfile.h"
#include "filelib/ioerror.h"
#include "filelib/lines.h"
#include "linemover/dos_error_text.h"
#include "linemover/pass.h"
#include "linemover/state.h"

void SelectLinesByLine() {
  PString line;
  for (;;) {
    // A failed end test is a failed read, not the end of the source.
    bool atEnd = LinesAtEnd(SourceFile);
    CheckIo(SourceName, OpRead);
    if (atEnd) break;
    ReadLine(SourceFile, line, LineEndCode);
    CheckIo(SourceName, OpRead);
    if (PosFrom(ContextText, line, 1) != 0) {
      WriteLine(MovedFile, line, LineEndCode);
      CheckIo(MovedName, OpWrite);
      ++FoundCount;
    } else if (DeleteMode) {
      WriteLine(KeptFile, line, LineEndCode);
      CheckIo(KeptName, OpWrite);
    }
  }
}

namespace {

// ReadLine hands out a line in pieces of this many characters.
constexpr std::uint64_t kPiece = PString::kCapacity;

bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// The source is cut into records, each a line (or piece) and its terminator;
// every record goes whole to one file, so the files get the source's own
// bytes. Positions are offsets in the source file.
class FastPass {
 public:
  FastPass()
      : data_(SourceBuffer.Data),
        size_(SourceBuffer.Size),
        context_(ContextText.view()),
        canMatch_(!context_.empty() && context_.size() <= kPiece &&
                  context_.find_first_of("\r\n") == std::string_view::npos) {}

  void Run() {
    for (;;) {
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
    if (DeleteMode) SendKept(End());
  }

 private:
  std::uint64_t End() const { return base_ + len_; }
  const char* At(std::uint64_t pos) const { return data_ + (pos - base_); }

  bool FindHit(std::uint64_t& hit) const {
    if (!canMatch_ || searchFrom_ >= End()) return false;
    const void* p = memmem(At(searchFrom_), End() - searchFrom_, context_.data(), context_.size());
    if (!p) return false;
    hit = base_ + static_cast<std::uint64_t>(static_cast<const char*>(p) - data_);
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
    if (last) lineStart_ = base_ + static_cast<std::uint64_t>(last - data_) + 1;
    known_ = pos;
  }

  // The start of the piece that holds pos (after Learn(pos)).
  std::uint64_t PieceStart(std::uint64_t pos) const {
    return lineStart_ + (pos - lineStart_) / kPiece * kPiece;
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
    std::uint64_t end = hit + context_.size();
    while (end < limit && !IsLineEnd(*At(end))) ++end;
    std::uint64_t recordEnd;
    if (end < limit) {
      char first = *At(end);
      recordEnd = end + 1;
      if (recordEnd < End() && IsLineEnd(*At(recordEnd)) && *At(recordEnd) != first) ++recordEnd;
      lineStart_ = recordEnd;
    } else {
      recordEnd = std::min(full, End());
    }
    known_ = recordEnd;
    if (DeleteMode) SendKept(start);
    WriteBytes(MovedFile, At(start), recordEnd - start);
    CheckIo(MovedName, OpWrite);
    ++FoundCount;
    sent_ = recordEnd;
    searchFrom_ = recordEnd;
  }

  // Delete mode: the records before pos that were not moved go to KELMITH.OUT.
  void SendKept(std::uint64_t pos) {
    if (pos <= sent_) return;
    WriteBytes(KeptFile, At(sent_), pos - sent_);
    CheckIo(KeptName, OpWrite);
    sent_ = pos;
  }

  // Drops the bytes before keepFrom (sending them on in delete mode), moves the
  // rest to the front and reads what follows them.
  void Refill(std::uint64_t keepFrom) {
    if (DeleteMode) SendKept(keepFrom);
    std::uint32_t keep = static_cast<std::uint32_t>(End() - keepFrom);
    if (keep > 0 && keepFrom != base_) std::memmove(data_, At(keepFrom), keep);
    base_ = keepFrom;
    len_ = keep;
    std::uint32_t got = 0;
    ReadBlock(SourceFile, data_ + len_, size_ - len_, got);
    CheckIo(SourceName, OpRead);
    if (got == 0) eof_ = true;
    len_ += got;
  }

  char* data_;
  std::uint32_t size_;
  std::string_view context_;
  bool canMatch_;
  std::uint64_t base_ = 0;  // source offset of data_[0]
  std::uint32_t len_ = 0;   // bytes held in the window
  bool eof_ = false;
  std::uint64_t searchFrom_ = 0;  // no hit lies between the last record and this
  std::uint64_t lineStart_ = 0;   // start of the line that holds known_
  std::uint64_t known_ = 0;       // lineStart_ is right up to here
  std::uint64_t sent_ = 0;        // delete mode: everything before this is written
};

}  // namespace

void SelectLinesFast() {
  if (SourceBuffer.Size < kMinFastWindow) {
    SelectLinesByLine();
    return;
  }
  FastPass pass;
  pass.Run();
}
