// The main sequence of kelmith. No break handler is installed: Ctrl-Break and
// Ctrl-C end the program through the runtime's default handling. The terminal
// keeps the shell's modes except while the overwrite question waits for its
// key, so that Ctrl-C during the pass arrives as SIGINT and the program can
// run as a background job.
#include "linemover/kelmith.h"

#include <string_view>

#include "about/info_options.h"
#include "conlib/screen.h"
#include "filelib/dosnames.h"
#include "filelib/lines.h"
#include "linemover/pass.h"
#include "linemover/startup.h"
#include "linemover/state.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/process.h"
#include "platform/runtime/runtime.h"

namespace {

// As DosPrint does not take it: whole, '$' included.
constexpr std::string_view kHelp =
    "Usage: kelmith FILE [m] \"context\"\n"
    "Copies every line of FILE that holds the context (exact, case-sensitive)\n"
    "to FILE with the extension .MST; with m the lines also leave FILE.\n"
    "\n"
    "FILE is the path as given, blanks and any letters included: \"my notes.txt\"\n"
    "gives \"my notes.MST\" beside it. The context is the argument quoted for the\n"
    "shell (one with a blank or a quote, or an empty one), else the last one.\n"
    "At a terminal the program shows its progress; to a file or a pipe it writes\n"
    "plain lines, and each error line to standard error as well.\n"
    "\n"
    "Exit status: 0 done (also when no line holds the context), 1 failed or not\n"
    "written (a missing file, a write error, N or no answer when FILE.MST exists),\n"
    "2 a wrong call (the usage goes to standard error), 255 Ctrl-C.\n"
    "\n"
    "Examples:\n"
    "  kelmith notes.txt buy\n"
    "      copies the lines of notes.txt that hold buy to notes.MST\n"
    "  kelmith \"my notes.txt\" m \"to do\"\n"
    "      moves the lines that hold to do from my notes.txt to my notes.MST\n"
    "  kelmith notes.txt buy > notes.log || echo \"failed: $?\"\n"
    "      writes the report to notes.log as plain lines\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

// --help as the only argument: the text, and the end (exit code 0).
void AnswerHelp(int argc, char** argv) {
  if (argc != 2 || argv[1] == nullptr || std::string_view(argv[1]) != "--help") return;
  platform::WriteStandardOutput(kHelp);
  platform::Halt(kExitDone);
}

}  // namespace

int KelmithMain(int argc, char** argv) {
  platform::SetOutOfMemoryExit(&OutOfMemory, kNoMemoryText);
  AnswerHelp(argc, argv);
  // --version (--help has its answer above).
  AnswerInfoOptions(argc, argv, "kelmith", "$");
  // Names, typed texts and messages meet the host in the locale's character set.
  platform::charset::UseLocale();
  UseTerminalForKeysOnly();
  SetArguments(argc, argv);
  ConsoleInit();
  // To a file or a pipe the report is plain lines.
  Kelmith.Plain = !OutputIsTerminal();
  // The source is named as the user typed it: a blank is part of the name.
  KeepBlanksInNames(true);
  // SIGTERM and SIGHUP end the program as Ctrl-Break does, at the next break
  // check, so that none of them lands between two steps of the commit.
  TakeTerminationAsBreak(true);
  InitFileLibrary();
  StartUp();
  if (Kelmith.CommandLine.empty()) ShowUsage();
  ParseCommandLine();
  TakeSourcePath();
  MoveLines();
  CloseAllAndExit();
}
