// The replacer's walk: the masks expanded, the file list, and the pass over
// every listed file that is neither the program nor a result of this run.
#include "replacer/walk.h"

#include <cstdint>
#include <utility>

#include "filelib/dirlist.h"
#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "filelib/paths.h"
#include "filelib/samefile.h"
#include "replacer/exits.h"
#include "replacer/pass.h"
#include "replacer/state.h"

namespace {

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
