// The fake terminal: a backend whose input is a queue of byte chunks and
// whose output is kept, on a clock that only moves when told to.
#include "fake_terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/bios/bios.h"
#include "platform/bios/console.h"
#include "platform/bios/renderer.h"
#include "platform/bios/terminal.h"
#include "platform/runtime/heap.h"

namespace platform {

namespace {

// Typed keys and the terminal's own replies share one queue, chunks_: Write puts its answers there
// and Read hands them out, so the program decodes both in the same way. The fields are public
// because the Fake* functions below set and read them directly.
class FakeBackend final : public TerminalBackend {
 public:
  struct Chunk {
    std::string bytes;
    unsigned pauseAfterMs = 0;
  };

  FakeBackend(int cols, int rows, bool tty) : cols_(cols), rows_(rows), tty_(tty) {}

  void Write(std::string_view bytes) override {
    output_.append(bytes);
    if (!tty_) return;
    // Both replies go into one chunk, cursor position first. With the default start cursor a write
    // holding both queries queues ESC[1;1R followed by ESC[?62;22c. A query is recognised only
    // when it lies whole within one Write.
    std::string reply;
    if (answer_ && bytes.find("\x1b[6n") != std::string_view::npos)
      reply += "\x1b[" + std::to_string(startRow_) + ";" + std::to_string(startCol_) + "R";
    if (answer_ && bytes.find("\x1b[c") != std::string_view::npos) reply += "\x1b[?62;22c";
    // The terminal answers at once: ahead of keys that the test typed.
    if (!reply.empty()) chunks_.push_front(Chunk{reply, 0});
    std::size_t at = bytes.find("\x1b[8;");
    if (honourResize_ && at != std::string_view::npos) {
      // Rows come before columns: for ESC[8;25;80t the text parsed is "25;80t", which gives r = 25
      // and c = 80. The part is copied into a string because sscanf needs a terminating zero,
      // which a string_view does not promise.
      int r = 0, c = 0;
      if (std::sscanf(std::string(bytes.substr(at + 4)).c_str(), "%d;%dt", &r, &c) == 2 && r > 0 &&
          c > 0) {
        rows_ = r;
        cols_ = c;
      }
    }
  }

  int Read(std::uint8_t* buf, std::size_t cap, int timeoutMs) override {
    if (chunks_.empty()) {
      if (ended_) return -1;
      if (timeoutMs == 0) return 0;
      // A timed wait on an empty queue passes at once by moving the clock: at 1000 with a timeout
      // of 50 the read returns 0 and the clock stands at 1050. A negative timeout waits without
      // limit and goes on to the hook.
      if (timeoutMs > 0) {
        now_ += static_cast<unsigned>(timeoutMs);
        return 0;
      }
      if (hook_) hook_();
      if (chunks_.empty()) {
        if (ended_) return -1;
        std::fprintf(stderr,
                     "fake terminal: the program waits for a key and none is queued "
                     "(FakeType or FakeEndInput missing)\n");
        std::abort();
      }
    }
    // A chunk larger than cap is handed out in pieces: "abc" with cap 2 returns 2 and leaves "c"
    // at the front. The pause counts only once the last byte is taken.
    Chunk& ch = chunks_.front();
    std::size_t n = ch.bytes.size() < cap ? ch.bytes.size() : cap;
    std::memcpy(buf, ch.bytes.data(), n);
    // Stamped before the pause is added, so that the pause shows as a gap between bursts: a burst
    // read at 1000 with a pause of 100 arrived at 1000, and the next one arrives at 1100.
    arrival_ = now_;
    if (n == ch.bytes.size()) {
      now_ += ch.pauseAfterMs;
      chunks_.pop_front();
    } else {
      ch.bytes.erase(0, n);
    }
    return static_cast<int>(n);
  }

  std::uint64_t ArrivalMs() override { return arrival_; }

  bool Size(int& cols, int& rows) override {
    if (!tty_) return false;
    cols = cols_;
    rows = rows_;
    return true;
  }
  bool OutputIsTerminal() override { return tty_; }
  bool InputIsTerminal() override { return tty_; }
  void EnterRawMode() override { raw_ = true; }
  void LeaveRawMode() override { raw_ = false; }
  std::uint64_t NowMs() override { return now_; }

  std::deque<Chunk> chunks_;
  bool ended_ = false;
  std::string output_;
  int cols_, rows_;
  bool tty_;
  std::uint64_t now_ = 1000;
  std::uint64_t arrival_ = 0;
  bool raw_ = false;
  bool answer_ = true;
  int startCol_ = 1, startRow_ = 1;
  bool honourResize_ = false;
  void (*hook_)() = nullptr;
};

// Does not own the backend, which belongs to the console's state; the pointer is good only while
// that backend stays installed.
FakeBackend* fake = nullptr;

FakeBackend& Fake() {
  if (!fake) {
    std::fprintf(stderr, "fake terminal: InstallFakeTerminal was not called\n");
    std::abort();
  }
  return *fake;
}

// The trim stops at the last glyph that does not show as a space, so blanks inside the row stay.
// On a blank row last ends at -1 and the text is empty.
std::string RowText(const ScreenModel& m, int r) {
  const std::uint8_t* row = m.Row(r);
  int last = kScreenCols - 1;
  while (last >= 0 && (row[last] == kBlank || GlyphUtf8(row[last]) == " ")) --last;
  std::string s;
  for (int c = 0; c <= last; ++c) s += GlyphUtf8(row[c]);
  return s;
}

}  // namespace

void InstallTerminalBackend(std::unique_ptr<TerminalBackend> backend) {
  console::RestoreAsync();
  // The whole state at once, the flags the signal handlers share included.
  console::C() = console::Console{};
  // Goes in after the reset, which would otherwise drop it.
  console::C().backend = std::move(backend);
  SetTerminalRestore(&TerminalRestore);
}

void InstallFakeTerminal(int cols, int rows, bool isTty) {
  auto b = std::make_unique<FakeBackend>(cols, rows, isTty);
  // Taken before the move, which leaves b empty.
  FakeBackend* raw = b.get();
  InstallTerminalBackend(std::move(b));
  fake = raw;
}

void FakeType(std::string_view bytes, unsigned pauseAfterMs) {
  // An empty chunk would make Read return 0, which the program takes for a timeout.
  if (!bytes.empty()) Fake().chunks_.push_back({std::string(bytes), pauseAfterMs});
}

void FakeEndInput() {
  Fake().ended_ = true;
}

std::string FakeScreenText() {
  // Called only for its check that a fake is installed.
  Fake();
  console::EnsureReady();
  const ScreenModel& m = console::C().model;
  std::string text;
  // Whether an empty row is an inner or a trailing one shows only when all rows are known, so they
  // are collected first. Rows "A", "", "B", "" give "A\n\nB".
  int lastRow = -1;
  std::vector<std::string> rows;
  for (int r = 0; r < m.Rows(); ++r) {
    rows.push_back(RowText(m, r));
    if (!rows.back().empty()) lastRow = r;
  }
  for (int r = 0; r <= lastRow; ++r) {
    if (r > 0) text += '\n';
    text += rows[r];
  }
  return text;
}

std::string FakeScreenRow(int row) {
  Fake();
  console::EnsureReady();
  const ScreenModel& m = console::C().model;
  // A row off the screen gives the same empty text as a blank row.
  if (row < 1 || row > m.Rows()) return {};
  return RowText(m, row - 1);
}

std::string FakeOutputBytes() {
  return Fake().output_;
}

void FakeAdvanceMs(unsigned ms) {
  Fake().now_ += ms;
}

void FakeSetStartCursor(int col, int row, bool answer) {
  FakeBackend& f = Fake();
  f.startCol_ = col;
  f.startRow_ = row;
  f.answer_ = answer;
}

void FakeHonourResize(bool on) {
  Fake().honourResize_ = on;
}

void FakeResize(int cols, int rows) {
  FakeBackend& f = Fake();
  f.cols_ = cols;
  f.rows_ = rows;
  console::C().resizePending = 1;
}

bool FakeInRawMode() {
  return Fake().raw_;
}

void FakeOnWait(void (*hook)()) {
  Fake().hook_ = hook;
}

}  // namespace platform
