// The replacement pass: output choice, the scan, the commit and the fall-back.
#include "replacer/pass.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "conlib/format.h"
#include "conlib/keyboard.h"
#include "conlib/keys.h"
#include "conlib/screen.h"
#include "conlib/strings.h"
#include "conlib/text_search.h"
#include "filelib/blockfile.h"
#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "filelib/paths.h"
#include "filelib/samefile.h"
#include "platform/runtime/interrupts.h"
#include "replacer/exits.h"
#include "replacer/finder.h"
#include "replacer/progress.h"
#include "replacer/state.h"

namespace {

// The keyboard check of the scan: Esc takes the Esc exit, any other key is
// dropped (Ctrl-C reaches the break handler inside the key read).
void PollKeyboard() {
  RedrawProgressIfStale();
  if (KeyWaiting()) {
    ReadDosKey();
    if (LastScan == kScanEsc) EscExit();
  }
}

// After a write: true to go on. A failure in omWorkFileOrInPlace gives false,
// and the file is redone in place; any other failure is reported and ends.
bool WriteOk() {
  if (IoError == 0) return true;
  if (Replacer.OutputMode != omWorkFileOrInPlace) EndWalkOnIoError(Replacer.TargetName, rkWriting);
  return false;
}

// Hands a run of bytes to the writer in one piece. A run that fits in the
// writer's buffer is copied there at once; anything else goes through
// WriteBytes, which writes the buffer out.
bool Emit(const char* src, std::size_t n) {
  if (n == 0) return true;
  if (const std::span<char> room = ReserveOut(Replacer.Writer, n); !room.empty()) {
    std::memcpy(room.data(), src, n);
    CommitOut(Replacer.Writer, n);
    return true;
  }
  WriteBytes(Replacer.Writer, src, n);
  return WriteOk();
}

// Short pieces are moved as one block of this many bytes where that many can
// be read at the source and written in the writer's buffer: the bytes moved
// past a piece are written over by the next one or never written out.
constexpr std::size_t kBlock = 32;

// The room in the writer's buffer that the scan fills itself (ReserveOut):
// pieces go in at `at` while they end by `limit`, kBlock bytes before the
// room's end, so that each may be moved as a whole block. Empty (at is
// nullptr) while the buffer has less than kBlock bytes free.
struct DirectOutput {
  char* start = nullptr;
  char* at = nullptr;
  char* limit = nullptr;

  void Open() {
    const std::span<char> room = ReserveOut(Replacer.Writer, kBlock);
    start = at = room.empty() ? nullptr : room.data();
    limit = at ? at + (room.size() - kBlock) : nullptr;
  }
  bool Room(std::size_t n) const { return at && static_cast<std::size_t>(limit - at) >= n; }
  // Hands the bytes put so far over to the writer (CommitOut).
  void Close() {
    if (at) CommitOut(Replacer.Writer, static_cast<std::size_t>(at - start));
    start = at = limit = nullptr;
  }
};

// Adds occurrences found to the file's count, for the progress field.
void CountFound(std::int64_t& found) {
  if (found == 0) return;
  Replacer.FileReplaced += found;
  Replacer.ProgressStale = true;
  found = 0;
}

// The scan's way when the room runs out: a run of the source and a piece
// through the writer, which may write its buffer out. The bytes put in the
// room and the count are handed over first, and the room is taken again
// after. Kept out of line, so that the scan's loop over the occurrences stays
// small enough to be compiled as one piece.
[[gnu::noinline]] bool ThroughWriter(DirectOutput& direct, std::int64_t& found,
                                     std::string_view run, std::string_view piece) {
  direct.Close();
  CountFound(found);
  if (!Emit(run.data(), run.size()) || !Emit(piece.data(), piece.size())) return false;
  direct.Open();
  return true;
}

// Copies n bytes from src to dst and moves dst past them; wide when kBlock
// bytes may be read at src.
void Put(char*& dst, const char* src, std::size_t n, bool wide) {
  if (wide && n <= kBlock)
    std::memcpy(dst, src, kBlock);
  else
    std::memcpy(dst, src, n);
  dst += n;
}

// Opens the writer; atFirstOccurrence when that comes with the file's first
// occurrence rather than at its start.
void OpenWriter(bool atFirstOccurrence);

// The output of a file that has an occurrence, made when the first one is
// found at the reader's position. A new file (the work file) starts with the
// bytes before it: the reader goes back to the start of the file, within its
// buffer while that still holds it. In place those bytes stay as they are,
// and the writer puts each change at its own place (ChangeInPlace).
void StartOutput() {
  OpenWriter(true);
  if (Replacer.OutputMode != omInPlace) {
    RewindToStart(Replacer.Reader);
    EndWalkOnIoError(Replacer.SourceName, rkReading);
  }
}

// Looks through the source for the first occurrence, writing nothing: a file
// without one is read once and left alone. True, with the output started,
// when there is one.
bool FindFirstOccurrence() {
  DosFile& reader = Replacer.Reader;
  const std::size_t n = Replacer.SearchText.size();
  Finder finder(Replacer.SearchText);
  for (;;) {
    PollKeyboard();
    const char* window = PeekBlock(reader, static_cast<std::uint32_t>(n));
    if (IoError != 0) ReportIoErrorAndEndWalk(Replacer.SourceName, rkReading);
    if (!window) return false;  // fewer than N bytes left
    const std::string_view rest = Unconsumed(reader);
    const char* const end = rest.data() + rest.size();
    const char* first = nullptr;
    finder.Each(window, end, [&](const char* at) {
      first = at;
      return false;
    });
    if (first) {
      ConsumeTo(reader, first);
      StartOutput();
      return true;
    }
    // No occurrence starts before the last N-1 bytes of the window.
    ConsumeTo(reader, end - (n - 1));
    if (WindowShort(reader)) {
      const bool atEnd = HandleAtEnd(reader);
      if (IoError != 0) ReportIoErrorAndEndWalk(Replacer.SourceName, rkReading);
      if (atEnd) return false;
    }
  }
}

// Changes written in place closer together than this go out in one write,
// with the bytes between them as they are: no block of any file system lies
// wholly between them, so no block is written that holds no change.
constexpr std::uint64_t kJoinedGap = 512;

// The file itself rewritten, from its first occurrence on: only the bytes
// an occurrence changes are written, from the first byte the replacement
// changes to its last, at their place (WriteAt). So a hole stays a hole,
// every block without a change stays as it was, and each occurrence goes
// out in one write: a kill leaves it replaced or as it was. Texts that are
// the same write nothing.
void ChangeInPlace() {
  DosFile& reader = Replacer.Reader;
  DosFile& writer = Replacer.Writer;
  const std::string_view search = Replacer.SearchText;
  const std::string_view replacement = Replacer.ReplaceText;
  const std::size_t n = search.size();
  std::size_t first = 0;  // the bytes the replacement changes: [first, last)
  while (first < n && search[first] == replacement[first]) ++first;
  std::size_t last = n;
  while (last > first && search[last - 1] == replacement[last - 1]) --last;
  Finder finder(search);
  bool changed = false;         // a change has been handed to the writer,
  std::uint64_t changedTo = 0;  // ... which ends at this place of the file
  for (;;) {
    PollKeyboard();
    const char* window = PeekBlock(reader, static_cast<std::uint32_t>(n));
    if (IoError != 0) ReportIoErrorAndEndWalk(Replacer.SourceName, rkReading);
    if (!window) break;  // fewer than N bytes left: no occurrence starts in them
    const std::uint64_t base = UnconsumedPosition(reader);  // the window's place
    if (IoError != 0) ReportIoErrorAndEndWalk(Replacer.SourceName, rkReading);
    const std::string_view rest = Unconsumed(reader);
    const char* const end = rest.data() + rest.size();
    const char* cur = window;
    std::int64_t found = 0;  // occurrences of this window not yet counted
    finder.Each(cur, end, [&](const char* at) {
      if (first < last) {
        const std::uint64_t from = base + static_cast<std::uint64_t>(at - window) + first;
        // The bytes since the last change, when it is near and in this window.
        if (changed && changedTo >= base && from - changedTo < kJoinedGap)
          WriteAt(writer, changedTo, window + (changedTo - base), from - changedTo);
        if (IoError == 0) WriteAt(writer, from, replacement.data() + first, last - first);
        if (IoError != 0) {
          CountFound(found);
          ReportIoErrorAndEndWalk(Replacer.TargetName, rkWriting);
        }
        changed = true;
        changedTo = from + (last - first);
      }
      ++found;
      cur = at + n;
      return true;
    });
    // No occurrence starts before the last N-1 bytes of the window.
    ConsumeTo(reader, std::max(cur, end - (n - 1)));
    CountFound(found);
    // A window shorter than the buffer reached the end of the file; when
    // the file has not grown since, its last N-1 bytes start no occurrence.
    if (WindowShort(reader)) {
      const bool atEnd = HandleAtEnd(reader);
      if (IoError != 0) ReportIoErrorAndEndWalk(Replacer.SourceName, rkReading);
      if (atEnd) break;
    }
  }
  RedrawProgressIfStale();
}

// Copies the source to the output, replacing every occurrence of the search
// text. Each window of the reader's buffer is searched as a whole; the bytes
// before an occurrence go to the writer in one piece, then the replacement.
// The last N-1 bytes of a window are looked at again after the refill, which
// reads the file from the first unconsumed byte, so an occurrence that
// crosses the end of a window is seen whole. Returns false when a write
// failed in omWorkFileOrInPlace.
bool Scan() {
  // Output other than a separate target is made only for a file that has an
  // occurrence.
  if (!Replacer.Writer.IsOpen && !FindFirstOccurrence()) return true;
  // In place, also where the work file could not be made at that occurrence.
  if (Replacer.OutputMode == omInPlace) {
    ChangeInPlace();
    return true;
  }
  DosFile& reader = Replacer.Reader;
  const std::string_view search = Replacer.SearchText;
  const std::string_view replacement = Replacer.ReplaceText;
  const std::size_t n = search.size();
  Finder finder(search);
  // The replacement with room behind it to be read kBlock bytes at a time.
  // (In the host's set a text of kMaxTextLen characters may take up to 255 bytes.)
  char paddedReplacement[PString::kCapacity + kBlock] = {};
  std::memcpy(paddedReplacement, replacement.data(), replacement.size());
  for (;;) {
    // Once per window: a window holds at most 64000 bytes.
    PollKeyboard();
    // With the buffer used up, PeekBlock asks FileAtEnd itself and answers
    // nil, with nothing left in the buffer, at the end of the file.
    const char* window = PeekBlock(reader, static_cast<std::uint32_t>(n));
    if (IoError != 0) ReportIoErrorAndEndWalk(Replacer.SourceName, rkReading);
    const std::string_view rest = Unconsumed(reader);
    const char* const end = rest.data() + rest.size();
    if (!window) {
      if (rest.empty()) break;
      // Fewer than N bytes are left: no occurrence can start in them.
      if (!Emit(rest.data(), rest.size())) return false;
      ConsumeTo(reader, end);
      continue;
    }
    const char* cur = window;
    std::int64_t found = 0;  // occurrences of this window not yet counted
    DirectOutput direct;
    direct.Open();
    const std::size_t rlen = replacement.size();
    const bool written = finder.Each(cur, end, [&](const char* at) {
      // The bytes before the occurrence go on as they are, then the replacement.
      const std::size_t run = static_cast<std::size_t>(at - cur);
      if (direct.Room(run + rlen)) {
        Put(direct.at, cur, run, static_cast<std::size_t>(end - cur) >= kBlock);
        Put(direct.at, paddedReplacement, rlen, true);
      } else if (!ThroughWriter(direct, found, {cur, run}, replacement)) {
        return false;
      }
      ++found;
      cur = at + n;
      return true;
    });
    if (!written) return false;
    // No occurrence starts before the last N-1 bytes of the window.
    if (static_cast<std::size_t>(end - cur) >= n) {
      const std::size_t run = static_cast<std::size_t>(end - (n - 1) - cur);
      if (direct.Room(run))
        Put(direct.at, cur, run, false);
      else if (!ThroughWriter(direct, found, {cur, run}, {}))
        return false;
      cur += run;
    }
    direct.Close();
    ConsumeTo(reader, cur);
    CountFound(found);
    // A window shorter than the buffer reached the end of the file. When the
    // file has not grown since, its last N-1 bytes can start no occurrence
    // and need not be read again.
    if (cur < end && WindowShort(reader)) {
      const bool atEnd = HandleAtEnd(reader);
      if (IoError != 0) ReportIoErrorAndEndWalk(Replacer.SourceName, rkReading);
      if (atEnd) {
        if (!Emit(cur, static_cast<std::size_t>(end - cur))) return false;
        ConsumeTo(reader, end);
        break;
      }
    }
  }
  RedrawProgressIfStale();
  return true;
}

// The commit of a work file: the source makes way for it, and the result
// takes the source's name and attributes. A failed step ends the program.
// DOS break checking is off meanwhile, so that a Ctrl-Break cannot stop the
// run between the erase and the rename; it is taken at the next key poll.
void Commit() {
  const bool checking = platform::BreakChecking();
  platform::SetBreakChecking(false);
  // The result takes the target's name: the source's own, or another name of
  // the same file (a hard link, or the file a link points to), which the work
  // file shares a directory with.
  const PString& name = Replacer.TargetName;
  const std::uint8_t attr = static_cast<std::uint8_t>(GetFileAttr(name));
  if (IoError == 0) EraseFile(name, attr);
  if (IoError == 0) RenameFile(Replacer.WorkName, name, AttrArchive);
  if (IoError == 0) SetFileAttr(name, attr);
  platform::SetBreakChecking(checking);
  EndWalkOnFailedCommit();
}

// The work file could not be created or written: redo the file in place, and
// send every later file of this size or larger there at once.
void FallBackToInPlace() {
  if (Replacer.InPlaceSizeLimit > Replacer.CurrentSize)
    Replacer.InPlaceSizeLimit = Replacer.CurrentSize;
  Replacer.OutputMode = omInPlace;
  CloseBoth();
  EraseFile(Replacer.WorkName, AttrArchive);
  Replacer.OutputUnfinished = false;
}

void OpenReader() {
  InitFile(Replacer.Reader, ModeRead);
  SetFileName(Replacer.Reader, Replacer.SourceName);
  OpenFile(Replacer.Reader);
  EndWalkOnIoError(Replacer.SourceName, rkReading);
  AttachBuffer(Replacer.Reader, Replacer.ReaderBuffer, Replacer.ReaderBlock, Replacer.BufferSize);
}

// The writer: a new file made from the source (a work file unless it is a
// separate target), or the source itself in place. A work file has no name
// of its own while it is written, so nothing that stands at its name can be
// in its way: one that cannot be made (a full disk) sends the file in place.
void OpenWriter(bool atFirstOccurrence) {
  // A source that the host will not let go (immutable, append-only, on a
  // read-only mount) is told now, as a writer that cannot be opened: no work
  // file is written for it, and none is kept.
  bool refused = false;
  if (Replacer.OutputMode == omWorkFile || Replacer.OutputMode == omWorkFileOrInPlace) {
    CheckReplaceable(Replacer.Reader);
    refused = IoError != 0;
  }
  while (!refused) {
    InitFile(Replacer.Writer, Replacer.OutputMode == omInPlace ? ModeUpdate : ModeWrite);
    SetFileName(Replacer.Writer, Replacer.WorkName);
    SetOrigin(Replacer.Writer, &Replacer.Reader, Replacer.OutputMode != omSeparateTarget);
    OpenFile(Replacer.Writer);
    if (IoError == 0 || Replacer.OutputMode != omWorkFileOrInPlace) break;
    Replacer.OutputMode = omInPlace;
    Replacer.WorkName = Replacer.TargetName;
  }
  if (IoError != 0 && atFirstOccurrence) Replacer.WorkBegun = Replacer.WorkBegunBefore;
  EndWalkOnIoError(Replacer.TargetName, rkWriting);
  Replacer.OutputUnfinished = Replacer.OutputMode != omInPlace;
  AttachBuffer(Replacer.Writer, Replacer.WriterBuffer, Replacer.WriterBlock, Replacer.BufferSize);
}

}  // namespace

void ChooseOutput() {
  if (Replacer.OutputMode == omInPlace) {
    Replacer.WorkName = Replacer.TargetName;
    return;
  }
  // The same file counts as the same also behind another path, so that a
  // separate target can never truncate the source being read.
  if (Replacer.SourceName != Replacer.TargetName &&
      !SameFile(Replacer.SourceName, Replacer.TargetName)) {
    Replacer.OutputMode = omSeparateTarget;
    Replacer.WorkName = Replacer.TargetName;
    return;
  }
  Replacer.WorkName = PathPart(Replacer.TargetName, PartDrive | PartDir);
  Replacer.WorkName.append(kWorkFileName);
  if (Replacer.SearchText.size() != Replacer.ReplaceText.size()) {
    Replacer.OutputMode = omWorkFile;
    return;
  }
  if (Replacer.CurrentSize < Replacer.InPlaceSizeLimit) {
    Replacer.OutputMode = omWorkFileOrInPlace;
    return;
  }
  WriteZ("\r\n");
  Replacer.OutputMode = omInPlace;
  Replacer.WorkName = Replacer.TargetName;
}

void ReplaceFile() {
  for (;;) {
    Replacer.FileReplaced = 0;
    ChooseOutput();
    OpenReader();
    // A separate target is written whatever the source holds; the work file
    // and the writer in place wait for a first occurrence (Scan).
    InitFile(Replacer.Writer, ModeWrite);
    if (Replacer.OutputMode == omSeparateTarget) OpenWriter(false);
    Replacer.WorkBegunBefore = Replacer.WorkBegun;
    Replacer.WorkBegun = true;
    StartProgressLine();

    if (!Scan()) {
      FallBackToInPlace();
      continue;
    }
    CloseBoth();
    if (IoError != 0 && Replacer.OutputMode == omWorkFileOrInPlace) {
      FallBackToInPlace();
      continue;
    }
    if (IoError == 0) Replacer.OutputUnfinished = false;

    if (IoError == 0 &&
        (Replacer.OutputMode == omWorkFile || Replacer.OutputMode == omWorkFileOrInPlace)) {
      // A work file is made only for a file with an occurrence.
      if (Replacer.FileReplaced > 0) Commit();
      IoError = 0;
    }
    if (IoError == 0 || Replacer.OutputMode == omInPlace) {
      Replacer.TotalReplaced += Replacer.FileReplaced;
      ++Replacer.FilesRead;
      if (Replacer.FileReplaced > 0) ++Replacer.FilesModified;
    }
    EndWalkOnIoError(Replacer.WorkName, rkWriting);
    return;
  }
}
