// zorvane --help and --version: a short text on standard output and exit code
// 0, before the terminal or any file is touched; any other argument is still
// not read.
#include <gtest/gtest.h>

#include <string>

#include "tests/replacer/zorvane_harness.h"
#include "tests/support/shell.h"

namespace {

using Outcome = support::ShellResult;

Outcome Zorvane(const std::string& dir, const std::string& args) {
  return support::RunShell("cd '" + dir + "' && '" ZK_BUILD_DIR "/replacer/zorvane' " + args +
                           " </dev/null");
}

TEST(ZorvaneInfoOptions, HelpAndVersion) {
  struct Case {
    std::string args;
    std::string out;
  };
  const Case cases[] = {
      {"--help",
       "Usage: zorvane\n"
       "Replaces characters in files, interactively: asks for the characters to\n"
       "search for, the characters to put in their place, a source file or mask\n"
       "and a target file or mask, then waits for Space. Takes no arguments.\n\n"
       "  --help     show this help and exit\n"
       "  --version  show the version and exit\n"},
      // The package's version, not the banner's "1.00".
      {"--version", "zorvane " ZK_VERSION "\n"},
      // Not the sole argument, or another word: the program starts as always
      // (here without a terminal, so it stops at the screen check).
      {"--help --version", "\r\nScreen mode 2, 3 or 7 expected!\a\r\n"},
      {"-h", "\r\nScreen mode 2, 3 or 7 expected!\a\r\n"},
  };
  for (const Case& c : cases) {
    ztest::TempDir dir;
    const Outcome r = Zorvane(dir.path(), c.args);
    EXPECT_EQ(r.code, 0) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_TRUE(dir.List().empty()) << c.args;
  }
}

}  // namespace
