// The replacer's program-wide state: the dialogue's answers, the names of the
// file being processed, the two block files with their buffers, the output
// mode, the counters and limits, and the replacer's constants.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conlib/keys.h"
#include "conlib/pstring.h"
#include "conlib/vectors.h"
#include "filelib/blockfile.h"
#include "filelib/dirlist.h"
#include "filelib/dosnames.h"
#include "filelib/samefile.h"
#include "replacer/answers.h"
#include "replacer/written_files.h"

// Where the pass writes the result of the current file.
enum OutputModeValue : std::uint8_t {
  omSeparateTarget = 0,     // target differs from the source: written directly
  omWorkFile = 1,           // same file, texts of different lengths: via ZORVANE.TMP
  omInPlace = 2,            // same file, equal lengths: rewritten byte for byte
  omWorkFileOrInPlace = 3,  // via ZORVANE.TMP, redone in place when that fails
};

// The kind of access named in an error report.
enum ReportKind : std::uint8_t { rkReading = 0, rkWriting = 1 };

// Attributes of the directory search: read-only, hidden and system files too.
inline constexpr std::uint8_t SearchAttributes = AttrReadOnly | AttrHidden | AttrSystem;
inline constexpr std::string_view kWorkFileName = "ZORVANE.TMP";
// Terminators of the line editor: Esc and Enter, each with no Shift, Ctrl or Alt.
inline constexpr std::string_view ExitKeys{"\x00\x01\x00\x1C", 4};

inline constexpr std::uint8_t kMaxTextLen = 79;  // search and replacement texts
inline constexpr std::uint8_t kMaxMaskLen = 64;  // masks as typed
inline constexpr std::uint16_t kMaxBufferSize = 64000;

struct ReplacerState {
  // The run's answers (SetAnswers); the masks are replaced by their expanded forms.
  PString SearchText;
  PString ReplaceText;
  PString SourceMask;
  PString TargetMask;
  // The target's final component as typed (case kept), in the host's bytes:
  // names made from host names take the mask's own characters from it.
  std::string TargetLeaf;

  // The command line's FILE arguments, each a walk of its own, and its
  // target (-t) for every one of them; without it each file is its own target.
  std::vector<FileArgument> Files;
  bool TargetGiven = false;
  PString Target;
  // For reports to a file or a pipe (the host's bytes): the target as given,
  // and its directory part.
  std::string TargetShown;
  std::string TargetShownDir;
  // The FILE argument being walked.
  const FileArgument* File = nullptr;
  // Reports go to a file or a pipe: they name files by the paths the user
  // gave, and an error line goes to standard error too.
  bool PlainReport = false;
  // A walk of the command line ended with a failure.
  bool WalkFailed = false;

  // The program's own file, as the walk spells source names, and as a host file.
  PString OwnName;
  std::optional<FileIdentity> OwnId;

  EntryList FileList;
  // The current element of the walk: its found name and size.
  PString CurrentName;
  std::int64_t CurrentSize = 0;

  PString SourceName;
  PString TargetName;
  PString WorkName;
  // The current source and target as reports to a file or a pipe name them
  // (the host's bytes).
  std::string SourceShown;
  std::string TargetNameShown;

  DosFile Reader;
  DosFile Writer;
  FileBuffer ReaderBuffer;
  FileBuffer WriterBuffer;
  char* ReaderBlock = nullptr;
  char* WriterBlock = nullptr;
  std::uint16_t BufferSize = 0;

  std::uint8_t OutputMode = omWorkFile;
  std::int64_t FileReplaced = 0;
  // Same-name, equal-length files of this size or larger are rewritten in
  // place at once (no room is needed for a work file of 2 GiB or more);
  // lowered by a failed work file. The sizes compared stay 64-bit.
  std::int64_t InPlaceSizeLimit = 2147483647;
  std::int64_t FilesRead = 0;
  std::int64_t FilesModified = 0;
  std::int64_t TotalReplaced = 0;

  // The answers came from the command line: the exit code tells the outcome.
  bool Scripted = false;
  // The walk went through every file of the list.
  bool AllDone = false;
  // Set once the first file has both its files open.
  bool WorkBegun = false;
  // WorkBegun as it stood before the current file, whose writer (but for a
  // separate target) is opened only at its first occurrence: a writer that
  // cannot be opened then is reported as it would have been at the start.
  bool WorkBegunBefore = false;
  // The current file's writer has created its output and not yet closed it
  // without failure: only such output may be discarded by an exit.
  bool OutputUnfinished = false;
  // The progress field shows an older count than FileReplaced.
  bool ProgressStale = false;

  // Host files that this run has written as targets, so that the walk never
  // processes a result a second time.
  WrittenFiles Written;

  InterruptHandler SavedBreakVector = nullptr;
};

extern ReplacerState Replacer;
