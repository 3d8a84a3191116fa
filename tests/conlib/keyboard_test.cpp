// The key readers, KeyWaiting, the modifier snapshot, KeyMatches and the
// break handling, on keys typed into the fake terminal.
#include <vector>

#include "platform/bios/bios.h"
#include "platform/bios/keydecode.h"
#include "tests/conlib/fake_console.h"

using platform::FakeEndInput;
using platform::FakeType;

namespace {

// The handler takes no arguments, so it reports through this counter; tests that use it set it to
// 0 first.
int breaks = 0;
void CountBreak() {
  ++breaks;
}

struct DosKeyCase {
  const char* name;
  std::string bytes;
  // For a key without a character, ch repeats the scan code and isChar is 0. Otherwise ch is the
  // character's code page byte.
  std::uint8_t ch, scan, isChar;
};

class DosKey : public FakeConsole, public ::testing::WithParamInterface<DosKeyCase> {};

TEST_P(DosKey, LastKeyRecord) {
  const DosKeyCase& c = GetParam();
  // The bytes are queued before the read, so ReadDosKey finds its key without a wait hook.
  FakeType(c.bytes);
  ReadDosKey();
  EXPECT_EQ(LastChar, c.ch);
  EXPECT_EQ(LastScan, c.scan);
  EXPECT_EQ(LastKeyIsChar, c.isChar);
}

// The Cyrillic letter arrives as two UTF-8 bytes and must come out as the single byte 0xAD, with
// scan code 0x15 of the Y key it shares. DEL (0x7F) is reported as Backspace with character 8, and
// Esc counts as a character although it also starts the sequences of the extended keys.
INSTANTIATE_TEST_SUITE_P(Keys, DosKey,
                         ::testing::Values(DosKeyCase{"F10", keys::kF10, 0x44, 0x44, 0},
                                           DosKeyCase{"LetterA", "a", 0x61, 0x1E, 1},
                                           DosKeyCase{"Enter", "\r", 0x0D, 0x1C, 1},
                                           DosKeyCase{"Space", " ", 0x20, 0x39, 1},
                                           DosKeyCase{"LoneEsc", "\x1b", 0x1B, 0x01, 1},
                                           DosKeyCase{"BackspaceDel", "\x7f", 0x08, 0x0E, 1},
                                           DosKeyCase{"Left", keys::kLeft, 0x4B, 0x4B, 0},
                                           DosKeyCase{"HomeSs3", "\x1bOH", 0x47, 0x47, 0},
                                           DosKeyCase{"DelTilde", keys::kDel, 0x53, 0x53, 0},
                                           DosKeyCase{"RussianEnIsY", "\xd0\xbd", 0xAD, 0x15, 1}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FakeConsole, EscThenLetterAreTwoKeysAcrossBursts) {
  FakeType("\x1b");
  FakeType("x");
  // Two FakeType calls are two bursts, so the Esc must not be taken as the start of a sequence
  // that includes the x.
  ReadDosKey();
  EXPECT_EQ(LastScan, 0x01);
  ReadDosKey();
  EXPECT_EQ(LastChar, 'x');
}

TEST_F(FakeConsole, SequenceSplitAcrossReadsIsOneKey) {
  FakeType("\x1b[", 10);  // the rest comes 10 ms later, inside the Esc time
  FakeType("D");
  // The reader has to hold on to the unfinished sequence and wait for the D; giving up early would
  // report a lone Esc first.
  ReadDosKey();
  EXPECT_EQ(LastKeyIsChar, 0);
  EXPECT_EQ(LastChar, 0x4B);
}

TEST_F(FakeConsole, SeveralKeysInOneRead) {
  FakeType("ab\x1b[C");
  std::vector<int> got;
  // All five bytes may arrive with the first read, so what follows the first key has to be kept
  // for the later calls.
  for (int i = 0; i < 3; ++i) {
    ReadDosKey();
    got.push_back(LastChar);
  }
  EXPECT_EQ(got, (std::vector<int>{'a', 'b', 0x4D}));
}

TEST_F(FakeConsole, KeyWaitingLeavesTheKey) {
  EXPECT_EQ(KeyWaiting(), 0);
  FakeType("q");
  platform::FakeAdvanceMs(5);  // KeyWaiting asks the terminal every few milliseconds
  EXPECT_EQ(KeyWaiting(), 1);
  // Asking twice shows that the check does not use up the key; only the read below does.
  EXPECT_EQ(KeyWaiting(), 1);
  ReadDosKey();
  EXPECT_EQ(LastChar, 'q');
  EXPECT_EQ(KeyWaiting(), 0);
}

TEST_F(FakeConsole, KeyWaitingAsksTheTerminalOnlyNowAndThen) {
  // The first poll reads what has arrived; further polls within the same
  // millisecond answer from what is known, until enough calls went by.
  EXPECT_EQ(KeyWaiting(), 0);
  FakeType("k");
  int seen = 0;
  // The fake clock stands still in this loop, so only the number of calls can make KeyWaiting ask
  // the terminal again. The bound of 1000 keeps a failure from looping for ever.
  for (int i = 0; i < 1000 && !seen; ++i) seen = KeyWaiting();
  EXPECT_EQ(seen, 1);
}

TEST_F(FakeConsole, EndOfInputReadsAsEsc) {
  FakeType("y");
  FakeEndInput();
  // The end is already marked, but the y is still unread, so the input does not yet count as
  // ended.
  EXPECT_FALSE(InputEnded());
  ReadBiosKey();
  EXPECT_EQ(LastScan, 0x15);
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_TRUE(InputEnded());
  // Reading past the end must return and not block; both readers report Esc, which lets a dialogue
  // that accepts Esc close by itself.
  ReadBiosKey();
  EXPECT_EQ(LastChar, 0x1B);
  EXPECT_EQ(LastScan, 0x01);
  ReadDosKey();
  EXPECT_EQ(LastScan, 0x01);
  EXPECT_EQ(LastChar, 0x1B);
  EXPECT_EQ(LastKeyIsChar, 1);
}

TEST_F(FakeConsole, ScriptedInputWithoutTerminal) {
  // SetUp has already started a terminal; this replaces it with plain input. Escape sequences must
  // still be decoded there.
  Start(80, 25, false);
  FakeType("n\x1b[B");
  FakeEndInput();
  ReadBiosKey();
  EXPECT_EQ(LastScan, 0x31);
  ReadBiosKey();
  EXPECT_EQ(LastKeyIsChar, 0);
  EXPECT_EQ(LastScan, 0x50);
  EXPECT_EQ(LastChar, 0x50);
  EXPECT_TRUE(InputEnded());
}

struct BiosKeyCase {
  const char* name;
  std::string bytes;
  // Same meaning as in DosKeyCase, but filled in by ReadBiosKey.
  std::uint8_t ch, scan, isChar;
};

class BiosKey : public FakeConsole, public ::testing::WithParamInterface<BiosKeyCase> {};

TEST_P(BiosKey, LastKeyRecord) {
  const BiosKeyCase& c = GetParam();
  FakeType(c.bytes);
  ReadBiosKey();
  EXPECT_EQ(LastChar, c.ch);
  EXPECT_EQ(LastScan, c.scan);
  EXPECT_EQ(LastKeyIsChar, c.isChar);
}

// Ctrl+C is an ordinary key for this reader, character 0x03 with scan code 0x2E, whereas
// ReadDosKey turns it into a break. Cyrillic letters carry the scan code of the Latin key in the
// same place, so a test on LastScan works in either layout.
INSTANTIATE_TEST_SUITE_P(Keys, BiosKey,
                         ::testing::Values(BiosKeyCase{"LowerY", "y", 'y', 0x15, 1},
                                           BiosKeyCase{"UpperY", "Y", 'Y', 0x15, 1},
                                           BiosKeyCase{"RussianN", "\xd0\xbd", 0xAD, 0x15, 1},
                                           BiosKeyCase{"RussianShch", "\xd1\x89", 0xE9, 0x18, 1},
                                           BiosKeyCase{"RussianTe", "\xd1\x82", 0xE2, 0x31, 1},
                                           BiosKeyCase{"CtrlCIsACharacter", "\x03", 0x03, 0x2E, 1},
                                           BiosKeyCase{"F1", "\x1bOP", 0x3B, 0x3B, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FakeConsole, ReadBiosKeyDropsCtrlBreakWhileCheckingIsOff) {
  breaks = 0;
  SetVector(0x23, &CountBreak);
  // TearDown switches the checking back on for the tests that follow.
  platform::SetBreakChecking(false);
  platform::NoteBreak();  // SIGINT while waiting
  FakeType("o");
  // The pending break is thrown away without calling the handler, and the read goes on to the o.
  ReadBiosKey();
  EXPECT_EQ(breaks, 0);
  EXPECT_EQ(LastScan, 0x18);
}

TEST_F(FakeConsole, ReadBiosKeyRaisesBreakWhileCheckingIsOn) {
  breaks = 0;
  SetVector(0x23, &CountBreak);
  platform::NoteBreak();
  // No key has been typed, so the break alone must end the read. It leaves a record with scan code
  // 0x46 and no character, and the break is no longer pending.
  ReadBiosKey();  // the handler returns: so does the read
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(LastScan, 0x46);
  EXPECT_EQ(LastKeyIsChar, 0);
  EXPECT_FALSE(platform::BreakPending());
}

TEST_F(FakeConsole, ReadDosKeyRaisesBreakOnCtrlC) {
  breaks = 0;
  SetVector(0x23, &CountBreak);
  FakeType("\x03");
  FakeType("z");
  // Unlike ReadBiosKey, this reader does not return after the handler: it drops the Ctrl+C and
  // delivers the z.
  ReadDosKey();  // the handler returns: DOS reads on
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(LastChar, 'z');
}

TEST_F(FakeConsole, PendingBreakIsRaisedByKeyWaitingAndReadDosKey) {
  breaks = 0;
  SetVector(0x23, &CountBreak);
  platform::NoteBreak();
  // The handler runs inside the poll, and the break itself does not count as a waiting key.
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(breaks, 1);
  platform::NoteBreak();
  FakeType("a");
  ReadDosKey();
  EXPECT_EQ(breaks, 2);
  EXPECT_EQ(LastChar, 'a');
}

TEST_F(FakeConsole, ShiftStateFollowsTheKeyRead) {
  FakeType(keys::kShiftEnter);
  ReadDosKey();
  // ReadShiftState has to follow the read, because the modifiers come from the key last read and
  // not from the keyboard's present state.
  ReadShiftState();
  EXPECT_EQ(LastScan, 0x1C);
  EXPECT_EQ(LastChar, 0x0D);
  EXPECT_EQ(ShiftState.LeftShift, 1);
  // The sequence says that Shift was held but not which one; it is reported as the left key.
  EXPECT_EQ(ShiftState.LeftCtrl + ShiftState.RightCtrl + ShiftState.RightShift, 0);

  FakeType("\x1b[1;5D");  // Ctrl+Left
  ReadDosKey();
  ReadShiftState();
  EXPECT_EQ(LastChar, 0x4B);
  EXPECT_EQ(ShiftState.LeftCtrl, 1);
  EXPECT_EQ(ShiftState.LeftShift, 0);

  // A control byte carries no modifier field, so Ctrl is inferred from the byte itself.
  FakeType("\x0e");  // Ctrl+N
  ReadDosKey();
  ReadShiftState();
  EXPECT_EQ(LastScan, 0x31);
  EXPECT_EQ(ShiftState.LeftCtrl, 1);

  FakeType("x");
  ReadDosKey();
  ReadShiftState();
  // A plain key must clear what the keys before it had set.
  EXPECT_EQ(ShiftState.LeftCtrl + ShiftState.LeftShift + ShiftState.LeftAlt, 0);
}

TEST(KeyMatchesTable, PairsOfModifierBits) {
  struct Row {
    std::uint8_t mask, scan;
    ShiftStateRecord state;
    bool match;
  };
  ShiftStateRecord none{}, lshift{}, rshift{}, both{}, ctrlShift{}, rctrl{};
  lshift.LeftShift = 1;
  rshift.RightShift = 1;
  both.LeftShift = both.RightShift = 1;
  ctrlShift.LeftShift = ctrlShift.LeftCtrl = 1;
  rctrl.RightCtrl = 1;
  // A mask bit pair is met by either or both of its keys, and a held modifier outside the mask
  // spoils the match: 0x03 accepts left, right or both Shifts but refuses Ctrl+Shift. With 0x0F
  // one held modifier is enough, and with 0x00 none may be held. The last row fails on the scan
  // code alone.
  const Row rows[] = {
      {0x03, 0x1C, lshift, true},    {0x03, 0x1C, rshift, true},     {0x03, 0x1C, both, true},
      {0x03, 0x1C, none, false},     {0x03, 0x1C, ctrlShift, false}, {0x0F, 0x1C, lshift, true},
      {0x0F, 0x1C, ctrlShift, true}, {0x0F, 0x1C, none, false},      {0x00, 0x1C, none, true},
      {0x00, 0x1C, lshift, false},   {0x01, 0x1C, lshift, true},     {0x01, 0x1C, rshift, false},
      {0x08, 0x1C, rctrl, true},     {0x03, 0x01, lshift, false},
  };
  for (const Row& r : rows) {
    // The globals are set directly because KeyMatches needs no terminal; that is why this is a
    // plain TEST.
    LastScan = 0x1C;
    ShiftState = r.state;
    EXPECT_EQ(KeyMatches(KeySpec{r.mask, r.scan}), r.match)
        << "mask " << int(r.mask) << " scan " << int(r.scan);
  }
}

TEST(KeyInListTable, EntriesInOrderAndOddLength) {
  // Other tests may leave modifiers set, and the entries used here have mask 0, which a held key
  // would defeat.
  ShiftState = ShiftStateRecord{};
  LastScan = 0x1C;
  EXPECT_EQ(KeyInList(kEscEnter), 1);
  LastScan = 0x01;
  EXPECT_EQ(KeyInList(kEscEnter), 1);
  LastScan = 0x39;
  EXPECT_EQ(KeyInList(kEscEnter), 0);
  LastScan = 0x1C;
  EXPECT_EQ(KeyInList(std::string("\x00", 1)), 0);          // shorter than a pair
  // The explicit lengths are needed because the lists contain zero bytes, at which a plain literal
  // would end. Here the pair for Esc does not match Enter, and the third byte has no partner.
  EXPECT_EQ(KeyInList(std::string("\x00\x01\x00", 3)), 0);  // odd last byte ignored
  EXPECT_EQ(KeyInList(std::string("\x00\x01\x00\x1c\x00", 5)), 1);
  EXPECT_EQ(KeyInList(""), 0);
}

}  // namespace
