// Guards for the libraries' globals (the result code, the line end, the number
// format, the last key, the screen flags, the word delimiters): made, a guard
// saves them; Reset gives them the values a program starts with; gone, it
// puts the saved ones back, so that no test leaves them changed for the next.
// ConsoleGlobals covers conlib; LibraryGlobals adds filelib's IoError and
// LineEndCode.
#pragma once

#include <cstdint>

#include "conlib/format.h"
#include "conlib/keyboard.h"
#include "conlib/screen.h"
#include "conlib/strings.h"
#include "filelib/ioerror.h"
#include "filelib/lines.h"

namespace support {

class ConsoleGlobals {
 public:
  ConsoleGlobals()
      : numWidth_(NumWidth),
        numDecimals_(NumDecimals),
        numStyle_(NumStyle),
        lastChar_(LastChar),
        lastScan_(LastScan),
        lastKeyIsChar_(LastKeyIsChar),
        shiftState_(ShiftState),
        activePage_(ActivePage),
        modeSetFailed_(ModeSetFailed),
        codePageMode_(CodePageMode),
        wordDelimiters_(WordDelimiters) {}
  ~ConsoleGlobals() {
    NumWidth = numWidth_;
    NumDecimals = numDecimals_;
    NumStyle = numStyle_;
    LastChar = lastChar_;
    LastScan = lastScan_;
    LastKeyIsChar = lastKeyIsChar_;
    ShiftState = shiftState_;
    ActivePage = activePage_;
    ModeSetFailed = modeSetFailed_;
    CodePageMode = codePageMode_;
    WordDelimiters = wordDelimiters_;
  }
  ConsoleGlobals(const ConsoleGlobals&) = delete;
  ConsoleGlobals& operator=(const ConsoleGlobals&) = delete;

  // The number format as a program starts with it.
  static void ResetFormat() {
    NumWidth = 0;
    NumDecimals = 0xFF;
    NumStyle = '0';
  }
  // The last key and the screen flags as a program starts with them.
  static void ResetConsole() {
    LastChar = 0x20;
    LastScan = 0;
    LastKeyIsChar = 1;
    ShiftState = ShiftStateRecord{};
    ModeSetFailed = 0;
  }

 private:
  std::uint8_t numWidth_, numDecimals_;
  char numStyle_;
  std::uint8_t lastChar_, lastScan_, lastKeyIsChar_;
  ShiftStateRecord shiftState_;
  std::uint8_t activePage_, modeSetFailed_, codePageMode_;
  const PString* wordDelimiters_;
};

class LibraryGlobals : public ConsoleGlobals {
 public:
  LibraryGlobals() : ioError_(IoError), lineEndCode_(LineEndCode) {}
  ~LibraryGlobals() {
    IoError = ioError_;
    LineEndCode = lineEndCode_;
  }

  // No error pending, as at a program's start.
  static void ResetResult() { IoError = 0; }

 private:
  std::uint8_t ioError_, lineEndCode_;
};

}  // namespace support
