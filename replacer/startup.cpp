// The replacer's start-up: the screen check, the break handler, its own name,
// the banner and the buffers.
#include "replacer/startup.h"

#include <cstdint>

#include "conlib/keys.h"
#include "conlib/screen.h"
#include "conlib/vectors.h"
#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "filelib/lines.h"
#include "filelib/paths.h"
#include "filelib/samefile.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "replacer/exits.h"
#include "replacer/state.h"

namespace {

constexpr std::int64_t kMinHeap = 1024;
constexpr std::int64_t kTwoFullBuffers = 128000;

}  // namespace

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
  // The old vector is read before the new one is set; afterwards the call would yield BreakHandler
  // itself.
  Replacer.SavedBreakVector = GetVector(kBreakInterrupt);
  SetVector(kBreakInterrupt, &BreakHandler);
  // A request to terminate stops the program the way Ctrl-Break does.
  TakeTerminationAsBreak(true);
}

void LearnOwnName() {
  PString path = GetProgramPath();
  Replacer.OwnName = FullPathName(path, "");
  // An error left by the path call is dropped here, since AllocateBuffers later tests the same
  // IoError.
  IoError = 0;
  // With an empty path OwnId stays unset, and MustSkip, which compares only identities it
  // obtained, cannot match it.
  if (!path.empty()) Replacer.OwnId = IdentifyFile(path);
}

void ShowBanner() {
  WriteZ("Zorvane version 1.00\r\nReplace of characters in files\r\n\n      Press Esc for exit");
}

void AllocateBuffers() {
  const std::int64_t largest = platform::LargestFreeBlock();
  // At least 1024 bytes must be free in one block, so halving leaves each buffer 512 or more.
  if (largest < kMinHeap) NoMemoryExit();
  // Halving and cap meet at 128000: a largest block of 100000 gives two buffers of 50000, one of
  // 200000 gives 64000 each, which fits the 16-bit size.
  Replacer.BufferSize =
      static_cast<std::uint16_t>(largest > kTwoFullBuffers ? kMaxBufferSize : largest / 2);
  Replacer.ReaderBlock = static_cast<char*>(platform::HeapAlloc(Replacer.BufferSize));
  if (IoError == IoNoMemory || !Replacer.ReaderBlock) NoMemoryExit();
  Replacer.WriterBlock = static_cast<char*>(platform::HeapAlloc(Replacer.BufferSize));
  if (IoError == IoNoMemory || !Replacer.WriterBlock) NoMemoryExit();
}
