// The count field of the progress line: dots, a space and the count, then the
// cursor back on the field's first character; 64-bit counts in full.
#include "replacer/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "conlib/screen.h"
#include "platform/testing/fake_terminal.h"
#include "replacer/pass.h"
#include "replacer/state.h"

namespace {

TEST(ProgressFieldTest, FieldLayoutAndCursorReturn) {
  struct Row {
    std::int64_t count;
    const char* shown;  // the row after the field is drawn and '#' is written at the cursor
  };
  const Row rows[] = {
      {0, "Count: #......... 0"},
      {1234, "Count: #...... 1234"},
      {1234567890, "Count: # 1234567890"},
      {12345678901, "Count: #12345678901"},
      {123456789012, "Count: #123456789012"},
      {INT64_C(9223372036854775807), "Count: #9223372036854775807"},
  };
  for (const Row& r : rows) {
    platform::InstallFakeTerminal(80, 25);
    ConsoleInit();
    SetCursorPos(1, 1);
    WriteZ("Count: ");
    Replacer.FileReplaced = r.count;
    DrawProgressField();
    WriteZ("#");
    EXPECT_EQ(platform::FakeScreenRow(1), r.shown) << r.count;
  }
  Replacer.FileReplaced = 0;
}

// A redraw with a shorter count overwrites the whole field of the longer one.
TEST(ProgressFieldTest, RedrawOverwritesTheField) {
  platform::InstallFakeTerminal(80, 25);
  ConsoleInit();
  SetCursorPos(1, 1);
  WriteZ("Count: ");
  Replacer.FileReplaced = 98765;
  DrawProgressField();
  Replacer.FileReplaced = 7;
  DrawProgressField();
  EXPECT_EQ(platform::FakeScreenRow(1), "Count: .......... 7");
  EXPECT_EQ(CursorColumn(), 8);
  Replacer.FileReplaced = 0;
}

}  // namespace
