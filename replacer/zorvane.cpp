// The replacer's main line: the answer to --help and --version, the runtime's
// memory exit, the answers from the command line when there are arguments,
// console and file library start-up, then the program's own steps from the
// screen check to the walk over the file list.
#include "replacer/zorvane.h"

#include "about/info_options.h"
#include "conlib/screen.h"
#include "filelib/dosnames.h"
#include "filelib/lines.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/process.h"
#include "platform/runtime/runtime.h"
#include "replacer/answers.h"
#include "replacer/dialogue.h"
#include "replacer/exits.h"
#include "replacer/startup.h"
#include "replacer/state.h"
#include "replacer/walk.h"

namespace {

constexpr const char* kHelp =
    "Usage: zorvane\n"
    "       zorvane SEARCH REPLACE SOURCE [TARGET]\n"
    "Replaces characters in files. Without arguments it asks for the characters\n"
    "to search for, the characters to put in their place, a source file or mask\n"
    "and a target file or mask, then waits for Space.\n"
    "\n"
    "With arguments it makes the same run without the dialogue. TARGET defaults\n"
    "to SOURCE (each file is rewritten under its own name); the target NUL only\n"
    "counts. Quote masks such as '*.txt' for the shell. SEARCH (1 to 79 bytes)\n"
    "and REPLACE (0 to 79) take the escapes \\r \\n \\t \\\\ and \\xHH. On a\n"
    "terminal the run shows as on the screen (Esc and Ctrl-C stop it); to a file\n"
    "or a pipe the report goes as plain lines: one per file with its count, then\n"
    "the totals and any message. Standard input is then not read.\n"
    "\n"
    "Exit status with arguments: 0 every file was done, 1 a file failed or the\n"
    "run was stopped, 2 wrong arguments. Without arguments it is always 0.\n"
    "\n"
    "Examples:\n"
    "  zorvane cat tiger '*.txt' > log      every cat in the .txt files a tiger\n"
    "  zorvane '\\r\\n' '\\n' notes.txt notes.unx   CR LF line ends made LF\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n$";

}  // namespace

int ZorvaneMain(int argc, char** argv) {
  platform::SetOutOfMemoryExit(&NoMemoryExit, kNoMemoryText);
  AnswerInfoOptions(argc, argv, "zorvane", kHelp);
  // Names, typed texts and messages meet the host in the locale's character set.
  platform::charset::UseLocale();
  SetArguments(argc, argv);
  Replacer.Scripted = !platform::Arguments().empty();
  Answers given;
  if (Replacer.Scripted) {
    given = AnswersFromArguments(platform::Arguments());
    UseTerminalForReport();
  }
  ConsoleInit();
  InitFileLibrary();
  // Output that is no terminal takes the report as plain lines.
  if (!Replacer.Scripted || TerminalColumns() > 0) CheckScreen();
  InstallBreakHandler();
  LearnOwnName();
  if (!Replacer.Scripted) ShowBanner();
  AllocateBuffers();
  if (Replacer.Scripted)
    SetAnswers(given);
  else
    RunDialogue();
  ExpandMasks();
  ListFiles();
  Walk();
}
