// The terminal used for keys only, as the line mover uses it: no set-up bytes
// and the shell's modes until a key is awaited, raw input exactly while
// KbdRead waits; the full set-up otherwise; and the output terminal's width.
#include <gtest/gtest.h>

#include "conlib/keyboard.h"
#include "conlib/screen.h"
#include "platform/bios/bios.h"
#include "platform/testing/fake_terminal.h"

namespace {

bool rawAtWait = false;
void NoteModeAndType() {
  rawAtWait = platform::FakeInRawMode();
  platform::FakeType("y");
}

TEST(KeysOnlyTerminal, RawInputOnlyWhileAKeyIsAwaited) {
  struct Case {
    bool keysOnly;
    bool rawBeforeKey;
    bool rawAfterKey;
    bool setUpSent;  // cursor query, key modes
  };
  const Case cases[] = {
      {true, false, false, false},
      {false, true, true, true},  // the replacer's terminal: raw from the set-up on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keysOnly ? "keys only" : "whole terminal");
    platform::InstallFakeTerminal(80, 25, true);
    if (c.keysOnly) platform::UseTerminalForKeysOnly();
    ConsoleInit();
    EXPECT_EQ(platform::FakeInRawMode(), c.rawBeforeKey);
    rawAtWait = false;
    platform::FakeOnWait(&NoteModeAndType);
    ReadBiosKey();
    EXPECT_EQ(LastChar, 'y');
    EXPECT_TRUE(rawAtWait);
    EXPECT_EQ(platform::FakeInRawMode(), c.rawAfterKey);
    platform::TerminalRestore();
    EXPECT_FALSE(platform::FakeInRawMode());
    EXPECT_EQ(!platform::FakeOutputBytes().empty(), c.setUpSent) << platform::FakeOutputBytes();
    platform::FakeOnWait(nullptr);
  }
}

// The question's key: a character code page 866 lacks rings the bell at once
// and is no answer; the next key is.
TEST(KeysOnlyTerminal, CharacterTheCodePageLacksRingsTheBell) {
  platform::InstallFakeTerminal(80, 25, true);
  platform::UseTerminalForKeysOnly();
  ConsoleInit();
  platform::FakeType("€");
  platform::FakeType("y");
  ReadBiosKey();
  EXPECT_EQ(LastChar, 'y');
  EXPECT_EQ(platform::FakeOutputBytes(), "\a");
  platform::TerminalRestore();
}

TEST(TerminalColumns, WidthOfAnOutputTerminalOnly) {
  struct Case {
    int cols;
    bool tty;
    int want;
  };
  for (const Case& c : {Case{50, true, 50}, Case{132, true, 132}, Case{50, false, 0}}) {
    platform::InstallFakeTerminal(c.cols, 25, c.tty);
    platform::UseTerminalForKeysOnly();
    EXPECT_EQ(platform::TerminalColumns(), c.want) << c.cols << (c.tty ? " tty" : " file");
  }
  // A resize is seen at the next call.
  platform::InstallFakeTerminal(80, 25, true);
  platform::UseTerminalForKeysOnly();
  platform::FakeResize(40, 25);
  EXPECT_EQ(platform::TerminalColumns(), 40);
}

}  // namespace
