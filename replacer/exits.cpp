// The replacer's exits and its clean-up steps.
#include "replacer/exits.h"

#include <cstdint>

#include "conlib/format.h"
#include "conlib/keys.h"
#include "conlib/screen.h"
#include "conlib/vectors.h"
#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "filelib/paths.h"
#include "platform/runtime/runtime.h"
#include "replacer/progress.h"

namespace {

constexpr char kTerminated[] = "\r   Work is terminated!";

void WriteCount(const std::int64_t& value) {
  WriteStr(FormatValue(&value, kTypeInt64, 20));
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
  if (Replacer.OutputMode != omInPlace && Replacer.OutputUnfinished) {
    std::uint16_t attr = GetFileAttr(Replacer.WorkName);
    EraseFile(Replacer.WorkName, static_cast<std::uint8_t>(attr));
  }
  Replacer.OutputUnfinished = false;
  IoError = 0;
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

void ReportError(std::string_view name, ReportKind kind) {
  if (IoError == 0) return;
  RedrawProgressIfStale();
  WriteZ("\r\n");
  switch (IoError) {
    case IoFileNotFound:
    case IoPathNotFound:
    case IoNoMoreFiles:
      WriteStr(PathPart(name, PartName | PartExt));
      WriteZ(" not find");
      break;
    case IoDiskFull:
      WriteStr(PathPart(name, PartDrive));
      WriteZ(" full");
      break;
    case IoNotReady:
      WriteStr(PathPart(name, PartDrive));
      WriteZ(" not ready");
      break;
    default:
      WriteZ("\rError ");
      WriteStr(FormatValue(&IoError, kTypeUInt8, 3));
      WriteZ(kind == rkReading ? " of ready " : " of write ");
      WriteStr(PathPart(name, PartName | PartExt));
      break;
  }
  WriteZ("!\a");
  AbandonOutput();
  CloseBoth();
  if (Replacer.WorkBegun) {
    WriteZ("\n");
    WriteZ(kTerminated);
    DiscardOutput();
  }
  ShowTotals();
}

void CheckCommit() {
  if (IoError == 0) return;
  // The finished result stays on disk under the work file's name (or, where
  // that is taken, a unique name beside it): the source was not replaced.
  KeepFile(Replacer.WorkName);
  WriteZ("\r\n   Can'not create ");
  WriteStr(PathPart(Replacer.TargetName, PartName | PartExt));
  WriteZ(" from ");
  WriteStr(kWorkFileName);
  WriteZ("!\a");
  WriteZ("\n");
  WriteZ(kTerminated);
  CloseBoth();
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
