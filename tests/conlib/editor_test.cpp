// The line editor driven key by key on the fake terminal: the string it
// returns, what the field shows, the index (cursor) and the cursor shape.
#include "conlib/editor.h"

#include <algorithm>
#include <vector>

#include "tests/conlib/fake_console.h"

using platform::FakeScreenRow;

namespace {

// Feeds one key each time the editor waits, noting the state it waits in.
struct Snapshot {
  // Columns are 1-based, so with the two-character prompt the field's first cell is column 3.
  int col;
  std::uint16_t shape;
  std::string row;
};
// FeedNextKey takes no arguments, so the tests hand it their keys, and get its notes back, through
// these two globals. A test that looks at snaps must clear it first, since it outlives the test.
std::vector<std::string> pendingKeys;
std::vector<Snapshot> snaps;

void FeedNextKey() {
  // The state is noted before the key is fed, so snaps[n] shows the effect of the first n keys.
  // The last snapshot is therefore the field just before the terminator is read.
  snaps.push_back({CursorColumn(), GetCursorShape(), FakeScreenRow(CursorRow())});
  // Ending the input when the list runs dry lets an edit finish even if its keys hold no
  // terminator; EndOfInputEndsTheEditLikeEsc depends on this.
  if (pendingKeys.empty()) {
    platform::FakeEndInput();
    return;
  }
  // One list element is typed whole, so an escape sequence arrives as one key. The element is
  // erased after the call because front() refers into the vector.
  platform::FakeType(pendingKeys.front());
  pendingKeys.erase(pendingKeys.begin());
}

struct EditCase {
  const char* name;
  std::string initial;
  // This also limits the cursor: "abc" with a limit of 3 has its End position at 3, while with 79
  // it is 4, one past the text.
  std::uint8_t maxLen;
  std::vector<std::string> keys;
  std::string result;
  std::string row;  // the field's row when the last key is read ("> " is the prompt)
  // Counted from 1. In overwrite mode Del can carry it past the end: End on "abc" gives 4, and Del
  // then gives 5 with the string unchanged.
  int index;        // the index when the last key is read
  // LastScan after the edit tells which key ended it: 0x1C for Enter, 0x01 for Esc.
  std::uint8_t endScan;
};

class Edit : public FakeConsole, public ::testing::WithParamInterface<EditCase> {
 protected:
  // Edits a local copy in place and returns it; the snapshots stay in snaps for the caller to
  // check.
  PString Run(const EditCase& c) {
    pendingKeys = c.keys;
    snaps.clear();
    // The hook has to be in place before EditLine, which waits for its first key with nothing
    // typed yet.
    platform::FakeOnWait(&FeedNextKey);
    WriteStr("> ");
    PString s(c.initial);
    EditLine(s, c.maxLen, kEscEnter);
    return s;
  }
};

using namespace keys;

TEST_P(Edit, Keys) {
  const EditCase& c = GetParam();
  const PString s = Run(c);
  EXPECT_EQ(s.str(), c.result);
  ASSERT_FALSE(snaps.empty());
  EXPECT_EQ(snaps.back().row, c.row);
  // The prompt takes two columns, so index = column - 2. Typing x into "abc" leaves the cursor at
  // column 4, which is index 2.
  EXPECT_EQ(snaps.back().col - 2, c.index);
  EXPECT_EQ(LastScan, c.endScan);
  // The default shape must be back even in the cases that press Ins and end in overwrite mode.
  EXPECT_EQ(GetCursorShape(), 0x0607);
  // The field was drawn at once, with the cursor on its first character.
  EXPECT_EQ(snaps.front().col, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Edit,
    ::testing::Values(
        EditCase{"ShowsAndInserts", "abc", 79, {"x", kEnter}, "xabc", "> xabc", 2, 0x1C},
        EditCase{"OverwriteReplaces", "abc", 79, {kIns, "x", kEnter}, "xbc", "> xbc", 2, 0x1C},
        EditCase{
            "OverwriteDelBlanks", "abc", 79, {kIns, kRight, kDel, kEnter}, "a c", "> a c", 3, 0x1C},
        EditCase{"OverwriteDelBeyondEnd",
                 "abc",
                 79,
                 {kIns, kEnd, kDel, kEnter},
                 "abc",
                 "> abc",
                 5,
                 0x1C},
        EditCase{
            "OverwriteAppends", "abc", 79, {kIns, kEnd, "x", kEnter}, "abcx", "> abcx", 5, 0x1C},
        EditCase{"OverwriteBackspaceBlanks",
                 "abc",
                 79,
                 {kIns, kEnd, kLeft, kBackspace, kEnter},
                 "a c",
                 "> a c",
                 2,
                 0x1C},
        EditCase{
            "BackspaceAtOneDoesNothing", "abc", 79, {kBackspace, kEnter}, "abc", "> abc", 1, 0x1C},
        EditCase{"BackspaceDeletesBefore",
                 "abc",
                 79,
                 {kRight, kBackspace, kEnter},
                 "bc",
                 "> bc",
                 1,
                 0x1C},
        EditCase{"DelInInsertMode", "abc", 79, {kDel, kEnter}, "bc", "> bc", 1, 0x1C},
        EditCase{
            "DelBeyondEndDoesNothing", "abc", 79, {kEnd, kDel, kEnter}, "abc", "> abc", 4, 0x1C},
        EditCase{"EndAfterLastCharacter", "abc", 79, {kEnd, kEnter}, "abc", "> abc", 4, 0x1C},
        EditCase{"RightStopsAfterEnd", "abc", 79, {kEnd, kRight, kEnter}, "abc", "> abc", 4, 0x1C},
        EditCase{"EndStopsAtMaxLen", "abc", 3, {kEnd, kEnter}, "abc", "> abc", 3, 0x1C},
        EditCase{
            "HomeThenInsert", "abc", 79, {kEnd, kHome, "x", kEnter}, "xabc", "> xabc", 2, 0x1C},
        EditCase{
            "LeftThenInsert", "abc", 79, {kEnd, kLeft, "x", kEnter}, "abxc", "> abxc", 4, 0x1C},
        EditCase{"LeftStopsAtOne", "abc", 79, {kLeft, kEnter}, "abc", "> abc", 1, 0x1C},
        // Emptying the field clears every cell it showed: what the screen shows
        // is what the field holds.
        EditCase{"CtrlNEmptiesTheCells", "abc", 79, {kCtrlN, "y", kEnter}, "y", "> y", 2, 0x1C},
        EditCase{"CtrlDEmpties", "abc", 79, {kEnd, kCtrlD, kEnter}, "", ">", 1, 0x1C},
        EditCase{"CtrlSpaceEmpties", "abc", 79, {kCtrlSpace, kEnter}, "", ">", 1, 0x1C},
        EditCase{"EmptiedLongTextLeavesNoTail",
                 "hello world",
                 79,
                 {kHome, kCtrlD, "x", "y", kEnter},
                 "xy",
                 "> xy",
                 3,
                 0x1C},
        EditCase{"InsertPastMaxLenIsCut",
                 "",
                 3,
                 {"a", "b", "c", "d", "e", kEnter},
                 "abe",
                 "> abe",
                 3,
                 0x1C},
        EditCase{"EscEndsUnchanged", "abc", 79, {kEsc}, "abc", "> abc", 1, 0x01},
        // Inserted as a character; drawn through the teletype, its CR acts.
        EditCase{
            "ShiftEnterIsACharacter", "abc", 79, {kShiftEnter, kEnter}, "\rabc", "abc c", 2, 0x1C},
        EditCase{"CtrlEnterIsACharacter", "x", 79, {kCtrlEnter, kEnter}, "\rx", "x x", 2, 0x1C},
        EditCase{"OtherExtendedKeysIgnored",
                 "abc",
                 79,
                 {"\x1b[A", "\x1bOQ", kEnter},
                 "abc",
                 "> abc",
                 1,
                 0x1C},
        EditCase{
            "ControlCharactersAreInserted", "", 79, {"\x01", kEnter}, "\x01", "> \u263a", 2, 0x1C},
        // A letter whose bytes come in two reads, the second long after the
        // first (each key here is read 100 ms after the one before).
        EditCase{"LetterInTwoReads", "", 79, {"\xd0", "\xbd", kEnter}, "\xAD", "> н", 2, 0x1C},
        // Characters code page 866 lacks (€, і, an emoji) leave the field as it was.
        EditCase{"CharactersTheCodePageLacksAreNotTyped",
                 "",
                 79,
                 {"a", "€", "b", "і", "ї", "😀", "e", kEnter},
                 "ab\xF5"
                 "e",
                 "> abїe",
                 5,
                 0x1C}),
    [](const auto& info) { return info.param.name; });

// An odd number of Ins presses leaves overwrite mode on when Enter comes, so the last check covers
// leaving the editor with the block cursor showing.
TEST_F(FakeConsole, InsSwitchesTheCursorShape) {
  pendingKeys = {keys::kIns, keys::kIns, keys::kIns, keys::kEnter};
  snaps.clear();
  platform::FakeOnWait(&FeedNextKey);
  SetCursorSize(3);  // some entry shape other than the default
  const std::uint16_t entry = GetCursorShape();
  PString s("abc");
  EditLine(s, 79, kEscEnter);
  // One wait for each of the three Ins keys and one for Enter; snaps[0] is the shape before any
  // key.
  ASSERT_EQ(snaps.size(), 4u);
  EXPECT_EQ(snaps[0].shape, entry);
  EXPECT_EQ(snaps[1].shape, 0x0007);  // overwrite: the full block
  EXPECT_EQ(snaps[2].shape, entry);
  EXPECT_EQ(snaps[3].shape, 0x0007);
  EXPECT_EQ(GetCursorShape(), entry);  // back after the edit, in overwrite mode too
}

TEST_F(FakeConsole, LongStringShowsAtMost79Characters) {
  pendingKeys = {keys::kEnter};
  platform::FakeOnWait(&FeedNextKey);
  PString s(std::string(100, 'q'));
  // The limit of 200 is above the string's 100 characters, so the cut on screen comes from the
  // display limit and not from maxLen.
  EditLine(s, 200, kEscEnter);
  EXPECT_EQ(FakeScreenRow(1), std::string(79, 'q'));
  // An 80th character would move the cursor to row 2, as the teletype wraps as soon as a row is
  // full.
  EXPECT_EQ(FakeScreenRow(2), "");
  EXPECT_EQ(s.size(), 100u);
}

TEST_F(FakeConsole, TerminatorWithModifierMask) {
  // Shift+Enter (either Shift) ends this edit; a plain Enter is inserted.
  pendingKeys = {keys::kEnter, keys::kShiftEnter};
  platform::FakeOnWait(&FeedNextKey);
  PString s("ab");
  // One pair, mask 0x03 and scan 0x1C. Plain Enter has the same scan code but no Shift, so it does
  // not match and goes into the string as CR.
  EditLine(s, 79, std::string("\x03\x1c", 2));
  EXPECT_EQ(s.str(), "\rab");
  EXPECT_EQ(ShiftState.LeftShift, 1);
  EXPECT_EQ(LastScan, 0x1C);
}

int editBreaks = 0;
void CountEditBreak() {
  ++editBreaks;
}

TEST_F(FakeConsole, CtrlCInTheEditorReachesTheBreakHandler) {
  editBreaks = 0;
  // FakeConsole::TearDown puts the earlier handler back, so the test need not.
  SetVector(0x23, &CountEditBreak);
  pendingKeys = {"\x03", "x", keys::kEnter};
  platform::FakeOnWait(&FeedNextKey);
  PString s("abc");
  // When the handler returns, the edit carries on: the Ctrl+C is not inserted, and the x after it
  // still lands at index 1.
  EditLine(s, 79, kEscEnter);
  EXPECT_EQ(editBreaks, 1);
  EXPECT_EQ(s.str(), "xabc");
}

TEST_F(FakeConsole, CharacterTheCodePageLacksRingsTheBell) {
  pendingKeys = {"a", "€", "b", "😀", keys::kEnter};
  platform::FakeOnWait(&FeedNextKey);
  PString s;
  EditLine(s, 79, kEscEnter);
  EXPECT_EQ(s.str(), "ab");
  const std::string out = platform::FakeOutputBytes();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 2) << out;
}

TEST_F(FakeConsole, EndOfInputEndsTheEditLikeEsc) {
  pendingKeys = {"a"};
  platform::FakeOnWait(&FeedNextKey);
  PString s("bc");
  // The list must contain Esc here, because the end of input is seen as an Esc key. The a typed
  // before it stays in the string.
  EditLine(s, 79, kEscEnter);
  EXPECT_EQ(s.str(), "abc");
  EXPECT_EQ(LastScan, 0x01);
  EXPECT_TRUE(InputEnded());
}

}  // namespace
