// The line-moving pass and the overwrite question.
#include "linemover/pass.h"

#include <string>

#include "conlib/format.h"
#include "conlib/keyboard.h"
#include "conlib/keys.h"
#include "conlib/screen.h"
#include "filelib/blockfile.h"
#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "filelib/paths.h"
#include "filelib/samefile.h"
#include "linemover/check_io.h"
#include "linemover/dos_error_text.h"
#include "linemover/line_select.h"
#include "linemover/question.h"
#include "linemover/say.h"
#include "linemover/startup.h"
#include "linemover/state.h"
#include "platform/runtime/interrupts.h"
#include "platform/runtime/runtime.h"

namespace {

// A CR and text, then blanks that only erase what the row held before, then
// end. Where standard output is a terminal narrower than text and blanks, the
// blanks stop at its last column, so that the row does not wrap and the next
// CR overwrites it; a file or a pipe gets every blank.
void SayErasing(std::string_view text, std::size_t blanks, std::string_view end) {
  const int cols = TerminalColumns();
  if (cols > 0 && text.size() + blanks > static_cast<std::size_t>(cols))
    blanks = text.size() < static_cast<std::size_t>(cols) ? cols - text.size() : 0;
  std::string line = "\r";
  line += text;
  line.append(blanks, ' ');
  line += end;
  Say(line);
}

// The working line shows only at a terminal; a plain report has none.
void SayWorking() {
  if (!Kelmith.Plain) SayErasing("Working...", 60, "\r");
}

// Opens f with its buffer b; a file created is a work file made from the
// source, nameless until a rename names it, so that no one else can open,
// swap or block it, and a run that ends early leaves nothing of it.
void OpenWithBuffer(DosFile& f, std::uint8_t mode, const PString& name, std::uint8_t kind,
                    FileBuffer& b) {
  InitFile(f, mode);
  SetFileName(f, name);
  if (mode == ModeWrite) SetOrigin(f, &Kelmith.SourceFile, true);
  OpenFile(f);
  ExitOnIoError(name, kind);
  AttachBuffer(f, b, b.Data, b.Size);
}

// Ends the program with the message for code about name.
[[noreturn]] void RefuseAndExit(std::uint8_t code, std::string_view name, std::uint8_t kind) {
  IoError = code;
  ReportIoErrorAndExit(name, kind);
}

// Calls that would destroy lines are refused before any file is created: a
// source that is one of the work files (creating them would empty it), a
// source that is its own final name (its extension is .MST: the answer Y would
// replace it by its own moved lines), and names that do not fit.
void RefuseUnsafeCall(const std::string& finalName) {
  if (Kelmith.WorkNamesTooLong) RefuseAndExit(IoPathNotFound, Kelmith.MovedName, OpWrite);
  if (SameFile(Kelmith.SourceName, Kelmith.KeptName) ||
      SameFile(Kelmith.SourceName, Kelmith.MovedName))
    RefuseAndExit(IoAccessDenied, Kelmith.SourceName, OpRead);
  if (finalName.size() > PString::kCapacity) RefuseAndExit(IoPathNotFound, finalName, OpWrite);
  if (SameFile(finalName, Kelmith.SourceName))
    RefuseAndExit(IoAccessDenied, Kelmith.SourceName, OpRead);
}

void SayCount() {
  std::int64_t count = Kelmith.FoundCount;
  std::string text(FormatValue(&count, kTypeInt64, 20).view());
  text += " string(s) is searched";
  if (Kelmith.Plain)
    SayPlain(text + "\n");
  else
    SayErasing(text, 30, "\r\n");
}

// A line of the report that names a file: at a terminal the name as the DOS
// world shows it (its last 45 characters, upper-cased when upper is set),
// else the name as the user gave it, whole.
void SayNamed(std::string_view before, const std::string& shown, std::string_view after,
              bool upper) {
  const std::string name = Printable(shown);
  if (Kelmith.Plain) {
    SayPlain(std::string(before) + name + std::string(after) + "\n");
    return;
  }
  Say(before);
  Say(NameForDisplay(name, upper));
  Say(after);
  Say("\r\n");
}

}  // namespace

void ConfirmOverwrite(std::string_view name) {
  if (!FileExists(name, AttrArchive)) return;
  const std::string shown = Printable(ShownNameOf(name));
  const std::string asked = " is exist. Overwrite? ";
  const bool someoneAnswers =
      AskWhereTheUserIs(std::string(NameForDisplay(shown, false).view()) + asked, shown + asked);
  while (someoneAnswers) {
    ReadBiosKey();
    // The BIOS hands Ctrl-C over as a character; typed here it is a break all
    // the same, and the runtime's break handling ends the program.
    if (LastKeyIsChar && LastChar == kCtrlC) platform::RaiseInterrupt(kBreakInterrupt);
    if (LastScan == kScanY || LastScan == kScanO) {
      EndQuestionLine(true);
      EraseFile(name, AttrArchive);
      SayWorking();
      return;
    }
    // Piped answers: when they run out, the question takes no.
    if (LastScan == kScanN || InputEnded()) break;
  }
  EndQuestionLine(false);
  if (Kelmith.DeleteMode) EraseFile(Kelmith.KeptName, AttrArchive);
  EraseFile(Kelmith.MovedName, AttrArchive);
  // The moved lines are not written: a script must not take the old file
  // for them.
  CloseAllAndExit(kExitFailed);
}

namespace {

// ExitOnIoError for a step before the source is replaced: a failure there leaves
// the source as it was, so KELMITH.OUT and its copy of the kept lines go.
void ExitOnIoErrorDroppingKept(std::string_view name, std::uint8_t kind) {
  if (IoError == 0) return;
  if (Kelmith.DeleteMode) {
    const std::uint8_t code = IoError;
    EraseFile(Kelmith.KeptName, AttrArchive);
    IoError = code;
  }
  ExitOnIoError(name, kind);
}

}  // namespace

void MoveLines() {
  if (Kelmith.SourceNameTooLong) RefuseAndExit(IoPathNotFound, Kelmith.SourceName, OpRead);
  OpenWithBuffer(Kelmith.SourceFile, ModeRead, Kelmith.SourceName, OpRead, Kelmith.SourceBuffer);
  const std::string& finalName = Kelmith.FinalName;
  RefuseUnsafeCall(finalName);
  // Lines that cannot leave the source (immutable, append-only, a read-only
  // mount) are not moved anywhere: the call fails before anything is written.
  if (Kelmith.DeleteMode) {
    CheckReplaceable(Kelmith.SourceFile);
    ExitOnIoError(Kelmith.SourceName, OpWrite);
  }
  OpenWithBuffer(Kelmith.MovedFile, ModeWrite, Kelmith.MovedName, OpWrite, Kelmith.MovedBuffer);
  if (Kelmith.DeleteMode)
    OpenWithBuffer(Kelmith.KeptFile, ModeWrite, Kelmith.KeptName, OpWrite, Kelmith.KeptBuffer);

  SayWorking();
  Kelmith.FoundCount = 0;
  SelectLinesFast();

  CloseFile(Kelmith.SourceFile, 1);
  CloseFile(Kelmith.MovedFile, 1);
  ExitOnIoError(Kelmith.MovedName, OpWrite);
  if (Kelmith.DeleteMode) CloseFile(Kelmith.KeptFile, 1);

  if (Kelmith.FoundCount == 0) {
    if (Kelmith.DeleteMode) EraseFile(Kelmith.KeptName, AttrArchive);
    SayCount();
    EraseFile(Kelmith.MovedName, AttrArchive);
    return;
  }

  // A source named like the work files has KELMITH.MST as its final name:
  // the moved lines already have that name, so there is nothing to ask, and
  // the rename only gives them the name on the disk as well.
  const bool finalIsMoved = SameFile(finalName, Kelmith.MovedName);
  if (Kelmith.DeleteMode) {
    ExitOnIoErrorDroppingKept(Kelmith.KeptName, OpWrite);
    // Asked before anything is renamed, so that no leaves everything as it was.
    if (!finalIsMoved) ConfirmOverwrite(finalName);
  } else {
    SayCount();
    if (!finalIsMoved) ConfirmOverwrite(finalName);
  }

  // The moved lines take their name first and the source is replaced last,
  // so that every line stays in the source, in the final name or in both
  // whatever step fails. A break waits until the steps are done.
  platform::SetBreakChecking(false);
  RenameFile(Kelmith.MovedName, finalName, AttrArchive);
  ExitOnIoErrorDroppingKept(Kelmith.MovedName, OpWrite);
  if (Kelmith.DeleteMode) {
    EraseFile(Kelmith.SourceName, AttrArchive);
    ExitOnIoErrorDroppingKept(Kelmith.SourceName, OpWrite);
    RenameFile(Kelmith.KeptName, Kelmith.SourceName, AttrArchive);
    ExitOnIoError(Kelmith.KeptName, OpWrite);
  }
  platform::SetBreakChecking(true);

  if (Kelmith.DeleteMode) {
    SayNamed("", ShownNameOf(Kelmith.SourceName), " is modified", true);
    SayCount();
  }
  SayNamed("Strings with context is writed to ", ShownNameOf(finalName), "", true);
}
