// Start-up, command line and the ways out of the line mover.
#include "linemover/startup.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conlib/strings.h"
#include "filelib/blockfile.h"
#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "filelib/lines.h"
#include "filelib/paths.h"
#include "linemover/check_io.h"
#include "linemover/dos_error_text.h"
#include "linemover/say.h"
#include "linemover/state.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/process.h"
#include "platform/runtime/runtime.h"

namespace {

constexpr std::uint32_t kMinFreeBlock = 1536;
constexpr std::uint32_t kMaxBufferBytes = 64000;
constexpr char kQuote = '"';
// What stands after the first quote: the context and its closing quote.
constexpr unsigned kContextWindow = 80;

void AllocateBuffer(FileBuffer& b) {
  char* block =
      static_cast<char*>(platform::HeapAlloc(static_cast<std::size_t>(Kelmith.BufferBytes)));
  if (IoError != 0 || block == nullptr) OutOfMemory();
  b.Data = block;
  b.Pos = 0;
  b.Count = 0;
  b.Size = static_cast<std::uint32_t>(Kelmith.BufferBytes);
}

// dir followed by a work file's name, or false when that is too long for a name.
bool WorkName(std::string_view dir, std::string_view file, PString& out) {
  if (dir.size() + file.size() > PString::kCapacity) return false;
  out = dir;
  out.append(file);
  return true;
}

// The nth word (1-based) of s, words parted by WordDelimiters; empty when s
// has fewer. Unlike GetWord it sees the whole of a tail longer than 255.
std::string_view NthWord(std::string_view s, unsigned n) {
  std::size_t i = 0;
  for (;;) {
    while (i < s.size() && IsDelimiter(s[i])) ++i;
    if (i == s.size()) return {};
    const std::size_t start = i;
    while (i < s.size() && !IsDelimiter(s[i])) ++i;
    if (--n == 0) return s.substr(start, i - start);
  }
}

// What the grammar sees in the first argument's place: one word, whatever
// the argument holds (blanks, quotes, nothing at all).
constexpr char kStandIn[] = "S";

// A text of the host in the set the run works in: code page 866, or the
// host's bytes when the tail was taken as given.
std::string InRunSet(const std::string& host) {
  if (Kelmith.TailAsHostBytes) return host;
  return platform::charset::TailForDos(host).value_or(host);
}

// The length of the directory part of a name as the user spelled it: up to
// the last '/' of a host path; for a DOS name, its drive and directory as
// PathPart reads them (up to the first ':' and to the last '\' or '/').
std::size_t ShownDirLength(std::string_view name, bool host) {
  const std::size_t sep = name.find_last_of(host ? "/" : "\\/");
  const std::size_t b = sep == std::string_view::npos ? 0 : sep + 1;
  if (host) return b;
  const std::size_t colon = name.find(':');
  const std::size_t c = colon == std::string_view::npos ? 0 : colon + 1;
  return b > c ? b : c;
}

// A host name without its last extension (a leading dot starts none).
std::string_view HostStem(std::string_view leaf) {
  const std::size_t dot = leaf.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? leaf : leaf.substr(0, dot);
}

// A DOS name without its extension, as PathPart's name part reads it (a
// leading dot starts the extension), but with its blanks.
std::string_view DosStem(std::string_view leaf) {
  const std::size_t dot = leaf.rfind('.');
  return dot == std::string_view::npos ? leaf : leaf.substr(0, dot);
}

// The length of a DOS name's drive and directory: up to its last '\' or
// '/', or its drive "X:". Unlike PathPart it keeps blanks.
std::size_t DosDirLength(std::string_view name) {
  const std::size_t sep = name.find_last_of("\\/");
  const std::size_t b = sep == std::string_view::npos ? 0 : sep + 1;
  const std::size_t c = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  return b > c ? b : c;
}

// The source's names: dosName for the DOS services, shown as the user gave
// it; host when shown is a host path and dosName leads to exactly its entry
// (the final name then takes its host name's stem), else a DOS name as the
// Part reads it (the stem of its DOS name).
void SetSource(std::string_view dosName, std::string_view shown, bool host) {
  // A longer name is never cut into the name of another file: the pass
  // refuses it, and SourceName keeps its end, where the file's own name is.
  Kelmith.SourceNameTooLong = dosName.size() > PString::kCapacity;
  Kelmith.SourceName =
      Kelmith.SourceNameTooLong ? dosName.substr(dosName.size() - PString::kCapacity) : dosName;
  // The drive and directory as PathPart reads them, but with their blanks,
  // which name the directory when names keep them (KeepBlanksInNames).
  const std::string_view dosView = Kelmith.SourceName.view();
  const std::size_t dosDir = host ? DosDirLength(dosView) : ShownDirLength(dosView, false);
  const PString dir(dosView.substr(0, dosDir));
  Kelmith.WorkNamesTooLong = !WorkName(dir, "KELMITH.OUT", Kelmith.KeptName) ||
                             !WorkName(dir, "KELMITH.MST", Kelmith.MovedName);
  if (Kelmith.WorkNamesTooLong) {
    Kelmith.KeptName = "KELMITH.OUT";
    Kelmith.MovedName = "KELMITH.MST";
  }

  Kelmith.SourceShown = shown;
  const std::size_t dirLength = ShownDirLength(shown, host);
  Kelmith.ShownDir = shown.substr(0, dirLength);
  std::string stem(host ? HostStem(shown.substr(dirLength)) : DosStem(dosView.substr(dosDir)));
  // The DOS world parts names at '\' and takes '*' and '?' as wildcards; a
  // host name holding one cannot be named there.
  Kelmith.FinalSpellable = !host || stem.find_first_of("\\*?") == std::string::npos;
  Kelmith.FinalName = dir.str();
  // A host name such as "c:notes" after no directory would read as a drive.
  if (host && dir.empty() && stem.size() >= 2 && stem[1] == ':') Kelmith.FinalName = ".\\";
  Kelmith.FinalName += stem;
  Kelmith.FinalName += ".MST";
  Kelmith.FinalShown = Kelmith.ShownDir + stem + ".MST";
}

// True when the DOS services, given the host path name as it is, take
// exactly its entry where there is one: they match an exact host name first,
// component by component, so only what the DOS world reads otherwise gets in
// the way (a drive, a '\', a wildcard, a final '.', a device, a length).
bool NamesItself(std::string_view name) {
  if (name.empty() || name.size() > PString::kCapacity) return false;
  if (name.find_first_of("\\*?") != std::string_view::npos) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  std::string_view leaf;
  for (std::size_t i = 0; i <= name.size();) {
    std::size_t j = name.find('/', i);
    if (j == std::string_view::npos) j = name.size();
    const std::string_view part = name.substr(i, j - i);
    if (!part.empty() && part != "." && part != ".." && part.back() == '.') return false;
    leaf = part;
    i = j + 1;
  }
  std::string upper(leaf);
  if (!upper.empty() && upper.back() == ':') upper.pop_back();
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return !IsDeviceName(upper);
}

}  // namespace

void OutOfMemory() {
  // Straight out: the message needs no memory of its own.
  if (Kelmith.Plain) {
    constexpr std::string_view kPlain = "Not enought of memory!\n";
    platform::WriteStandardOutput(kPlain);
    platform::WriteStandardError(kPlain);
  } else {
    DosPrint(kNoMemoryText);
  }
  platform::Halt(kExitFailed);
}

void StartUp() {
  if (Kelmith.Plain)
    SayPlain("Kelmith version 1.00\nMoving of strings with context\n");
  else
    Say("Kelmith version 1.00\r\nMoving of strings with context\r\n");
  std::uint32_t largest = platform::LargestFreeBlock();
  if (largest < kMinFreeBlock) OutOfMemory();
  std::uint32_t each = largest / 3;
  if (each > kMaxBufferBytes) each = kMaxBufferBytes;
  Kelmith.BufferBytes = static_cast<std::int32_t>(each);
  AllocateBuffer(Kelmith.SourceBuffer);
  AllocateBuffer(Kelmith.MovedBuffer);
  AllocateBuffer(Kelmith.KeptBuffer);
  TakeArguments(platform::Arguments());
}

void TakeArguments(const std::vector<std::string>& args) {
  Kelmith.HasSourceArgument = false;
  if (args.empty()) {
    Kelmith.CommandLine.clear();
    return;
  }
  // The set is chosen on every argument, the source's included.
  TakeCommandTail(platform::RebuildCommandTail(args));
  std::vector<std::string> grammar = args;
  grammar.front() = kStandIn;
  Kelmith.CommandLine = InRunSet(platform::RebuildCommandTail(grammar));
  Kelmith.HasSourceArgument = true;
  Kelmith.SourceArgument = args.front();
  Kelmith.SourceArgumentDos = InRunSet(args.front());
}

void TakeCommandTail(const std::string& tail) {
  Kelmith.HasSourceArgument = false;
  // The DOS world reads the tail in code page 866. One holding a character
  // that code page lacks is taken as it is, and the whole run then works on
  // host bytes, as in the C locale, so that neither a name nor the context
  // loses a character.
  if (std::optional<std::string> dos = platform::charset::TailForDos(tail)) {
    Kelmith.CommandLine = std::move(*dos);
  } else {
    Kelmith.CommandLine = tail;
    Kelmith.TailAsHostBytes = true;
    // The context's limit counts characters of the user's set, whatever
    // their size in bytes.
    const std::size_t quote = tail.find(kQuote);
    if (quote != std::string::npos)
      Kelmith.HostContextWindow =
          std::min<std::size_t>(platform::charset::BytesOfCharacters(
                                    std::string_view(tail).substr(quote + 1), kContextWindow),
                                PString::kCapacity);
    platform::charset::UseSet("");
  }
}

void ShowUsage() {
  // To standard error, with the line ends of the output's kind.
  const char* end = Kelmith.Plain ? "\n" : "\r\n";
  std::string text;
  for (const char* line : {
           "   This program moving strings with contexst from sourse file to new file.",
           "   Use call:",
           "      kelmith sourse_file [m] \"context\"",
           "      m - delete strings from sourse file",
       }) {
    text += line;
    text += end;
  }
  platform::WriteStandardError(text);
  platform::Halt(kExitUsage);
}

void ParseCommandLine() {
  const PString quote(std::string_view(&kQuote, 1));
  const std::size_t opening = Kelmith.CommandLine.find(kQuote);
  if (opening == std::string::npos) ShowUsage();
  const std::string_view rest = std::string_view(Kelmith.CommandLine).substr(opening + 1);
  // A tail in the host's own bytes (one code page 866 cannot spell) holds as
  // many characters in the window, whatever their size.
  const std::size_t window = Kelmith.TailAsHostBytes ? Kelmith.HostContextWindow : kContextWindow;
  Kelmith.ContextText.assign(rest, window);
  unsigned closing = PosBack(quote, Kelmith.ContextText, 255);
  if (closing == 0) ShowUsage();
  DeleteRange(Kelmith.ContextText, closing, 255);
  // The lines are looked through in the bytes the host's files use, as
  // zorvane's typed texts are; the limit of 79 characters was the DOS world's.
  Kelmith.ContextText.assign(platform::charset::TextForHost(Kelmith.ContextText));
  Kelmith.CommandLine.resize(opening);

  const std::string_view second = NthWord(Kelmith.CommandLine, 2);
  Kelmith.DeleteMode =
      (second.size() == 1 && (static_cast<unsigned char>(second[0]) & 0xDF) == 'M');
  if (Kelmith.DeleteMode == 0 && !second.empty()) ShowUsage();

  // Until the file system is asked (TakeSourcePath), the source is a DOS
  // name: the first word, or the first argument as given.
  const std::string_view source = Kelmith.HasSourceArgument
                                      ? std::string_view(Kelmith.SourceArgumentDos)
                                      : NthWord(Kelmith.CommandLine, 1);
  SetSource(source, source, false);
}

void TakeSourcePath() {
  if (Kelmith.HasSourceArgument && NamesItself(Kelmith.SourceArgumentDos)) {
    // The name as typed is the DOS name of that entry, which needs no look
    // at its directory; a name that names no entry is the DOS name it is.
    SetSource(Kelmith.SourceArgumentDos, Kelmith.SourceArgumentDos, true);
  } else if (Kelmith.HasSourceArgument && !Kelmith.SourceArgument.empty()) {
    // Aliases lead back to the entry.
    const PString dos = HostPathName(Kelmith.SourceArgument);
    const std::uint8_t code = IoError;
    IoError = 0;
    if (code == 0) {
      SetSource(dos.view(), Kelmith.SourceArgumentDos, true);
    } else if (code != IoFileNotFound && code != IoPathNotFound) {
      // The path is there but cannot be looked at (a directory on the way
      // that may not be searched): that is the answer, not another file.
      IoError = code;
      ExitOnIoError(Kelmith.SourceName, OpRead);
    }
  }
  // No file system should get a name with a control character; one with
  // '\', '*' or '?' the DOS world cannot make. Refused before any file is
  // touched.
  const std::string_view finalLeaf =
      std::string_view(Kelmith.FinalShown).substr(Kelmith.ShownDir.size());
  const bool control = HoldsControlCharacter(finalLeaf);
  if (control || !Kelmith.FinalSpellable) {
    const std::string shown = Printable(Kelmith.FinalShown);
    const std::string why =
        control ? ". The name holds a control character!" : ". The name holds \\, * or ?!";
    SayErrorLine("Can't create " + std::string(NameForDisplay(shown, false).view()) + why,
                 "Can't create " + shown + why);
    platform::Halt(control ? kExitUsage : kExitFailed);
  }
}

void CloseAllAndExit(int code) {
  CloseFile(Kelmith.SourceFile, 1);
  CloseFile(Kelmith.KeptFile, 1);
  CloseFile(Kelmith.MovedFile, 1);
  platform::Halt(code);
}
