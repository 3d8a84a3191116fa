// The replacement pass: output choice, the scan, the commit and the fall-back.
#include "replacer/pass.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "conlib/format.h"
#include "conlib/keyboard.h"
#include "conlib/screen.h"
#include "conlib/strings.h"
#include "filelib/blockfile.h"
#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "filelib/paths.h"
#include "platform/identity.h"
#include "platform/vectors.h"
#include "replacer/exits.h"
#include "replacer/state.h"

namespace {

constexpr std::uint16_t kDriveAndDir = 0x1100;
constexpr std::uint16_t kNameAndExt = 0x0011;
// Digits the count field holds before it grows: 11 minus the digits are dots.
constexpr std::size_t kFieldDigits = 11;

// Finds the leftmost occurrence of a fixed text. It looks for the text's first
// byte with memchr, which is fastest while that byte is rare; once a search
// meets several candidates that are no match, it goes on with memmem, which
// does not slow down on common bytes.
class Finder {
 public:
  explicit Finder(std::string_view text) : text_(text) {}

  // The first occurrence that lies wholly inside [first, last), or nullptr.
  const char* Find(const char* first, const char* last) const {
    const std::size_t n = text_.size();
    const char lead = text_[0];
    const char tail = text_[n - 1];
    int misses = 0;
    while (static_cast<std::size_t>(last - first) >= n) {
      const void* hit = std::memchr(first, static_cast<unsigned char>(lead),
                                    static_cast<std::size_t>(last - first) - n + 1);
      if (!hit) return nullptr;
      const char* at = static_cast<const char*>(hit);
      // The last byte first: most candidates fail there, without a call.
      if (at[n - 1] == tail && (n <= 2 || std::memcmp(at + 1, text_.data() + 1, n - 2) == 0))
        return at;
      first = at + 1;
      if (++misses > kMissesBeforeMemmem)
        return static_cast<const char*>(
            ::memmem(first, static_cast<std::size_t>(last - first), text_.data(), n));
    }
    return nullptr;
  }

 private:
  static constexpr int kMissesBeforeMemmem = 8;
  std::string_view text_;
};

std::string Asciiz(std::string_view s) {
  return std::string(s);
}

bool SameHostFile(std::string_view a, std::string_view b) {
  return platform::SameFile(Asciiz(a).c_str(), Asciiz(b).c_str());
}

[[noreturn]] void EscExit() {
  WriteZ("\r   Work is terminated!");
  WriteStr(RepeatChar(' ', 33));
  CloseBoth();
  DiscardOutput();
  ShowTotals();
}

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
  if (Replacer.OutputMode != omWorkFileOrInPlace) ReportError(Replacer.TargetName, rkWriting);
  return false;
}

// Hands a run of bytes to the writer in one piece. A short run that fits
// behind what the writer already holds for its file is copied there at once,
// as WriteBlock would do it; anything else goes through WriteBytes.
bool Emit(const char* src, std::size_t n) {
  if (n == 0) return true;
  FileBuffer& out = Replacer.WriterBuffer;
  if (out.Writing == 1 && out.Owner == Replacer.Writer.Handle && out.Size - out.Pos >= n) {
    std::memcpy(out.Data + out.Pos, src, n);
    out.Pos += static_cast<std::uint32_t>(n);
    return true;
  }
  WriteBytes(Replacer.Writer, src, n);
  return WriteOk();
}

// Copies the source to the output, replacing every occurrence of the search
// text. Each window of the reader's buffer is searched as a whole; the bytes
// before an occurrence go to the writer in one piece, then the replacement.
// The last N-1 bytes of a window are looked at again after the refill, which
// reads the file from the first unconsumed byte, so an occurrence that
// crosses the end of a window is seen whole. Returns false when a write
// failed in omWorkFileOrInPlace.
bool Scan() {
  DosFile& reader = Replacer.Reader;
  FileBuffer& in = Replacer.ReaderBuffer;
  const std::string_view search = Replacer.SearchText;
  const std::string_view replacement = Replacer.ReplaceText;
  const std::size_t n = search.size();
  const Finder finder(search);

  for (;;) {
    // Once per window: a window holds at most 64000 bytes.
    PollKeyboard();
    if (FileAtEnd(reader)) break;
    const char* window = PeekBlock(reader, static_cast<std::uint32_t>(n));
    if (IoError != 0) ReportError(Replacer.SourceName, rkReading);
    if (!window) {
      // Fewer than N bytes are left: no occurrence can start in them.
      if (!Emit(in.Data + in.Pos, in.Count - in.Pos)) return false;
      in.Pos = in.Count;
      continue;
    }
    const char* cur = window;
    const char* const end = in.Data + in.Count;
    while (static_cast<std::size_t>(end - cur) >= n) {
      const char* hit = finder.Find(cur, end);
      if (!hit) {
        // No occurrence starts before the last N-1 bytes of the window.
        const char* keep = end - (n - 1);
        in.Pos = static_cast<std::uint32_t>(keep - in.Data);
        if (!Emit(cur, static_cast<std::size_t>(keep - cur))) return false;
        break;
      }
      in.Pos = static_cast<std::uint32_t>(hit + n - in.Data);
      if (!Emit(cur, static_cast<std::size_t>(hit - cur))) return false;
      if (!Emit(replacement.data(), replacement.size())) return false;
      ++Replacer.FileReplaced;
      Replacer.ProgressStale = true;
      cur = hit + n;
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
  const std::uint8_t attr = static_cast<std::uint8_t>(GetFileAttr(Replacer.SourceName));
  if (IoError == 0) EraseFile(Replacer.SourceName, attr);
  if (IoError == 0) RenameFile(Replacer.WorkName, Replacer.SourceName, kArchiveAttr);
  if (IoError == 0) SetFileAttr(Replacer.SourceName, attr);
  platform::SetBreakChecking(checking);
  CheckCommit();
}

// The work file could not be created or written: redo the file in place, and
// send every later file of this size or larger there at once.
void FallBackToInPlace() {
  if (Replacer.InPlaceSizeLimit > Replacer.CurrentSize)
    Replacer.InPlaceSizeLimit = Replacer.CurrentSize;
  Replacer.OutputMode = omInPlace;
  CloseBoth();
  EraseFile(Replacer.WorkName, kArchiveAttr);
  Replacer.OutputUnfinished = false;
}

void OpenReader() {
  InitFile(Replacer.Reader, ModeRead);
  SetFileName(Replacer.Reader, Replacer.SourceName);
  OpenFile(Replacer.Reader);
  ReportError(Replacer.SourceName, rkReading);
  AttachBuffer(Replacer.Reader, Replacer.ReaderBuffer, Replacer.ReaderBlock, Replacer.BufferSize);
}

void OpenWriter() {
  for (;;) {
    InitFile(Replacer.Writer, Replacer.OutputMode == omInPlace ? ModeUpdate : ModeWrite);
    SetFileName(Replacer.Writer, Replacer.WorkName);
    OpenFile(Replacer.Writer);
    if (IoError == 0 || Replacer.OutputMode != omWorkFileOrInPlace) break;
    // Only a read-only, hidden or system work file left in the way goes.
    EraseFile(Replacer.WorkName, SearchAttributes);
    Replacer.OutputMode = omInPlace;
    Replacer.WorkName = Replacer.TargetName;
  }
  ReportError(Replacer.TargetName, rkWriting);
  Replacer.OutputUnfinished = Replacer.OutputMode != omInPlace;
  AttachBuffer(Replacer.Writer, Replacer.WriterBuffer, Replacer.WriterBlock, Replacer.BufferSize);
}

void StartProgressLine() {
  WriteZ(Replacer.OutputMode == omInPlace ? "\r" : "\r\n");
  WriteZ("Count of replace in ");
  WriteStr(PathPart(Replacer.SourceName, kNameAndExt));
  WriteZ(": ");
  DrawProgressField();
}

}  // namespace

void DrawProgressField() {
  PString digits;
  FormatValueTo(&Replacer.FileReplaced, kTypeInt64, digits, 20);
  PString field = RepeatChar(
      '.',
      static_cast<std::uint8_t>(digits.size() < kFieldDigits ? kFieldDigits - digits.size() : 0));
  field.push_back(' ');
  field.append(digits);
  WriteStr(field);
  WriteStr(RepeatChar('\b', static_cast<std::uint8_t>(field.size())));
  Replacer.ProgressStale = false;
}

void RedrawProgressIfStale() {
  if (Replacer.ProgressStale) DrawProgressField();
}

void ChooseOutput() {
  if (Replacer.OutputMode == omInPlace) {
    Replacer.WorkName = Replacer.TargetName;
    return;
  }
  // The same file counts as the same also behind another path, so that a
  // separate target can never truncate the source being read.
  if (Replacer.SourceName != Replacer.TargetName &&
      !SameHostFile(Replacer.SourceName, Replacer.TargetName)) {
    Replacer.OutputMode = omSeparateTarget;
    Replacer.WorkName = Replacer.TargetName;
    return;
  }
  Replacer.WorkName = PathPart(Replacer.TargetName, kDriveAndDir);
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
    OpenWriter();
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
      if (Replacer.FileReplaced > 0)
        Commit();
      else
        EraseFile(Replacer.WorkName, kArchiveAttr);
      IoError = 0;
    }
    if (IoError == 0 || Replacer.OutputMode == omInPlace) {
      Replacer.TotalReplaced += Replacer.FileReplaced;
      ++Replacer.FilesRead;
      if (Replacer.FileReplaced > 0) ++Replacer.FilesModified;
    }
    ReportError(Replacer.WorkName, rkWriting);
    return;
  }
}
