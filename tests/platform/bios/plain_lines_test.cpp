// Teletype output as plain lines: what a log of the screen's lines holds.
#include "platform/bios/plain_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/seams.h"

namespace {

TEST(PlainLines, EachLineOnceAsTheScreenLeavesIt) {
  struct Case {
    const char* title;
    std::vector<std::string> writes;  // teletype text, in pieces
    std::string lines;
  };
  const std::string field = "\b\b\b\b\b\b\b\b\b\b\b\b";
  const Case cases[] = {
      {"a count field redrawn over itself, across pieces",
       {"\r\nCount of replace in A.TXT: ", "......... 9 " + field, "........ 10" + field,
        "\r\n\n      Files is readied : 1\r\n"},
       "Count of replace in A.TXT: ........ 10\n      Files is readied : 1\n"},
      {"a line written over whole", {"Count: 5\r", "Terminated!   \r\n"}, "Terminated!\n"},
      {"a shorter text after a CR leaves the line and stands on its own",
       {"Count of replace in A.TXT: .... 2", "\r   Exit\r\n\n"},
       "Count of replace in A.TXT: .... 2\n   Exit\n"},
      {"a line feed keeps the column", {"full!\a\n", "x\r\n"}, "full!\n     x\n"},
      {"bells and empty lines are left out", {"\r\n\n\a\r\n\nend\a"}, "end\n"},
  };
  for (const Case& c : cases) {
    platform::PlainLines lines;
    std::string out;
    for (const std::string& w : c.writes) lines.Put(w, out);
    lines.Finish(out);
    EXPECT_EQ(out, c.lines) << c.title;
  }
}

// The screen's glyphs in the host's character set; the DOS bytes as they
// are in the C locale.
TEST(PlainLines, LinesInTheHostsCharacterSet) {
  const struct {
    const char* set;
    std::string line;
  } cases[] = {
      {"UTF-8", "Кот☺\n"},
      {"KOI8-R", "\xEB\xCF\xD4?\n"},
      {"", "\x8A\xAE\xE2\x01\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::UseHostCharset(c.set)) << c.set;
    platform::PlainLines lines;
    std::string out;
    lines.Put("\x8A\xAE\xE2\x01\r\n", out);
    EXPECT_EQ(out, c.line) << c.set;
  }
  platform::UseHostCharset("");
}

TEST(PlainLines, ALineGoesOutWhenItEndsNotBefore) {
  platform::PlainLines lines;
  std::string out;
  lines.Put("Count: 1", out);
  EXPECT_EQ(out, "");
  lines.Put("\r\n", out);
  EXPECT_EQ(out, "Count: 1\n");
  // Memory stays bounded on a line that never ends.
  lines.Put(std::string(10000, 'x'), out);
  EXPECT_GT(out.size(), 4096u);
}

}  // namespace
