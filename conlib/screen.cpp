// Screen, cursor and teletype output over the BIOS video services.
#include "screen.h"

#include <cstring>

#include "platform/bios/bios.h"

// Screen calls are translated into platform video calls: 1-based coordinates become 0-based, and
// cursor shapes are packed into one word. The cursor position and shape queries use the shared
// ActivePage, so ConsoleInit has to run before them when the current page is not 0. Text goes out
// through the teletype calls.
std::uint8_t ActivePage = 0;
std::uint8_t ModeSetFailed = 0;

void UseTerminalForKeysOnly() {
  platform::UseTerminalForKeysOnly();
}

void UseTerminalForReport() {
  platform::UseTerminalForReport();
}

void TakeTerminationAsBreak(bool on) {
  platform::TakeTerminationAsBreak(on);
}

int TerminalColumns() {
  return platform::TerminalColumns();
}

bool OutputIsTerminal() {
  return platform::OutputIsTerminal();
}

void ConsoleInit() {
  ActivePage = GetActivePage();
}

std::uint8_t GetVideoMode() {
  return platform::VideoGetState().mode;
}

// Only a force of exactly 1 sets a mode that is already current. Success is judged by reading the
// mode back.
void SetVideoMode(std::uint8_t mode, std::uint8_t force) {
  if (force != 1 && GetVideoMode() == mode) {
    ModeSetFailed = 0;
    return;
  }
  platform::VideoSetMode(mode);
  ModeSetFailed = GetVideoMode() != mode ? 1 : 0;
}

std::uint8_t GetActivePage() {
  return platform::VideoGetState().page;
}

void SetCursorPos(std::uint8_t col, std::uint8_t row) {
  // The platform takes row before column. Both arguments must be at least 1, since 0 would wrap to
  // 255.
  platform::VideoSetCursorPos(ActivePage, static_cast<std::uint8_t>(row - 1),
                              static_cast<std::uint8_t>(col - 1));
}

std::uint8_t CursorColumn() {
  return static_cast<std::uint8_t>(platform::VideoGetCursor(ActivePage).col + 1);
}

std::uint8_t CursorRow() {
  return static_cast<std::uint8_t>(platform::VideoGetCursor(ActivePage).row + 1);
}

std::uint16_t GetCursorShape() {
  const platform::CursorInfo info = platform::VideoGetCursor(ActivePage);
  return static_cast<std::uint16_t>(info.first << 8 | info.last);
}

void SetCursorShape(std::uint16_t shape) {
  platform::VideoSetCursorType(static_cast<std::uint8_t>(shape >> 8),
                               static_cast<std::uint8_t>(shape & 0xFF));
}

void SetCursorSize(std::uint8_t lines) {
  if (lines == 0)
    platform::VideoSetCursorType(0x20, 7);
  else
    platform::VideoSetCursorType(static_cast<std::uint8_t>(8 - (lines > 8 ? 8 : lines)), 7);
}

void WriteStr(std::string_view s) {
  platform::VideoTeletypeText(s.substr(0, 255));
}

void WriteStrLn(std::string_view s) {
  // The line end is sent separately, so a text cut at 255 characters still gets it.
  WriteStr(s);
  platform::VideoTeletypeText("\r\n");
}

void WriteHostName(std::string_view host, std::string_view dos) {
  platform::VideoTeletypeHostName(host, dos.substr(0, 255));
}

void WriteZ(const char* p) {
  // A null pointer writes nothing, and the length is not cut to 255 here.
  if (p) platform::VideoTeletypeText(std::string_view(p, std::strlen(p)));
}
