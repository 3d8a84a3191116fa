// The replacer's steps: the screen check, the break handler, its own name, the
// banner, the buffers, the dialogue, the masks, the file list and the walk.
#include "replacer/dialogue.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "conlib/editor.h"
#include "conlib/keyboard.h"
#include "conlib/keys.h"
#include "conlib/screen.h"
#include "conlib/vectors.h"
#include "filelib/dirlist.h"
#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "filelib/lines.h"
#include "filelib/paths.h"
#include "filelib/samefile.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "replacer/answers.h"
#include "replacer/exits.h"
#include "replacer/pass.h"
#include "replacer/state.h"

namespace {

constexpr std::int64_t kMinHeap = 1024;
constexpr std::int64_t kTwoFullBuffers = 128000;

bool EscTyped() {
  return LastScan == kScanEsc;
}

using HostKey = std::pair<std::uint64_t, std::uint64_t>;

HostKey KeyOf(const FileId& id) {
  return {id.dev, id.ino};
}

// True when the walk must leave the current source alone: the program's own
// file, or a file that this run has already written as a target.
bool MustSkip(const PString& source) {
  if (source == Replacer.OwnName) return true;
  FileId id = IdentifyFile(source);
  if (!id.valid) return false;
  if (Replacer.OwnId.valid && id == Replacer.OwnId) return true;
  return Replacer.Written.count(KeyOf(id)) != 0;
}

// A result written through the work file is a file new to this run, which no
// element of the list can name; a separate target or a file rewritten in
// place may be named by a later element (also through a link).
void RememberTarget() {
  if (Replacer.OutputMode != omSeparateTarget && Replacer.OutputMode != omInPlace) return;
  FileId id = IdentifyFile(Replacer.TargetName);
  if (id.valid) Replacer.Written.insert(KeyOf(id));
}

}  // namespace

// Only the 80-column text modes 2, 3 and 7 will do; any other is switched to 3.
void CheckScreen() {
  std::uint8_t mode = GetVideoMode();
  if (mode != 2 && mode != 3 && mode != 7) SetVideoMode(3, 0);
  if (ModeSetFailed == 1) {
    WriteZ("\r\nScreen mode 2, 3 or 7 expected");
    WriteZ("!\a");
    WriteZ("\r\n");
    platform::Halt(ExitStatus());
  }
}

void InstallBreakHandler() {
  Replacer.SavedBreakVector = GetVector(kBreakInterrupt);
  SetVector(kBreakInterrupt, &BreakHandler);
  // A request to terminate stops the program the way Ctrl-Break does.
  TakeTerminationAsBreak(true);
}

// The program's own file, spelled as the walk spells source names, and its
// host identity, so that no mask can make the program rewrite itself.
void LearnOwnName() {
  PString path = GetProgramPath();
  Replacer.OwnName = FullPathName(path, "");
  IoError = 0;
  if (!path.empty()) Replacer.OwnId = IdentifyFile(path);
}

void ShowBanner() {
  WriteZ("Zorvane version 1.00\r\nReplace of characters in files\r\n\n      Press Esc for exit");
}

void AllocateBuffers() {
  const std::int64_t largest = platform::LargestFreeBlock();
  if (largest < kMinHeap) NoMemoryExit();
  Replacer.BufferSize =
      static_cast<std::uint16_t>(largest > kTwoFullBuffers ? kMaxBufferSize : largest / 2);
  Replacer.ReaderBlock = static_cast<char*>(platform::HeapAlloc(Replacer.BufferSize));
  if (IoError == IoNoMemory || !Replacer.ReaderBlock) NoMemoryExit();
  Replacer.WriterBlock = static_cast<char*>(platform::HeapAlloc(Replacer.BufferSize));
  if (IoError == IoNoMemory || !Replacer.WriterBlock) NoMemoryExit();
}

// The four questions, repeated until the space bar confirms them.
void RunDialogue() {
  Answers typed;
  for (;;) {
    WriteZ("\r\n\nCharacters of search:\r\n");
    EditLine(typed.Search, kMaxTextLen, ExitKeys);
    if (EscTyped() || typed.Search.empty()) ShowTotals();

    typed.Replacement.clear();
    WriteZ("\r\nCharacters of replace:\r\n");
    EditLine(typed.Replacement, kMaxTextLen, ExitKeys);
    if (EscTyped()) ShowTotals();

    typed.SourceMask.clear();
    WriteZ("\r\n\nSourse file or mask:\r\n");
    EditLine(typed.SourceMask, kMaxMaskLen, ExitKeys);
    if (EscTyped()) ShowTotals();

    typed.TargetMask.clear();
    WriteZ("\r\nTarget file or mask:\r\n");
    EditLine(typed.TargetMask, kMaxMaskLen, ExitKeys);
    if (EscTyped()) ShowTotals();

    WriteZ("\r\n\nPress Space for replace or any key for repeat input...\r");
    ReadDosKey();
    if (LastScan == kScanSpace) break;
  }
  WriteZ("\r\n");
  SetAnswers(TypedInHostSet(typed));
}

void ExpandMasks() {
  IoError = 0;
  Replacer.SourceMask = FullPathName(Replacer.SourceMask, "");
  ReportError(Replacer.SourceMask, rkReading);
  Replacer.TargetMask = FullPathName(Replacer.TargetMask, "");
  ReportError(Replacer.TargetMask, rkReading);
}

void ListFiles() {
  InitEntryList(Replacer.FileList, kEntryNameAndSize);
  BuildFileList(Replacer.FileList, Replacer.SourceMask, SearchAttributes);
  if (IoError == IoNoMemory) NoMemoryExit();
  if (Replacer.FileList.Total == 0) IoError = IoNoMoreFiles;
  ReportError(Replacer.SourceMask, rkReading);
}

void Walk() {
  RewindList(Replacer.FileList);
  for (const DirEntry* entry = CurrentDirEntry(Replacer.FileList); entry;
       StepForward(Replacer.FileList), entry = CurrentDirEntry(Replacer.FileList)) {
    Replacer.OutputMode = omWorkFile;
    Replacer.CurrentName = entry->Name.view();
    Replacer.CurrentSize = static_cast<std::int64_t>(entry->Size);
    if (Replacer.CurrentName == kWorkFileName) continue;

    IoError = 0;
    Replacer.SourceName = ApplyMask(Replacer.SourceMask, Replacer.CurrentName);
    ReportError(Replacer.SourceMask, rkReading);
    if (MustSkip(Replacer.SourceName)) continue;

    Replacer.TargetName = ApplyMask(Replacer.TargetMask, Replacer.CurrentName);
    ReportError(Replacer.TargetMask, rkReading);
    ReplaceFile();
    RememberTarget();
  }
  Replacer.AllDone = true;
  ShowTotals();
}
