// The replacer's main line: the answer to --help and --version, the runtime's
// memory exit, console and file library start-up, then the program's own
// steps from the screen check to the walk over the file list.
#include "replacer/zorvane.h"

#include <cstring>

#include "conlib/screen.h"
#include "filelib/dosnames.h"
#include "filelib/lines.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"
#include "replacer/dialogue.h"
#include "replacer/exits.h"

namespace {

bool IsOption(const char* arg, const char* option) {
  return arg != nullptr && std::strcmp(arg, option) == 0;
}

// --help or --version as the only argument: the text goes straight to standard
// output and the program ends before the terminal or any file is touched.
void AnswerInfoOptions(int argc, char** argv) {
  if (argc != 2) return;
  if (IsOption(argv[1], "--help")) {
    DosPrint(
        "Usage: zorvane\n"
        "Replaces characters in files, interactively: asks for the characters to\n"
        "search for, the characters to put in their place, a source file or mask\n"
        "and a target file or mask, then waits for Space. Takes no arguments.\n"
        "\n"
        "  --help     show this help and exit\n"
        "  --version  show the version and exit\n$");
    platform::Halt(0);
  }
  if (IsOption(argv[1], "--version")) {
    DosPrint("zorvane 1.00\n$");
    platform::Halt(0);
  }
}

}  // namespace

int ZorvaneMain(int argc, char** argv) {
  platform::SetOutOfMemoryExit(&NoMemoryExit, kNoMemoryText);
  AnswerInfoOptions(argc, argv);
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
