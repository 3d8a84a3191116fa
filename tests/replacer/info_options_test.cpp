// zorvane --help and --version: a short text on standard output and exit code
// 0, before the terminal or any file is touched. Without arguments the
// program starts its dialogue as always.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    std::vector<std::string> shows;  // pieces of the output, in this order
  };
  const Case cases[] = {
      // The help gives both forms, the escapes, the exit codes and examples.
      {"--help",
       {"Usage: zorvane\n       zorvane [-t TARGET] SEARCH REPLACE FILE...\n",
        "\\r \\n \\t \\\\ and \\xHH", "-t, --target=TARGET",
        "0 every file was done, 1 a file failed, a FILE\nmatched nothing or the run was stopped, 2 "
        "wrong arguments",
        "Examples:\n  zorvane cat tiger *.txt > log", "  --version  show the version and exit\n"}},
      // The package's version, not the banner's "1.00".
      {"--version", {"zorvane " ZK_VERSION "\n"}},
      // No arguments: the dialogue, here without a terminal, so it stops at
      // the screen check, with exit code 0 as on every path of the dialogue.
      {"", {"\r\nScreen mode 2, 3 or 7 expected!\a\r\n"}},
  };
  for (const Case& c : cases) {
    ztest::TempDir dir;
    const Outcome r = Zorvane(dir.path(), c.args);
    EXPECT_EQ(r.code, 0) << c.args;
    std::size_t at = 0;
    for (const std::string& piece : c.shows) {
      at = r.out.find(piece, at);
      EXPECT_NE(at, std::string::npos) << c.args << " lacks " << piece << " in\n" << r.out;
    }
    if (c.shows.size() == 1) {
      EXPECT_EQ(r.out, c.shows.front()) << c.args;
    }
    EXPECT_TRUE(dir.List().empty()) << c.args;
  }
}

}  // namespace
