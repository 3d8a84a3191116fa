// Start-up, command line and the ways out of the line mover.
#include "linemover/startup.h"

#include <optional>
#include <string>
#include <utility>

#include "conlib/strings.h"
#include "filelib/blockfile.h"
#include "filelib/ioerror.h"
#include "filelib/lines.h"
#include "filelib/paths.h"
#include "linemover/say.h"
#include "linemover/state.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

namespace {

constexpr std::uint32_t kMinFreeBlock = 1536;
constexpr std::uint32_t kMaxBufferBytes = 64000;
constexpr std::uint16_t kDriveAndDir = PartDrive | PartDir;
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

}  // namespace

void OutOfMemory() {
  // Straight to DOS output: the message needs no memory of its own.
  DosPrint(kNoMemoryText);
  platform::Halt(0);
}

void StartUp() {
  Say("Kelmith version 1.00\r\nMoving of strings with context\r\n");
  std::uint32_t largest = platform::LargestFreeBlock();
  if (largest < kMinFreeBlock) OutOfMemory();
  std::uint32_t each = largest / 3;
  if (each > kMaxBufferBytes) each = kMaxBufferBytes;
  Kelmith.BufferBytes = static_cast<std::int32_t>(each);
  AllocateBuffer(Kelmith.SourceBuffer);
  AllocateBuffer(Kelmith.MovedBuffer);
  AllocateBuffer(Kelmith.KeptBuffer);
  TakeCommandTail(CommandTail());
}

void TakeCommandTail(const std::string& tail) {
  // The DOS world reads the tail in code page 866. One holding a character
  // that code page lacks is taken as it is, and the whole run then works on
  // host bytes, as in the C locale, so that neither a name nor the context
  // loses a character.
  if (std::optional<std::string> dos = platform::charset::TailForDos(tail)) {
    Kelmith.CommandLine = std::move(*dos);
  } else {
    Kelmith.CommandLine = tail;
    Kelmith.TailAsHostBytes = true;
    platform::charset::UseSet("");
  }
}

void ShowUsage() {
  Say("   This program moving strings with contexst from sourse file to new file.\r\n");
  Say("   Use call:\r\n");
  Say("      kelmith sourse_file [m] \"context\"\r\n");
  Say("      m - delete strings from sourse file\r\n");
  platform::Halt(0);
}

void ParseCommandLine() {
  const PString quote(std::string_view(&kQuote, 1));
  const std::size_t opening = Kelmith.CommandLine.find(kQuote);
  if (opening == std::string::npos) ShowUsage();
  Kelmith.ContextText.assign(std::string_view(Kelmith.CommandLine).substr(opening + 1),
                             kContextWindow);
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

  // A longer name is never cut into the name of another file: the pass
  // refuses it, and SourceName keeps its end, where the file's own name is.
  const std::string_view source = NthWord(Kelmith.CommandLine, 1);
  Kelmith.SourceNameTooLong = source.size() > PString::kCapacity;
  Kelmith.SourceName =
      Kelmith.SourceNameTooLong ? source.substr(source.size() - PString::kCapacity) : source;
  PString dir = PathPart(Kelmith.SourceName, kDriveAndDir);
  Kelmith.WorkNamesTooLong = !WorkName(dir, "KELMITH.OUT", Kelmith.KeptName) ||
                             !WorkName(dir, "KELMITH.MST", Kelmith.MovedName);
  if (Kelmith.WorkNamesTooLong) {
    Kelmith.KeptName = "KELMITH.OUT";
    Kelmith.MovedName = "KELMITH.MST";
  }
}

void CloseAllAndExit() {
  CloseFile(Kelmith.SourceFile, 1);
  CloseFile(Kelmith.KeptFile, 1);
  CloseFile(Kelmith.MovedFile, 1);
  platform::Halt(0);
}
