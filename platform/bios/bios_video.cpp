// BIOS video services (interrupt 10h) on the screen model.
#include <string>

#include "bios.h"
#include "console.h"
#include "platform/runtime/charset.h"

namespace platform {

using console::C;
using console::EnsureReady;

namespace {

constexpr unsigned kResizeWaitMs = 300;
constexpr int kResizePollMs = 20;

// Output that is no terminal: messages as the screen shows them, in the
// host's character set (in the C locale the DOS bytes), a file's bytes as
// they are.
void AppendStream(std::string_view text, bool fileBytes) {
  std::string& s = C().stream;
  if (fileBytes) {
    s += text;
    return;
  }
  if (C().plainLines) {
    C().lines.Put(text, s);
    return;
  }
  if (!charset::Converting()) {
    s += text;
    return;
  }
  std::string glyphs;
  for (char ch : text) {
    auto b = static_cast<std::uint8_t>(ch);
    if (b == 0x0D || b == 0x0A || b == 0x08 || b == 0x07)
      glyphs += ch;
    else
      glyphs += GlyphUtf8(b);
  }
  s += charset::GlyphsForHost(glyphs);
}

// A file's bytes as the screen shows them, as cat would: the host's text in
// code page 866 ('?' for a character it lacks), and LF a new line. The start
// of a character that the next write ends waits in pending.
std::string FileTextForScreen(std::string_view bytes, std::string& pending) {
  std::string text = pending + std::string(bytes);
  pending.clear();
  std::string dos;
  if (charset::Converting()) {
    using charset::Outcome;
    std::size_t keep = 0;
    // A character cut off at the end of this write: up to three bytes wait.
    while (keep <= 3 && keep < text.size() &&
           charset::HostToDos(std::string_view(text).substr(0, text.size() - keep), dos, '?') ==
               Outcome::Invalid)
      ++keep;
    if (keep > 3 || keep == text.size()) {
      dos = text;  // no text of the host's set: its bytes, as DOS has them
    } else {
      pending = text.substr(text.size() - keep);
    }
  } else {
    dos = text;
  }
  std::string shown;
  shown.reserve(dos.size());
  for (char ch : dos) {
    if (ch == '\n') shown.push_back('\r');
    shown.push_back(ch);
  }
  return shown;
}

void Teletype(std::string_view text, bool fileBytes) {
  EnsureReady();
  if (text.empty()) return;
  if (!C().outTty) {
    AppendStream(text, fileBytes);
    C().model.TeletypeText(text);
  } else if (fileBytes) {
    C().model.TeletypeText(FileTextForScreen(text, C().filePending));
  } else {
    C().model.TeletypeText(text);
  }
  console::Frame(false);
}

// Asks a narrower terminal to become 80 columns wide and waits a little for it.
void AskForEightyColumns() {
  console::Console& c = C();
  std::string req = "\x1b[8;" + std::to_string(c.termRows) + ";80t";
  c.backend->Write(req);
  const std::uint64_t start = c.backend->NowMs();
  // Bounded by polls as well as by time: a clock that stands still (input
  // already ended, a fake) must not keep us here.
  for (unsigned polls = 0; polls <= kResizeWaitMs / kResizePollMs; ++polls) {
    int cols = 0, rows = 0;
    if (c.backend->Size(cols, rows) && cols >= kScreenCols && rows > 0) {
      c.termCols = cols;
      c.termRows = rows < 255 ? rows : 255;
      c.model.Resize(c.termRows);
      c.renderer.SetTerminalColumns(cols);
      return;
    }
    if (c.backend->NowMs() - start >= kResizeWaitMs) return;
    console::Pump(kResizePollMs);
  }
}

}  // namespace

void VideoSetMode(std::uint8_t mode) {
  EnsureReady();
  console::ServiceFlags();
  console::Console& c = C();
  if (mode != kTextMode80 || !c.outTty) return;
  if (c.termCols < kScreenCols) AskForEightyColumns();
  if (c.termCols < kScreenCols) return;
  c.model.Clear();
}

void VideoSetCursorType(std::uint8_t first, std::uint8_t last) {
  EnsureReady();
  C().model.SetShape(static_cast<std::uint16_t>(first << 8 | last));
}

void VideoSetCursorPos(std::uint8_t page, std::uint8_t row, std::uint8_t col) {
  EnsureReady();
  if (page != 0) return;
  C().model.SetCursor(row, col);
}

CursorInfo VideoGetCursor(std::uint8_t page) {
  EnsureReady();
  (void)page;  // one page: every page reads the same cursor
  const ScreenModel& m = C().model;
  CursorInfo info;
  info.row = static_cast<std::uint8_t>(m.CursorRow());
  info.col = static_cast<std::uint8_t>(m.CursorCol());
  info.first = static_cast<std::uint8_t>(m.Shape() >> 8);
  info.last = static_cast<std::uint8_t>(m.Shape() & 0xFF);
  return info;
}

void VideoTeletypeText(std::string_view text) {
  Teletype(text, false);
}

void VideoTeletypeFileBytes(std::string_view bytes) {
  Teletype(bytes, true);
}

void VideoTeletypeHostName(std::string_view host, std::string_view dos) {
  EnsureReady();
  console::Console& c = C();
  if (!c.outTty) {
    if (c.plainLines)
      c.lines.PutHost(host, dos.size(), c.stream);
    else
      c.stream += host;
  }
  if (!dos.empty()) c.model.TeletypeText(dos);
  console::Frame(false);
}

VideoState VideoGetState() {
  EnsureReady();
  console::ServiceFlags();
  const console::Console& c = C();
  VideoState st;
  const bool eighty = c.outTty && c.termCols >= kScreenCols;
  st.mode = eighty ? kTextMode80 : kNoTextMode80;
  st.columns = eighty ? 80 : 40;
  st.page = 0;
  return st;
}

int VideoRows() {
  EnsureReady();
  return C().model.Rows();
}

}  // namespace platform
