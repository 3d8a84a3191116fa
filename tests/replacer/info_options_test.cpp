// zorvane --help and --version: a short text on standard output and exit code
// 0, before the terminal or any file is touched; any other argument is still
// not read.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/replacer/zorvane_harness.h"

namespace {

struct Outcome {
  int code = -1;
  std::string out;
};

Outcome Zorvane(const std::string& dir, const std::string& args) {
  Outcome r;
  const std::string cmd =
      "cd '" + dir + "' && '" ZK_BUILD_DIR "/replacer/zorvane' " + args + " </dev/null 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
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
      {"--version", "zorvane 1.00\n"},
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
