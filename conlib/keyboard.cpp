// The key readers, the modifier snapshot and key descriptions, over the
// BIOS keyboard and DOS character input.
#include "keyboard.h"

#include "keys.h"
#include "platform/bios/bios.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/interrupts.h"

// Keys are read through DOS or the BIOS into one shared record (LastChar, LastScan,
// LastKeyIsChar), while ReadShiftState separately takes a snapshot of the modifier keys.
// KeyMatches and KeyInList compare key descriptions with that record and snapshot and read no
// keyboard themselves. Neither key reader refreshes the snapshot, so a caller runs ReadShiftState
// before matching. The question functions pass on to the platform layer, converting text to the
// host's character set where it differs.
std::uint8_t LastChar = 0x20;
std::uint8_t LastScan = 0;
std::uint8_t LastKeyIsChar = 1;
ShiftStateRecord ShiftState;

namespace {
// Ctrl-Break leaves the code of Scroll Lock, the key it shares.
constexpr std::uint8_t kBreakCode = platform::scan::kScrollLock;
}  // namespace

// The break check comes before the peek, so a pending Ctrl-Break is noticed even when no key
// waits.
std::uint8_t KeyWaiting() {
  platform::CheckBreak();
  platform::BiosKey key;
  return platform::KbdPeek(key) ? 1 : 0;
}

void ReadDosKey() {
  // The scan code is fetched first, because DosCharInput delivers only character bytes.
  LastScan = platform::KbdWaitKey().scan;
  const std::uint8_t c = platform::DosCharInput();
  if (c != 0) {
    LastChar = c;
    LastKeyIsChar = 1;
  } else {
    // A first byte of 0 marks an extended key; the second call fetches its code.
    LastChar = platform::DosCharInput();
    LastKeyIsChar = 0;
  }
}

void ReadBiosKey() {
  for (;;) {
    const platform::BiosKey key = platform::KbdRead();
    if (key.ch != 0) {
      LastChar = key.ch;
      LastScan = key.scan;
      LastKeyIsChar = 1;
      return;
    }
    LastKeyIsChar = 0;
    const std::uint8_t raw = platform::KbdPort60();
    // The port's code is preferred; when it reads 0, the scan code from the BIOS stands in.
    const std::uint8_t code = raw != 0 ? raw : key.scan;
    if (code == kBreakCode) {
      if (!platform::BreakChecking()) continue;  // dropped: wait for the next key
      LastChar = key.scan;
      // The record is complete before the interrupt is raised, so a handler finds this key in it.
      LastScan = kBreakCode;
      platform::RaiseInterrupt(kBreakInterrupt);
      return;
    }
    LastChar = key.scan;
    LastScan = code;
    return;
  }
}

void ReadShiftState() {
  ShiftState = ShiftStateRecord{};
  const std::uint8_t flags = platform::KbdShiftFlags();
  if (flags & 0x01) ShiftState.RightShift = 1;
  if (flags & 0x02) ShiftState.LeftShift = 1;
  const bool ctrl = (flags & 0x04) != 0;
  const bool alt = (flags & 0x08) != 0;
  const std::uint8_t ext = platform::KbdExtendedFlags();
  if (ext & 0x01) ShiftState.LeftCtrl = 1;
  if (ext & 0x02) ShiftState.LeftAlt = 1;
  if (ext & 0x10) ShiftState.ScrollLockDown = 1;
  if (ext & 0x20) ShiftState.NumLockDown = 1;
  if (ext & 0x40) ShiftState.CapsLockDown = 1;
  if (ext & 0x80) ShiftState.InsertDown = 1;
  // The general flags tell only that some Ctrl or Alt is down, so the right key is inferred when
  // the left one is not reported.
  if (ctrl && !ShiftState.LeftCtrl) ShiftState.RightCtrl = 1;
  if (alt && !ShiftState.LeftAlt) ShiftState.RightAlt = 1;
}

bool KeyMatches(KeySpec key) {
  if (key.Scan != LastScan) return false;
  std::uint8_t state = static_cast<std::uint8_t>(
      ShiftState.LeftShift | ShiftState.RightShift << 1 | ShiftState.LeftCtrl << 2 |
      ShiftState.RightCtrl << 3 | ShiftState.LeftAlt << 4 | ShiftState.RightAlt << 5);
  // With no modifier held only an empty mask matches; without this exit the widening below would
  // let mask 0Ch match a bare key.
  if (state == 0) return key.Mask == 0;
  // Both bits of a pair in the mask mean either side: left Ctrl alone gives 04h, widened to 0Ch
  // for mask 0Ch. A mask of 04h still refuses right Ctrl.
  for (std::uint8_t pair : {0x03, 0x0C, 0x30})
    if ((key.Mask & pair) == pair) state |= pair;
  return state == key.Mask;
}

std::uint8_t KeyInList(std::string_view list) {
  if (list.size() > 255) list = list.substr(0, 255);
  for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
    const KeySpec key{static_cast<std::uint8_t>(list[i]), static_cast<std::uint8_t>(list[i + 1])};
    if (KeyMatches(key)) return 1;
  }
  return 0;
}

bool InputEnded() {
  return platform::InputEnded();
}

QuestionPlace PrepareQuestion() {
  switch (platform::PrepareToAsk()) {
    case platform::AskPlace::kTerminal:
      return qpTerminal;
    case platform::AskPlace::kNowhere:
      return qpNowhere;
    default:
      return qpOutput;
  }
}

void AskAgainAfterStop(std::string_view question) {
  platform::ShowAgainAfterStop(platform::charset::SameInHostSet(question)
                                   ? std::string(question)
                                   : platform::charset::MessageForHost(question));
}

void WriteOnQuestionTerminal(std::string_view text) {
  platform::WriteOnAskTerminal(platform::charset::SameInHostSet(text)
                                   ? std::string(text)
                                   : platform::charset::MessageForHost(text));
}
