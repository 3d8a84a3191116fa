// The key decoder: terminal input bytes -> PC keys (character, scan code,
// modifier keys). A pure function of the bytes and of the time since the
// last byte arrived, so its table is tested without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// Modifier bits, as in the KeySpec mask: which Shift, Ctrl, Alt keys were held.
enum KeyMods : std::uint8_t {
  kModLeftShift = 0x01,
  kModRightShift = 0x02,
  kModLeftCtrl = 0x04,
  kModRightCtrl = 0x08,
  kModLeftAlt = 0x10,
  kModRightAlt = 0x20,
};

struct KeyEvent {
  std::uint8_t ch = 0;    // the character (code page 866); 0 for an extended key
  std::uint8_t scan = 0;  // PC scan code; for an extended key also its extended code
  std::uint8_t mods = 0;  // KeyMods
};

enum class DecodeStatus : std::uint8_t {
  Key,           // `key` holds a key; `used` bytes were consumed
  NeedMore,      // the bytes may be the start of a longer sequence: wait for more
                 // (once the Esc timeout has passed, they count as they are)
  NeedRest,      // the start of a UTF-8 character: wait for its other bytes,
                 // however long they take (a lead byte means nothing alone)
  Skip,          // `used` bytes consumed, no key (unknown sequence, no text)
  Missing,       // `used` bytes consumed: a character code page 866 lacks (the
                 // console rings the bell for it)
  CursorReport,  // CSI row ; col R while a position report was asked for
  DeviceAttrs,   // the answer to a device-attributes request (CSI ? ... c)
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::NeedMore;
  std::size_t used = 0;
  KeyEvent key{};
  int row = 0, col = 0;  // CursorReport, 1-based
};

// A lone Esc (or an unfinished sequence) counts as typed once this many
// milliseconds passed without a further byte.
constexpr unsigned kEscTimeoutMs = 50;

// Decodes the first key of `bytes` (not empty). `idleMs` is the time since the
// last of these bytes arrived; `cursorReportExpected` says whether a cursor
// position report is outstanding (CSI 1;2R is otherwise Shift+F3).
DecodeResult DecodeKey(std::span<const std::uint8_t> bytes, unsigned idleMs,
                       bool cursorReportExpected);

}  // namespace platform
