// --help and --version.
#include "about/info_options.h"

#include <cstdio>
#include <cstring>

#include "filelib/lines.h"
#include "platform/runtime/runtime.h"

// ZK_VERSION is the project's version, the one the package carries; the
// build defines it for this file alone.
void AnswerInfoOptions(int argc, char** argv, const char* program, const char* help) {
  if (argc != 2 || argv[1] == nullptr) return;
  if (std::strcmp(argv[1], "--help") == 0) {
    DosPrint(help);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %s\n$", program, ZK_VERSION);
    DosPrint(text);
  } else {
    return;
  }
  platform::Halt(0);
}
