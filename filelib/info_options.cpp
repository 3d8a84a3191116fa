// --help and --version.
#include "filelib/info_options.h"

#include <cstring>

#include "filelib/lines.h"
#include "platform/runtime/runtime.h"

void AnswerInfoOptions(int argc, char** argv, const char* help, const char* version) {
  // The program name counts in argc, so 2 means exactly one argument. An unknown option leaves
  // text null and returns with nothing printed.
  if (argc != 2 || argv[1] == nullptr) return;
  const char* text = std::strcmp(argv[1], "--help") == 0      ? help
                     : std::strcmp(argv[1], "--version") == 0 ? version
                                                              : nullptr;
  if (!text) return;
  DosPrint(text);
  platform::Halt(0);
}
