// The replacer's exits and its clean-up steps.
#include "replacer/exits.h"

#include <cstdint>
#include <string>

#include "conlib/format.h"
#include "conlib/keys.h"
#include "conlib/screen.h"
#include "conlib/strings.h"
#include "conlib/vectors.h"
#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "filelib/paths.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/process.h"
#include "platform/runtime/runtime.h"
#include "replacer/progress.h"

namespace {

// The leading \r puts the text at column 0 whatever was written on the line before it.
constexpr char kTerminated[] = "\r   Work is terminated!";

void WriteCount(const std::int64_t& value) {
  WriteStr(FormatValue(&value, kTypeInt64, 20));
}

// The path the user gave for the file name stands for, in the host's bytes,
// while reports go to a file or a pipe; nullptr otherwise.
const std::string* ShownName(std::string_view name) {
  if (!Replacer.PlainReport || !Replacer.File || name.empty()) return nullptr;
  if (name == Replacer.SourceName.view()) return &Replacer.SourceShown;
  if (name == Replacer.TargetName.view()) return &Replacer.TargetNameShown;
  if (name == Replacer.SourceMask.view()) return &Replacer.File->Given;
  if (name == Replacer.TargetMask.view())
    return Replacer.TargetGiven ? &Replacer.TargetShown : &Replacer.File->Given;
  return nullptr;
}

// A line that tells what failed, said of name (empty: of none): on the
// screen or in the report, and to a file or a pipe also on standard error.
void WriteFailure(std::string_view before, std::string_view name, std::string_view after) {
  WriteStr(before);
  if (!name.empty()) WriteName(name);
  WriteStr(after);
  WriteZ("!\a");
  if (!Replacer.PlainReport) return;
  const std::string* shown = ShownName(name);
  std::string line = "zorvane: " + platform::charset::MessageForHost(before);
  if (shown)
    line += *shown;
  else if (!name.empty())
    line += platform::charset::MessageForHost(PathPart(name, PartName | PartExt));
  line += platform::charset::MessageForHost(after) + "!\n";
  platform::WriteStandardError(line);
}

// Ends the walk after its failure: the walk of a FILE of the command line
// (the run goes on with the next one), else the program.
[[noreturn]] void EndWalk() {
  if (Replacer.Scripted) throw WalkEnded{};
  ShowTotals();
}

}  // namespace

void CloseBoth() {
  CloseFile(Replacer.Reader, 1);
  CloseFile(Replacer.Writer, 1);
}

void AbandonOutput() {
  if (Replacer.OutputMode != omInPlace && Replacer.OutputUnfinished) AbandonFile(Replacer.Writer);
}

void DiscardOutput() {
  // In-place mode is left out because WorkName then names the target itself, and erasing it would
  // lose the file being rewritten.
  if (Replacer.OutputMode != omInPlace && Replacer.OutputUnfinished) {
    std::uint16_t attr = GetFileAttr(Replacer.WorkName);
    EraseFile(Replacer.WorkName, static_cast<std::uint8_t>(attr));
  }
  Replacer.OutputUnfinished = false;
  // A failed attribute query or erase is dropped here, since the callers go on to the totals
  // either way.
  IoError = 0;
}

void WriteName(std::string_view name) {
  const PString dos = PathPart(name, PartName | PartExt);
  if (const std::string* shown = ShownName(name))
    WriteHostName(*shown, dos);
  else
    WriteStr(dos);
}

int ExitStatus() {
  return Replacer.Scripted && !Replacer.AllDone ? 1 : 0;
}

void ShowTotals() {
  WriteZ("\r\n\n      Files is readied : ");
  WriteCount(Replacer.FilesRead);
  WriteZ("\r\n      Files is modified: ");
  WriteCount(Replacer.FilesModified);
  WriteZ("\r\n      Count of replace : ");
  WriteStrLn(FormatValue(&Replacer.TotalReplaced, kTypeInt64, 20));
  platform::Halt(ExitStatus());
}

void NoMemoryExit() {
  WriteZ(kNoMemoryText);
  platform::Halt(ExitStatus());
}

void ReportIoErrorAndEndWalk(std::string_view name, ReportKind kind) {
  RedrawProgressIfStale();
  WriteZ("\r\n");
  switch (IoError) {
    case IoFileNotFound:
    case IoPathNotFound:
    case IoNoMoreFiles:
      WriteFailure("", name, " not find");
      break;
    case IoDiskFull:
      WriteFailure(PathPart(name, PartDrive).str() + " full", "", "");
      break;
    case IoNotReady:
      WriteFailure(PathPart(name, PartDrive).str() + " not ready", "", "");
      break;
    default:
      WriteZ("\r");
      WriteFailure("Error " + FormatValue(&IoError, kTypeUInt8, 3).str() +
                       (kind == rkReading ? " of ready " : " of write "),
                   name, "");
      break;
  }
  AbandonOutput();
  CloseBoth();
  if (Replacer.WorkBegun) {
    WriteZ("\n");
    WriteZ(kTerminated);
    DiscardOutput();
  }
  EndWalk();
}

void EndWalkOnIoError(std::string_view name, ReportKind kind) {
  if (IoError != 0) ReportIoErrorAndEndWalk(name, kind);
}

void EndWalkOnFailedCommit() {
  if (IoError == 0) return;
  // The finished result stays on disk under the work file's name (or, where
  // that is taken, a unique name beside it): the source was not replaced.
  KeepFile(Replacer.WorkName);
  // Named as it was kept: where ZORVANE.TMP is another user's, a name of its own.
  std::string kept = KeptName(Replacer.WorkName);
  if (kept.empty()) kept = kWorkFileName;
  WriteZ("\r\n");
  WriteFailure("   Can'not create ", Replacer.TargetName, " from " + kept);
  WriteZ("\n");
  WriteZ(kTerminated);
  CloseBoth();
  EndWalk();
}

void EscExit() {
  WriteZ(kTerminated);
  WriteStr(RepeatChar(' ', 33));
  AbandonOutput();
  CloseBoth();
  DiscardOutput();
  ShowTotals();
}

void BreakHandler() {
  // A further Ctrl-Break during this exit reaches the handler we replaced.
  SetVector(kBreakInterrupt, Replacer.SavedBreakVector);
  RedrawProgressIfStale();
  WriteZ("\r   Exit for Ctrl-Break");
  AbandonOutput();
  CloseBoth();
  if (Replacer.WorkBegun) DiscardOutput();
  ShowTotals();
}
