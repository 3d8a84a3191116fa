// The main sequence of kelmith. No break handler is installed: Ctrl-Break and
// Ctrl-C end the program through the runtime's default handling.
#include "linemover/kelmith.h"

#include "conlib/screen.h"
#include "filelib/dosnames.h"
#include "linemover/pass.h"
#include "linemover/startup.h"
#include "linemover/state.h"
#include "platform/bios.h"
#include "platform/dos.h"

int KelmithMain(int argc, char** argv) {
  platform::SetArguments(argc, argv);
  ConsoleInit();
  // SIGTERM and SIGHUP end the program as Ctrl-Break does, at the next break
  // check, so that none of them lands between two steps of the commit.
  platform::TakeTerminationAsBreak(true);
  InitFileLibrary();
  StartUp();
  if (CommandLine.empty()) ShowUsage();
  ParseCommandLine();
  MoveLines();
  CloseAllAndExit();
}
