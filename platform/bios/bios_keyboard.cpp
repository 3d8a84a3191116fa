// BIOS keyboard services (interrupt 16h) and DOS character input (21h/08h)
// on the queue of decoded keys.
#include "bios.h"
#include "console.h"
#include "keydecode.h"
#include "platform/runtime/interrupts.h"
#include "platform/runtime/scan_codes.h"

namespace platform {

using console::C;
using console::EnsureReady;

namespace {

constexpr BiosKey kEscKey{0x1B, scan::kEsc};
constexpr std::uint8_t kBreakRawCode = scan::kScrollLock;

// The end of the stream alone is not enough: keys already queued and bytes not yet decoded are
// handed out before callers see Esc.
bool Ended() {
  const console::Console& c = C();
  return c.inputEnded && c.keys.empty() && c.inBytes.empty();
}

// Leaves the modifiers and port 60h as TakeFront would for a real Esc; KbdWaitKey skips this
// because it takes nothing.
void NoteEscTaken() {
  C().mods = 0;
  C().port60 = kEscKey.scan;
}

}  // namespace

BiosKey KbdRead() {
  EnsureReady();
  // For keys only, raw input lasts as long as this object, so every return below puts the modes
  // back.
  const console::KeyWait wait;
  for (;;) {
    console::ServiceFlags();
    // Tested before the queue, so a break overtakes keys typed earlier, which stay queued.
    if (BreakPending()) {
      // Ctrl-Break: the BIOS buffer holds the empty key, port 60h the Break code.
      ClearBreak();
      C().mods = kModLeftCtrl;
      C().port60 = kBreakRawCode;
      return BiosKey{0, 0};
    }
    console::QueuedKey k;
    if (console::PeekKey(k, false)) {
      console::TakeFront();
      return BiosKey{k.ch, k.scan};
    }
    if (Ended()) {
      NoteEscTaken();
      return kEscKey;
    }
    console::WaitForInput();
  }
}

bool KbdPeek(BiosKey& key) {
  EnsureReady();
  console::ServiceFlags();
  console::Frame(false);
  console::QueuedKey k;
  // Throttled, so false can also mean that the terminal was not asked this time.
  if (!console::PeekKey(k, true)) return false;
  key = BiosKey{k.ch, k.scan};
  return true;
}

BiosKey KbdWaitKey() {
  EnsureReady();
  for (;;) {
    console::ServiceFlags();
    CheckBreak();
    console::QueuedKey k;
    if (console::PeekKey(k, false)) return BiosKey{k.ch, k.scan};
    if (Ended()) return kEscKey;
    console::WaitForInput();
  }
}

std::uint8_t KbdShiftFlags() {
  EnsureReady();
  const std::uint8_t m = C().mods;
  std::uint8_t f = 0;
  if (m & kModRightShift) f |= 0x01;
  if (m & kModLeftShift) f |= 0x02;
  // Either Ctrl key sets the one bit: right Shift with left Ctrl gives 05h.
  if (m & (kModLeftCtrl | kModRightCtrl)) f |= 0x04;
  if (m & (kModLeftAlt | kModRightAlt)) f |= 0x08;
  return f;
}

std::uint8_t KbdExtendedFlags() {
  EnsureReady();
  const std::uint8_t m = C().mods;
  std::uint8_t f = 0;
  if (m & kModLeftCtrl) f |= 0x01;
  if (m & kModLeftAlt) f |= 0x02;
  return f;
}

std::uint8_t KbdPort60() {
  EnsureReady();
  return C().port60;
}

std::uint8_t DosCharInput() {
  EnsureReady();
  console::Console& c = C();
  // Second half of an extended key, due before any break check: a queued (0, 3Bh) returns 0, then
  // 3Bh on the next call.
  if (c.pendingExtended >= 0) {
    const auto code = static_cast<std::uint8_t>(c.pendingExtended);
    c.pendingExtended = -1;
    return code;
  }
  for (;;) {
    console::ServiceFlags();
    CheckBreak();
    console::QueuedKey k;
    if (console::PeekKey(k, false)) {
      console::TakeFront();
      // Already removed from the queue, so a handler that returns does not meet it again.
      if (k.ch == 0x03) {  // Ctrl-C: DOS raises the break interrupt, then reads on
        RaiseInterrupt(0x23);
        continue;
      }
      if (k.ch == 0) {
        c.pendingExtended = k.scan;
        return 0;
      }
      return k.ch;
    }
    if (Ended()) {
      NoteEscTaken();
      return kEscKey.ch;
    }
    console::WaitForInput();
  }
}

bool InputEnded() {
  EnsureReady();
  console::QueuedKey k;
  // The end shows only when a read fails, so this polls once without waiting; a key that arrives
  // stays queued.
  if (!Ended()) console::PeekKey(k, false);
  return Ended();
}

}  // namespace platform
