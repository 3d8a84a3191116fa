// Screen output on the fake terminal: the teletype rules, cursor position and
// shape, video modes, and what reaches the terminal.
#include <vector>

#include "platform/bios/bios.h"
#include "platform/testing/seams.h"
#include "tests/conlib/fake_console.h"

using platform::FakeOutputBytes;
using platform::FakeScreenRow;
using platform::FakeScreenText;

namespace {

struct TeletypeCase {
  const char* name;
  // Written as code page bytes, while the expected screen below is UTF-8: 0x8F goes in and U+041F
  // is shown.
  std::string text;
  std::string screen;  // FakeScreenText afterwards
  // Both count from 1, so "abc" leaves the cursor at column 4.
  int col, row;        // CursorColumn, CursorRow afterwards
};

class Teletype : public FakeConsole, public ::testing::WithParamInterface<TeletypeCase> {};

TEST_P(Teletype, Screen) {
  const TeletypeCase& c = GetParam();
  WriteStr(c.text);
  EXPECT_EQ(FakeScreenText(), c.screen);
  EXPECT_EQ(CursorColumn(), c.col);
  EXPECT_EQ(CursorRow(), c.row);
}

// Exactly one row of the fixture's 80-column screen.
const std::string k80(80, 'x');

// The wrap happens at once: 80 characters already put the cursor at column 1 of row 2, with no
// 81st needed. LF moves down only, so in "ab\ncd" the c lands in column 3. Backspace moves without
// erasing: after "Count: 12" the cursor goes from column 10 back to 8, and 34 replaces the digits.
INSTANTIATE_TEST_SUITE_P(
    Rules, Teletype,
    ::testing::Values(TeletypeCase{"Plain", "abc", "abc", 4, 1},
                      TeletypeCase{"CrLf", "ab\r\ncd", "ab\ncd", 3, 2},
                      TeletypeCase{"LfKeepsColumn", "ab\ncd", "ab\n  cd", 5, 2},
                      TeletypeCase{"CrOverwrites", "hello\rJ", "Jello", 2, 1},
                      TeletypeCase{"BackspaceStopsAtColumnOne", "\b\b\bx", "x", 2, 1},
                      TeletypeCase{"BackspaceOverCounter", "Count: 12\b\b34", "Count: 34", 10, 1},
                      TeletypeCase{"WrapAfterColumn80", k80 + "y", k80 + "\ny", 2, 2},
                      TeletypeCase{"ExactRowMovesToNextRow", k80, k80, 1, 2},
                      TeletypeCase{"BellIsNotShown", "a\ab", "ab", 3, 1},
                      TeletypeCase{"OtherControlsShowGlyphs", "\x01\x1b\x7f", "\u263a\u2190\u2302",
                                   4, 1},
                      TeletypeCase{"Cp866Letters", "\x8f\xe0\xa8", "\u041f\u0440\u0438", 4, 1}),
    [](const auto& info) { return info.param.name; });

TEST_F(FakeConsole, ScrollsAtTheBottomRow) {
  for (int i = 1; i <= 26; ++i) WriteStrLn("line " + std::to_string(i));
  EXPECT_EQ(FakeScreenRow(1), "line 3");
  EXPECT_EQ(FakeScreenRow(24), "line 26");
  EXPECT_EQ(FakeScreenRow(25), "");
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(CursorColumn(), 1);
  // A row longer than the space left wraps and, on the bottom row, scrolls.
  SetCursorPos(75, 25);
  // Columns 75 to 80 hold six characters, so 012345 fills the row, the screen scrolls, and 6789
  // starts the new bottom row.
  WriteStr("0123456789");
  EXPECT_EQ(FakeScreenRow(24), std::string(74, ' ') + "012345");
  EXPECT_EQ(FakeScreenRow(25), "6789");
}

TEST_F(FakeConsole, EmptyTextsWriteNothing) {
  // Pending output is sent first, so that the comparison below sees only what the empty writes
  // add.
  platform::ScreenFlush();
  const std::string before = FakeOutputBytes();
  WriteStr("");
  WriteZ("");
  WriteZ("\0abc");
  platform::ScreenFlush();
  EXPECT_EQ(FakeOutputBytes(), before);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(FakeConsole, WriteZStopsAtZeroAndWriteStrKeepsEmbeddedZero) {
  WriteZ("ab\0cd");
  // The view is given its length because a plain literal would stop at the zero. The zero takes up
  // a cell and shows as a blank.
  WriteStr(std::string_view("x\0y", 3));
  EXPECT_EQ(FakeScreenText(), "abx y");
}

TEST_F(FakeConsole, CursorPositionIsOneBased) {
  SetCursorPos(1, 1);
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 1);
  SetCursorPos(80, 25);
  EXPECT_EQ(CursorColumn(), 80);
  EXPECT_EQ(CursorRow(), 25);
  // Even a single character in the last cell scrolls, so the z is found on row 24 afterwards.
  WriteStr("z");  // the last cell: wraps, scrolls
  EXPECT_EQ(FakeScreenRow(24), std::string(79, ' ') + "z");
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(CursorColumn(), 1);
}

TEST_F(FakeConsole, CursorShapes) {
  const std::uint16_t entry = GetCursorShape();
  EXPECT_EQ(entry, 0x0607);
  SetCursorSize(0);
  EXPECT_EQ(GetCursorShape(), 0x2007);
  // Shape changes reach the terminal with a frame, so the bytes are looked at after a flush.
  platform::ScreenFlush();
  EXPECT_NE(FakeOutputBytes().find("\x1b[?25l"), std::string::npos);
  SetCursorSize(8);
  EXPECT_EQ(GetCursorShape(), 0x0007);
  platform::ScreenFlush();
  const std::string out = FakeOutputBytes();
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(out.find("\x1b[2 q"), std::string::npos);  // full block
  SetCursorSize(3);
  EXPECT_EQ(GetCursorShape(), 0x0507);
  SetCursorShape(entry);
  EXPECT_EQ(GetCursorShape(), entry);
  platform::ScreenFlush();
  // Only the bytes after the earlier snapshot are searched, so a sequence sent before it cannot
  // satisfy the check.
  EXPECT_EQ(FakeOutputBytes().substr(out.size()).find("\x1b[0 q") != std::string::npos, true);
}

TEST_F(FakeConsole, StartsWhereTheTerminalReportsTheCursor) {
  // SetUp has already initialised a terminal. A new one is installed so that its cursor can be
  // placed before ConsoleInit asks for it.
  platform::InstallFakeTerminal(80, 25, true);
  platform::FakeSetStartCursor(10, 5);
  ConsoleInit();
  EXPECT_EQ(CursorColumn(), 10);
  EXPECT_EQ(CursorRow(), 5);
  const std::string out = FakeOutputBytes();
  EXPECT_NE(out.find("\x1b[6n\x1b[c"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos);  // never the alternate screen
}

TEST_F(FakeConsole, WithoutAnAnswerStartsOnTheBottomRow) {
  platform::InstallFakeTerminal(80, 30, true);
  // The last argument makes the terminal leave the position query unanswered. The 30 rows set the
  // expected bottom row apart from the usual 25.
  platform::FakeSetStartCursor(10, 5, false);
  ConsoleInit();
  EXPECT_EQ(CursorColumn(), 1);
  EXPECT_EQ(CursorRow(), 30);
}

TEST_F(FakeConsole, LateShiftF3IsAKeyNotAPositionReport) {
  // The same bytes could report row 1, column 2. Taken that way they would move the cursor to
  // column 2, which the last check rules out.
  platform::FakeType("\x1b[1;2R");
  ReadDosKey();
  EXPECT_EQ(LastKeyIsChar, 0);
  EXPECT_EQ(LastChar, LastScan);
  EXPECT_EQ(CursorRow(), 1);
  EXPECT_EQ(CursorColumn(), 1);
}

struct ModeCase {
  const char* name;
  int cols;
  bool tty;
  // Whether the fake terminal obeys a request to change its size.
  bool honourResize;
  std::uint8_t modeBefore;
  std::uint8_t ask, force;
  // Expected ModeSetFailed: 0 when the mode is in force afterwards, 1 when it could not be set.
  std::uint8_t failed;
  bool cleared;
};

class Modes : public FakeConsole, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(Modes, SetVideoMode) {
  const ModeCase& c = GetParam();
  Start(c.cols, 25, c.tty);
  // This must come after Start, which installs a new fake terminal.
  platform::FakeHonourResize(c.honourResize);
  WriteStr("keep");
  EXPECT_EQ(GetVideoMode(), c.modeBefore);
  // A value that is neither result, so SetVideoMode must write the variable on success as well as
  // on failure.
  ModeSetFailed = 7;
  SetVideoMode(c.ask, c.force);
  EXPECT_EQ(ModeSetFailed, c.failed);
  EXPECT_EQ(FakeScreenText(), c.cleared ? "" : "keep");
  if (c.cleared) {
    EXPECT_EQ(CursorRow(), 1);
    EXPECT_EQ(CursorColumn(), 1);
    // The clear is sent with the next frame, so the bytes are checked after a flush.
    platform::ScreenFlush();
    EXPECT_NE(FakeOutputBytes().find("\x1b[2J"), std::string::npos);
  }
}

// A terminal of 80 or more columns counts as mode 3, a narrower one or none at all as mode 1.
// Asking for the current mode changes nothing unless forced. A refused request leaves the text
// alone, while a successful change, as in NarrowResizedTo80, clears the screen.
INSTANTIATE_TEST_SUITE_P(
    Table, Modes,
    ::testing::Values(ModeCase{"AlreadyThree", 80, true, false, 3, 3, 0, 0, false},
                      ModeCase{"ForcedThreeClears", 80, true, false, 3, 3, 1, 0, true},
                      ModeCase{"WideTerminalIsThree", 132, true, false, 3, 3, 1, 0, true},
                      ModeCase{"ModeNotProvided", 80, true, false, 3, 7, 0, 1, false},
                      ModeCase{"NarrowStaysNarrow", 60, true, false, 1, 3, 0, 1, false},
                      ModeCase{"NarrowResizedTo80", 60, true, true, 1, 3, 0, 0, true},
                      ModeCase{"NoTerminal", 80, false, false, 1, 3, 0, 1, false}),
    [](const auto& info) { return info.param.name; });

TEST_F(FakeConsole, NarrowTerminalIsAskedForEightyColumns) {
  // The request keeps the height: 24 rows here must give 8;24;80 in the sequence.
  Start(60, 24, true);
  SetVideoMode(3, 0);
  EXPECT_NE(FakeOutputBytes().find("\x1b[8;24;80t"), std::string::npos);
}

// Once input has ended the fake clock stands still; the wait for a resize
// must still end (it used to spin for ever).
TEST_F(FakeConsole, NarrowTerminalGivesUpWhenInputHasEnded) {
  Start(60, 24, true);
  platform::FakeEndInput();
  SetVideoMode(3, 0);
  // The terminal never became 80 columns wide, so the call must return and report failure.
  EXPECT_EQ(ModeSetFailed, 1);
}

TEST_F(FakeConsole, NoTerminalGetsThePlainTextStream) {
  // Messages as the screen shows them (01h is its glyph, 84h the letter Д), in
  // the host's character set; in the C locale the DOS bytes. A file's bytes
  // written to CON go out as they are.
  const std::string file = "\xd0\xb4";
  struct Case {
    const char* set;
    std::string want;
  } cases[] = {
      {"UTF-8", "\r\nScreen mode 2, 3 or 7 expected!\a\u263a\u0414\r\n" + file},
      {"KOI8-R", "\r\nScreen mode 2, 3 or 7 expected!\a?\xe4\r\n" + file},
      {"", "\r\nScreen mode 2, 3 or 7 expected!\a\x01\x84\r\n" + file},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::UseHostCharset(c.set));
    Start(80, 25, false);
    WriteZ("\r\nScreen mode 2, 3 or 7 expected");
    WriteZ("!\a");
    WriteZ("\x01\x84\r\n");
    platform::VideoTeletypeFileBytes(file);
    platform::ScreenFlush();
    EXPECT_EQ(FakeOutputBytes(), c.want) << c.set;
  }
  platform::UseHostCharset("");
}

// A file written to CON on a terminal shows as cat shows it: its text in
// the locale's set, LF a new line, a character cut between two writes whole.
TEST_F(FakeConsole, AFileOnTheScreenShowsAsItsText) {
  struct Case {
    const char* set;
    std::vector<std::string> writes;
    std::string row1, row2;  // as UTF-8 glyphs
  };
  const Case cases[] = {
      {"UTF-8", {"\xd1\x81\xd1\x82\xd1", "\x80\xd0\xbe\xd0\xba\xd0\xb0\ntwo\n"}, "строка", "two"},
      {"UTF-8", {"a\xe2\x82\xac\nb"}, "a?", "b"},  // € is not on the screen
      {"KOI8-R", {"\xd3\xd4\xd2\xcf\xcb\xc1\ntwo"}, "строка", "two"},
      // The C locale: the DOS bytes, CR LF as DOS has it.
      {"", {"\xe1\xe2\xe0\xae\xaa\xa0\r\ntwo"}, "строка", "two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_TRUE(platform::UseHostCharset(c.set));
    Start();
    for (const std::string& w : c.writes) platform::VideoTeletypeFileBytes(w);
    EXPECT_EQ(FakeScreenRow(1), c.row1);
    EXPECT_EQ(FakeScreenRow(2), c.row2);
  }
  platform::UseHostCharset("");
}

TEST_F(FakeConsole, FramesShowTheScreenAndBell) {
  WriteStr("Hello\a");
  platform::ScreenFlush();
  const std::string out = FakeOutputBytes();
  EXPECT_NE(out.find("Hello"), std::string::npos);
  EXPECT_NE(out.find('\a'), std::string::npos);
  // Nothing changed: a further frame sends nothing.
  platform::ScreenFlush();
  // Equality also means the bell is sent once and not repeated by later frames.
  EXPECT_EQ(FakeOutputBytes(), out);
}

TEST_F(FakeConsole, RepaintsAfterAResize) {
  WriteStr("top line");
  platform::ScreenFlush();
  const std::size_t before = FakeOutputBytes().size();
  platform::FakeResize(100, 30);
  // The poll gives the library its chance to notice the new size before the next frame is built.
  KeyWaiting();
  platform::ScreenFlush();
  EXPECT_EQ(platform::VideoRows(), 30);
  // The text had already been sent and has not changed, so finding it again shows a full repaint.
  EXPECT_NE(FakeOutputBytes().substr(before).find("top line"), std::string::npos);
  EXPECT_EQ(FakeScreenRow(1), "top line");
}

TEST_F(FakeConsole, RestoreIsIdempotentAndUndoesTheModes) {
  EXPECT_TRUE(platform::FakeInRawMode());
  EXPECT_EQ(FakeOutputBytes().find("\x1b[?7l"), std::string::npos);  // not before drawing
  WriteStr("x");
  platform::ScreenFlush();
  // Everything sent so far; the checks after the restore look only at what follows it.
  const std::string setup = FakeOutputBytes();
  EXPECT_NE(setup.find("\x1b[?7l"), std::string::npos);    // autowrap off
  EXPECT_NE(setup.find("\x1b[>4;1m"), std::string::npos);  // modifyOtherKeys on
  platform::TerminalRestore();
  EXPECT_FALSE(platform::FakeInRawMode());
  const std::string out = FakeOutputBytes().substr(setup.size());
  // Autowrap and modifyOtherKeys are undone, the cursor is made visible and its shape goes back to
  // the terminal's default.
  for (const char* seq : {"\x1b[?7h", "\x1b[>4;0m", "\x1b[?25h", "\x1b[0 q"})
    EXPECT_NE(out.find(seq), std::string::npos) << "missing restore sequence";
  platform::TerminalRestore();
  EXPECT_EQ(FakeOutputBytes().size(), setup.size() + out.size());
}

}  // namespace

namespace {

TEST_F(FakeConsole, ProgramThatNeverDrawsKeepsTheTerminalAsItIs) {
  // Like the line mover: keys only; its text goes out through DOS.
  const std::string setup = FakeOutputBytes();
  // In a program that had drawn something, the resize would lead to a repaint; here it must send
  // nothing of the kind.
  platform::FakeResize(100, 30);
  platform::FakeType("y");
  ReadBiosKey();
  platform::ScreenFlush();
  platform::TerminalRestore();
  const std::string after = FakeOutputBytes().substr(setup.size());
  EXPECT_EQ(after.find("\x1b[?7l"), std::string::npos);
  // Cursor positioning sequences end in H, so the letter alone gives one away.
  EXPECT_EQ(after.find('H'), std::string::npos);  // no cursor move
}

}  // namespace

namespace {

// A terminal of the locale's set when that is not UTF-8 is drawn in that
// set, one '?' for a glyph the set lacks.
TEST_F(FakeConsole, TheScreenIsDrawnInTheLocalesSet) {
  struct Case {
    const char* set;
    std::string shown;  // what the terminal gets for "кот Ў"
  };
  const Case cases[] = {
      {"KOI8-R", "\xcb\xcf\xd4 ?"},
      {"CP1251", "\xea\xee\xf2 \xa1"},
      {"UTF-8", "\xd0\xba\xd0\xbe\xd1\x82 \xd0\x8e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_TRUE(platform::UseHostCharset(c.set));
    Start();
    const std::string before = FakeOutputBytes();
    WriteStr("\xAA\xAE\xE2 \xF6");  // кот Ў in code page 866
    platform::ScreenFlush();
    const std::string sent = FakeOutputBytes().substr(before.size());
    EXPECT_NE(sent.find(c.shown), std::string::npos) << sent;
  }
  ASSERT_TRUE(platform::UseHostCharset(""));
}

}  // namespace
