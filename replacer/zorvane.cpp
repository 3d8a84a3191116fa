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
    "       zorvane [-t TARGET] SEARCH REPLACE FILE...\n"
    "Replaces characters in files. Without arguments it asks for the characters\n"
    "to search for, the characters to put in their place, a source file or mask\n"
    "and a target file or mask, then waits for Space.\n"
    "\n"
    "With arguments it makes the same run without the dialogue, over each FILE\n"
    "in turn: every FILE is rewritten under its own name. A FILE that exists is\n"
    "that file, whatever its name holds; any other is a mask such as '*.txt'\n"
    "(quoted, so that the shell leaves it alone), which also matches long names\n"
    "('*.html'). SEARCH (1 to 79 characters) and REPLACE (0 to 79) take the\n"
    "escapes \\r \\n \\t \\\\ and \\xHH.\n"
    "\n"
    "  -t, --target=TARGET  write every FILE to TARGET instead: a file name\n"
    "                       (then only one FILE), a mask such as '*.bak', a\n"
    "                       device such as /dev/stdout, or NUL, which only counts\n"
    "  --                   ends the options (for a SEARCH that starts with -)\n"
    "\n"
    "On a terminal the run shows as on the screen (Esc and Ctrl-C stop it); to\n"
    "a file or a pipe the report goes as plain lines, one per file with its\n"
    "count, naming each by the path given, then the totals; a failure is also\n"
    "told on standard error, and the run goes on with the next FILE. Standard\n"
    "input is then not read.\n"
    "\n"
    "Exit status with arguments: 0 every file was done, 1 a file failed, a FILE\n"
    "matched nothing or the run was stopped, 2 wrong arguments. Without\n"
    "arguments it is always 0.\n"
    "\n"
    "Examples:\n"
    "  zorvane cat tiger *.txt > log        every cat in the .txt files a tiger\n"
    "  find . -name '*.conf' -exec zorvane http https {} +\n"
    "  zorvane -t '*.bak' cat tiger notes.txt     the result in notes.bak\n"
    "  zorvane -t notes.unx '\\r\\n' '\\n' notes.txt   CR LF line ends made LF\n"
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
  CommandLine given;
  if (Replacer.Scripted) {
    given = CommandLineOrUsage(platform::Arguments());
    UseTerminalForReport();
  }
  ConsoleInit();
  InitFileLibrary();
  // Output that is no terminal takes the report as plain lines.
  Replacer.PlainReport = Replacer.Scripted && TerminalColumns() == 0;
  if (!Replacer.PlainReport) CheckScreen();
  InstallBreakHandler();
  LearnOwnName();
  if (!Replacer.Scripted) ShowBanner();
  AllocateBuffers();
  if (Replacer.Scripted)
    SetCommandLine(given);
  else
    RunDialogue();
  WalkAll();
}
