// The replacer's walk: the masks expanded, the file list, the pass over
// every listed file that is neither the program nor a result of this run,
// and the run over every FILE of the command line.
#include "replacer/walk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conlib/strings.h"
#include "filelib/dirlist.h"
#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "filelib/paths.h"
#include "filelib/samefile.h"
#include "platform/runtime/charset.h"
#include "replacer/exits.h"
#include "replacer/pass.h"
#include "replacer/state.h"

namespace {

// True when the walk must leave the current source alone: the program's own
// file, or a file that this run has already written as a target.
bool MustSkip(const PString& source) {
  if (source == Replacer.OwnName) return true;
  const std::optional<FileIdentity> id = IdentifyFile(source);
  if (!id) return false;
  if (id == Replacer.OwnId) return true;
  return Replacer.Written.Contains(*id);
}

// A separate target or a file rewritten in place may be named by a later
// element (also through a link); so may a result written through the work
// file where it took the place of the file a link leads to, and any file by
// the walk of a later FILE.
void RememberTarget() {
  const bool laterWalks = Replacer.File && Replacer.File != &Replacer.Files.back();
  if (Replacer.OutputMode != omSeparateTarget && Replacer.OutputMode != omInPlace &&
      Replacer.FileReplaced == 0 && !laterWalks)
    return;
  if (const std::optional<FileIdentity> id = IdentifyFile(Replacer.TargetName))
    Replacer.Written.Insert(*id);
}

// The source's own host name (the host's bytes), or its DOS name where that
// cannot be had.
std::string HostName() {
  std::string name = HostNameOf(Replacer.SourceName);
  if (IoError != 0 || name.empty()) name = Replacer.CurrentName.str();
  IoError = 0;
  return name;
}

// The DOS name that a host name is listed under when it needs no alias.
bool ListedAsItself(const std::string& host, std::string_view dos) {
  const std::optional<std::string> spelled = platform::charset::TailForDos(host);
  if (!spelled) return false;
  std::string upper = *spelled;
  for (char& c : upper) c = static_cast<char>(UpperChar(static_cast<unsigned char>(c)));
  return upper == dos;
}

// The current file's target, and the names reports give both. A target mask
// applied to a host name that is not its DOS name (a long name, one with
// blanks or lower case) makes the host form of the name (page.html and *.bak
// give page.bak); from the command line every name keeps its host form.
void NameTarget() {
  const bool wild = HasWildcards(Replacer.TargetLeaf);
  std::string longName;
  if (Replacer.PlainReport || wild) longName = HostName();
  if (Replacer.PlainReport)
    Replacer.SourceShown =
        Replacer.File->HostPath ? Replacer.File->Given : Replacer.File->GivenDir + longName;
  if (Replacer.File && !Replacer.TargetGiven) {
    Replacer.TargetName = Replacer.SourceName;
    Replacer.TargetNameShown = Replacer.SourceShown;
    return;
  }
  if (wild && (Replacer.Scripted || !ListedAsItself(longName, Replacer.CurrentName))) {
    // A target the mask names as DOS has it is the one replaced (NOTES.BAK
    // for notes.txt and *.bak); a new one is spelled as the host form.
    const std::string leaf = ApplyMaskToLongName(Replacer.TargetLeaf, longName);
    const PString dos = ApplyMask(Replacer.TargetMask, Replacer.CurrentName);
    Replacer.TargetName = NameForNew(PathPart(Replacer.TargetMask, PartDrive | PartDir), leaf,
                                     PathPart(dos, PartName | PartExt));
    const bool beside = Replacer.File && Replacer.TargetShownDir.empty();
    Replacer.TargetNameShown = (beside ? Replacer.File->GivenDir : Replacer.TargetShownDir) + leaf;
    return;
  }
  Replacer.TargetName = ApplyMask(Replacer.TargetMask, Replacer.CurrentName);
  Replacer.TargetNameShown = Replacer.TargetShown;
}

}  // namespace

void ExpandMasks() {
  IoError = 0;
  Replacer.SourceMask = FullPathName(Replacer.SourceMask, "");
  EndWalkOnIoError(Replacer.SourceMask, rkReading);
  Replacer.TargetMask = FullPathName(Replacer.TargetMask, "");
  EndWalkOnIoError(Replacer.TargetMask, rkReading);
}

void ListFiles() {
  ClearEntryList(Replacer.FileList);
  InitEntryList(Replacer.FileList, kEntryNameAndSize);
  BuildFileList(Replacer.FileList, Replacer.SourceMask, SearchAttributes);
  if (IoError == IoNoMemory) NoMemoryExit();
  if (Replacer.FileList.Total == 0) IoError = IoNoMoreFiles;
  EndWalkOnIoError(Replacer.SourceMask, rkReading);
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
    // The directory searched and the name found there: a mask too long for
    // 8.3 finds names it could not shape.
    const std::string source =
        PathPart(Replacer.SourceMask, PartDrive | PartDir).str() + Replacer.CurrentName.str();
    if (source.size() > PString::kCapacity) IoError = 3;
    Replacer.SourceName = IoError == 0 ? PString(source) : PString();
    EndWalkOnIoError(Replacer.SourceMask, rkReading);
    if (MustSkip(Replacer.SourceName)) continue;

    NameTarget();
    EndWalkOnIoError(Replacer.TargetMask, rkReading);
    ReplaceFile();
    RememberTarget();
  }
}

void WalkAll() {
  if (!Replacer.Scripted) {
    ExpandMasks();
    ListFiles();
    Walk();
    Replacer.AllDone = true;
    ShowTotals();
  }
  for (const FileArgument& file : Replacer.Files) {
    Replacer.File = &file;
    Replacer.SourceMask = file.Mask;
    Replacer.TargetMask = Replacer.TargetGiven ? Replacer.Target : file.Mask;
    // A target mask with no directory makes each target beside its source.
    if (Replacer.TargetGiven && Replacer.TargetShownDir.empty() &&
        HasWildcards(Replacer.TargetLeaf))
      Replacer.TargetMask.assign(PathPart(file.Mask, PartDrive | PartDir).str() +
                                 Replacer.Target.str());
    Replacer.SourceName.clear();
    Replacer.TargetName.clear();
    // Each walk reports as a run of its own would.
    Replacer.WorkBegun = false;
    try {
      ExpandMasks();
      ListFiles();
      Walk();
    } catch (const WalkEnded&) {
      Replacer.WalkFailed = true;
    }
  }
  Replacer.AllDone = !Replacer.WalkFailed;
  ShowTotals();
}
