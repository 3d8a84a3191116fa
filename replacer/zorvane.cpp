// The replacer's main line: the answer to --help and --version, the runtime's
// memory exit, console and file library start-up, then the program's own
// steps from the screen check to the walk over the file list.
#include "replacer/zorvane.h"

#include "conlib/screen.h"
#include "filelib/dosnames.h"
#include "filelib/info_options.h"
#include "filelib/lines.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "replacer/dialogue.h"
#include "replacer/exits.h"

namespace {

constexpr const char* kHelp =
    "Usage: zorvane\n"
    "Replaces characters in files, interactively: asks for the characters to\n"
    "search for, the characters to put in their place, a source file or mask\n"
    "and a target file or mask, then waits for Space. Takes no arguments.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n$";
constexpr const char* kVersion = "zorvane 1.00\n$";

}  // namespace

int ZorvaneMain(int argc, char** argv) {
  platform::SetOutOfMemoryExit(&NoMemoryExit, kNoMemoryText);
  AnswerInfoOptions(argc, argv, kHelp, kVersion);
  // Names, typed texts and messages meet the host in the locale's character set.
  platform::charset::UseLocale();
  SetArguments(argc, argv);
  ConsoleInit();
  InitFileLibrary();
  CheckScreen();
  InstallBreakHandler();
  LearnOwnName();
  ShowBanner();
  AllocateBuffers();
  RunDialogue();
  ExpandMasks();
  ListFiles();
  Walk();
}
