// Test fixture: a fresh fake terminal and console library state per test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "conlib/keyboard.h"
#include "conlib/screen.h"
#include "conlib/vectors.h"
#include "platform/runtime/interrupts.h"
#include "platform/testing/fake_terminal.h"
#include "tests/support/library_globals.h"

class FakeConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBreak_ = GetVector(0x23);
    Start();
  }
  void TearDown() override {
    SetVector(0x23, savedBreak_);
    platform::SetBreakChecking(true);
    platform::ClearBreak();
  }
  // Installs the fake and runs ConsoleInit, as a program's start-up does.
  void Start(int cols = 80, int rows = 25, bool tty = true) {
    platform::InstallFakeTerminal(cols, rows, tty);
    platform::ClearBreak();
    support::ConsoleGlobals::ResetConsole();
    ConsoleInit();
  }

 private:
  support::ConsoleGlobals globals_;
  InterruptHandler savedBreak_ = nullptr;
};

// Key sequences as an xterm-compatible terminal sends them.
namespace keys {
inline const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kHome = "\x1b[H", kEnd = "\x1b[F",
                         kIns = "\x1b[2~", kDel = "\x1b[3~", kBackspace = "\x7f", kEnter = "\r",
                         kEsc = "\x1b", kCtrlN = "\x0e", kCtrlD = "\x04",
                         kCtrlSpace = std::string(1, '\0'), kShiftEnter = "\x1b[13;2u",
                         kCtrlEnter = "\x1b[13;5u", kF10 = "\x1b[21~";
}  // namespace keys

// The terminator list of the replacer's dialogue: Esc and Enter, no modifiers.
inline const std::string kEscEnter = std::string("\x00\x01\x00\x1c", 4);
