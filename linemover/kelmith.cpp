// The main sequence of kelmith. No break handler is installed: Ctrl-Break and
// Ctrl-C end the program through the runtime's default handling. The terminal
// keeps the shell's modes except while the overwrite question waits for its
// key, so that Ctrl-C during the pass arrives as SIGINT and the program can
// run as a background job.
#include "linemover/kelmith.h"

#include "conlib/screen.h"
#include "filelib/dosnames.h"
#include "filelib/lines.h"
#include "linemover/pass.h"
#include "linemover/startup.h"
#include "linemover/state.h"
#include "platform/runtime/heap.h"

int KelmithMain(int argc, char** argv) {
  platform::SetOutOfMemoryExit(&OutOfMemory, kNoMemoryText);
  AnswerInfoOptions(argc, argv);
  UseTerminalForKeysOnly();
  SetArguments(argc, argv);
  ConsoleInit();
  // SIGTERM and SIGHUP end the program as Ctrl-Break does, at the next break
  // check, so that none of them lands between two steps of the commit.
  TakeTerminationAsBreak(true);
  InitFileLibrary();
  StartUp();
  if (CommandLine.empty()) ShowUsage();
  ParseCommandLine();
  MoveLines();
  CloseAllAndExit();
}
