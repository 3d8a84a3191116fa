// The main sequence of kelmith. No break handler is installed: Ctrl-Break and
// Ctrl-C end the program through the runtime's default handling. The terminal
// keeps the shell's modes except while the overwrite question waits for its
// key, so that Ctrl-C during the pass arrives as SIGINT and the program can
// run as a background job.
#include "linemover/kelmith.h"

#include "about/info_options.h"
#include "conlib/screen.h"
#include "filelib/dosnames.h"
#include "filelib/lines.h"
#include "linemover/pass.h"
#include "linemover/startup.h"
#include "linemover/state.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/heap.h"
#include "platform/runtime/runtime.h"

namespace {

constexpr const char* kHelp =
    "Usage: kelmith FILE [m] \"context\"\n"
    "Copies every line of FILE that holds the context (exact, case-sensitive)\n"
    "to FILE with the extension .MST; with m the lines also leave FILE.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n$";

}  // namespace

int KelmithMain(int argc, char** argv) {
  platform::SetOutOfMemoryExit(&OutOfMemory, kNoMemoryText);
  AnswerInfoOptions(argc, argv, "kelmith", kHelp);
  // Names, typed texts and messages meet the host in the locale's character set.
  platform::charset::UseLocale();
  UseTerminalForKeysOnly();
  SetArguments(argc, argv);
  ConsoleInit();
  // SIGTERM and SIGHUP end the program as Ctrl-Break does, at the next break
  // check, so that none of them lands between two steps of the commit.
  TakeTerminationAsBreak(true);
  InitFileLibrary();
  StartUp();
  if (Kelmith.CommandLine.empty()) ShowUsage();
  ParseCommandLine();
  MoveLines();
  CloseAllAndExit();
}
