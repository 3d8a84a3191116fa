// Keyboard of the console library: the last-key record, the modifier-key
// snapshot, key descriptions (modifier mask + scan code) and the two key
// readers, over the BIOS/DOS stand-in in platform/bios.h.
#pragma once

#include <cstdint>
#include <string_view>

// The last key read: its character (for an extended key its extended code),
// its scan code, and 1 when it produced a character, 0 for an extended key.
extern std::uint8_t LastChar;       // initially 20h
extern std::uint8_t LastScan;       // initially 0
extern std::uint8_t LastKeyIsChar;  // initially 1

// Ten bytes, each 0 or 1; written only by ReadShiftState.
struct ShiftStateRecord {
  std::uint8_t LeftShift = 0;
  std::uint8_t RightShift = 0;
  std::uint8_t LeftCtrl = 0;
  std::uint8_t RightCtrl = 0;
  std::uint8_t LeftAlt = 0;
  std::uint8_t RightAlt = 0;
  std::uint8_t ScrollLockDown = 0;
  std::uint8_t NumLockDown = 0;
  std::uint8_t InsertDown = 0;
  std::uint8_t CapsLockDown = 0;
};
extern ShiftStateRecord ShiftState;

// Mask bits: 0 left Shift, 1 right Shift, 2 left Ctrl, 3 right Ctrl,
// 4 left Alt, 5 right Alt. A list of KeySpecs is a string of byte pairs
// (mask, scan); an odd last byte is ignored.
struct KeySpec {
  std::uint8_t Mask = 0;
  std::uint8_t Scan = 0;
};

// 1 when a key waits (it stays waiting), else 0. Cheap enough for hot loops.
// A pending Ctrl-Break raises interrupt 23h here.
std::uint8_t KeyWaiting();
// Waits for a key and reads it through DOS: Ctrl-C and Ctrl-Break raise interrupt 23h.
void ReadDosKey();
// Waits for a key and reads it through the BIOS: Ctrl-C is the character 03h;
// Ctrl-Break raises interrupt 23h while break checking is on and is dropped while off.
void ReadBiosKey();
void ReadShiftState();
bool KeyMatches(KeySpec key);
// 1 when KeyMatches holds for any entry of the list, else 0.
std::uint8_t KeyInList(std::string_view list);
// True once standard input has ended and every key it held was read; key
// reads then report Esc and KeyWaiting answers 0.
bool InputEnded();

// Where a question that waits for one key is asked, for a program that uses
// the terminal for keys only: on standard output while it is a terminal or
// while answers are piped in; else on the controlling terminal, whose keys
// then answer; else nowhere (no terminal and no input).
enum QuestionPlace : std::uint8_t { qpOutput = 0, qpTerminal = 1, qpNowhere = 2 };
// Chooses the place, right before the question is written.
QuestionPlace PrepareQuestion();
// Writes text (code page 866) on the controlling terminal (for qpTerminal),
// in the locale's set as every message is.
// The question (code page 866) whose key is awaited, shown again on its
// terminal after a stop (Ctrl-Z, then fg); "" once it is answered.
void AskAgainAfterStop(std::string_view question);
void WriteOnQuestionTerminal(std::string_view text);
