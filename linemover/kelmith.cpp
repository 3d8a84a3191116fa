// The main sequence of kelmith. No break handler is installed: Ctrl-Break and
// Ctrl-C end the program through the runtime's default handling.
#include "linemover/kelmith.h"

#include "conlib/screen.h"
#include "filelib/dosnames.h"
#include "linemover/pass.h"
#include "linemover/startup.h"
#include "linemover/state.h"
#include "platform/dos.h"

int KelmithMain(int argc, char** argv) {
  platform::SetArguments(argc, argv);
  ConsoleInit();
  InitFileLibrary();
  StartUp();
  if (CommandLine.empty()) ShowUsage();
  ParseCommandLine();
  MoveLines();
  CloseAllAndExit();
}
