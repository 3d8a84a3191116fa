// The line mover on a terminal narrower than its lines: the blanks that only
// erase stop at the terminal's last column, so that each CR overwrites one
// row; a terminal wide enough gets every blank, a file or a pipe the plain
// report, which has no line to erase.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "linemover/kelmith.h"
#include "platform/testing/fake_terminal.h"
#include "tests/linemover/kelmith_harness.h"

namespace {

TEST(KelmithOnATerminal, ErasingBlanksStopAtTheLastColumn) {
  struct Case {
    int cols;
    bool tty;
    std::size_t workingBlanks;  // of 60
    std::size_t countBlanks;    // of 30
  };
  // "Working..." is 10 characters, "1 string(s) is searched" 23.
  const Case cases[] = {
      {80, true, 60, 30}, {50, true, 40, 27},  {20, true, 10, 0},
      {8, true, 0, 0},    {50, false, 60, 30},
  };
  for (const Case& c : cases) {
    kt::TempDir dir;
    kt::WriteFile(dir / "list.txt", "one abc\ntwo\n");
    kt::RunResult r = kt::RunForked([&] {
      if (::chdir(dir.path().c_str()) != 0) _exit(98);
      platform::InstallFakeTerminal(c.cols, 25, c.tty);
      char prog[] = "kelmith", source[] = "list.txt", context[] = "abc";
      char* argv[] = {prog, source, context, nullptr};
      KelmithMain(3, argv);
    });
    EXPECT_EQ(r.code, 0);
    if (!c.tty) {
      // No terminal: the plain report, with no line to erase.
      EXPECT_EQ(r.out, kt::kPlainBanner +
                           "1 string(s) is searched\nStrings with context is writed to list.MST\n")
          << c.cols << " columns, no terminal";
      continue;
    }
    EXPECT_EQ(r.out, kt::kBanner + "\rWorking..." + std::string(c.workingBlanks, ' ') + "\r" +
                         "\r1 string(s) is searched" + std::string(c.countBlanks, ' ') +
                         "\r\nStrings with context is writed to LIST.MST\r\n")
        << c.cols << " columns";
  }
}

}  // namespace
