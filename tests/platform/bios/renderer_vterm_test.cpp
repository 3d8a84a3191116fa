// The renderer against a real terminal emulator (libvterm): random teletype,
// cursor and mode operations go to the screen model, the renderer's frames go
// to the emulator, and after every frame the emulator shows the model: cells,
// cursor, and the rows that scrolled away in its scrollback.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/bios/cp866.h"
#include "platform/bios/renderer.h"
#include "platform/bios/screen_model.h"

#ifdef ZK_HAVE_VTERM
#include <vterm.h>

namespace {

using platform::kScreenCols;
using platform::Renderer;
using platform::ScreenModel;

// Both sides of every comparison drop trailing blanks, so a cell never written and a cell holding
// a space count as the same.
std::u32string Trim(std::u32string s) {
  while (!s.empty() && s.back() == U' ') s.pop_back();
  return s;
}

// Glyphs that map below 20h, as byte 0 would, are expected as a space, which is also how Line()
// and PushLine() read an empty emulator cell.
char32_t Shown(std::uint8_t b) {
  char32_t c = platform::Cp866ToUnicode(b);
  return c < 0x20 ? U' ' : c;
}

std::u32string ModelLine(const std::uint8_t* row, int width) {
  std::u32string s;
  for (int c = 0; c < width; ++c) s += Shown(row[c]);
  return Trim(s);
}

// Wraps one libvterm terminal: Feed() takes the renderer's bytes, Line() and Cursor() read the
// state back, and the callbacks gather scrolled rows and cursor visibility. libvterm is given the
// addresses of callbacks_ and of this object, so an Emulator must stay where it was built.
class Emulator {
 public:
  Emulator(int rows, int cols) {
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // The callbacks are registered before the reset, so properties that the reset sets already
    // reach SetProp().
    callbacks_.sb_pushline = &PushLine;
    callbacks_.settermprop = &SetProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }

  void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  std::u32string Line(int row, int width) const {
    std::u32string s;
    for (int c = 0; c < width; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
      s += cell.chars[0] ? static_cast<char32_t>(cell.chars[0]) : U' ';
    }
    return Trim(s);
  }
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  bool CursorVisible() const { return visible_; }
  const std::vector<std::u32string>& Scrollback() const { return scrollback_; }

 private:
  // Called by libvterm for a row pushed off the top. Cells past kScreenCols are cut, since the
  // model has no such columns to compare on a 100 or 132 column terminal.
  static int PushLine(int cols, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<Emulator*>(user);
    std::u32string s;
    for (int c = 0; c < cols && c < kScreenCols; ++c)
      s += cells[c].chars[0] ? static_cast<char32_t>(cells[c].chars[0]) : U' ';
    self->scrollback_.push_back(Trim(s));
    return 1;
  }
  static int SetProp(VTermProp prop, VTermValue* val, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->visible_ = val->boolean;
    return 1;
  }

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::vector<std::u32string> scrollback_;
  bool visible_ = true;
};

// Mixes about 55% letters with spaces, control characters and 16% arbitrary bytes from 1 to 255.
// Lengths up to 120 let one write run past an 80 column row.
std::string RandomText(std::mt19937& rng) {
  std::uniform_int_distribution<int> len(1, 120), kind(0, 99), byte(1, 255), letter('a', 'z');
  std::string s;
  const int n = len(rng);
  for (int i = 0; i < n; ++i) {
    const int k = kind(rng);
    if (k < 55)
      s += static_cast<char>(letter(rng));
    else if (k < 62)
      s += ' ';
    else if (k < 70)
      s += '\n';
    else if (k < 76)
      s += '\r';
    else if (k < 82)
      s += '\b';
    else if (k < 84)
      s += '\a';
    else
      s += static_cast<char>(byte(rng));
  }
  return s;
}

struct VtRun {
  int rows, termCols;
  unsigned seed;
};

class RendererVsVterm : public ::testing::TestWithParam<VtRun> {};

TEST_P(RendererVsVterm, EmulatorShowsTheModel) {
  const VtRun run = GetParam();
  // Only columns that both sides have are compared: 60 on a 60 column terminal, kScreenCols on a
  // wider one.
  const int width = std::min(run.termCols, kScreenCols);
  std::mt19937 rng(run.seed);
  std::uniform_int_distribution<int> op(0, 99), anyRow(0, run.rows - 1), anyCol(0, kScreenCols - 1);

  ScreenModel m;
  m.Reset(run.rows, 0, 0);
  Renderer r;
  r.Reset(m, run.termCols);
  Emulator term(run.rows, run.termCols);
  term.Feed("\x1b[?7l");  // as the terminal set-up does: no autowrap

  std::vector<std::u32string> expectedScrollback;
  std::uint64_t seen = 0;
  bool cleared = false;
  std::uint64_t clearedAt = 0;
  int frames = 0;

  for (int step = 0; step < 3000; ++step) {
    // Values 80 to 99 match no branch, so about a fifth of the steps change nothing.
    const int o = op(rng);
    if (o < 60) {
      m.TeletypeText(RandomText(rng));
    } else if (o < 75) {
      m.SetCursor(anyRow(rng), anyCol(rng));
    } else if (o < 78) {
      // Here o is 75, 76 or 77. Shape 2007h has bit 2000h set, which the check after the frame
      // takes as a hidden cursor.
      m.SetShape(o == 76 ? 0x2007 : (o == 77 ? 0x0007 : 0x0607));
    } else if (o < 79) {
      m.Clear();
      cleared = true;
      // Rows that scrolled since the last frame but before a clear are not expected in the
      // scrollback. With seen at 10, a clear at 14 and a frame at 17, only rows 14 to 16 are.
      clearedAt = m.Scrolls();
    } else if (o < 80) {
      // The terminal's contents are lost (another program drew over them).
      term.Feed("\x1b[H\x1b[2Jgarbage\x1b[5;5Hmore");
      r.RequestRepaint();
    }
    // Frames come on about 30% of steps, so several operations often pile up between them; the
    // last step always draws one.
    if (op(rng) < 30 || step == 2999) {
      std::uint64_t from = cleared ? clearedAt : seen;
      from = std::max(from, seen);
      // The model keeps only the last kHistoryRows scrolled rows, so older ones can be neither
      // read here nor expected from the renderer.
      if (m.Scrolls() - from > static_cast<std::uint64_t>(ScreenModel::kHistoryRows))
        from = m.Scrolls() - ScreenModel::kHistoryRows;
      for (std::uint64_t s = from; s < m.Scrolls(); ++s)
        expectedScrollback.push_back(ModelLine(m.History(s), width));
      seen = m.Scrolls();
      cleared = false;

      std::string out;
      r.Frame(m, out);
      term.Feed(out);
      ++frames;
      for (int row = 0; row < m.Rows(); ++row) {
        if (!m.RowKnown(row)) continue;  // not ours: whatever the terminal had
        ASSERT_EQ(term.Line(row, width), ModelLine(m.Row(row), width))
            << "row " << row << " after frame " << frames << " (seed " << run.seed << ")";
      }
      const VTermPos cur = term.Cursor();
      ASSERT_EQ(cur.row, m.CursorRow()) << "frame " << frames;
      // On a terminal narrower than the model the cursor stops at the last column: model column 70
      // shows as 59 of 60.
      ASSERT_EQ(cur.col, std::min(m.CursorCol(), run.termCols - 1)) << "frame " << frames;
      ASSERT_EQ(term.CursorVisible(), (m.Shape() & 0x2000) == 0);
      // Equal sizes are asserted first, which keeps the indexing in the loop below within bounds.
      ASSERT_EQ(term.Scrollback().size(), expectedScrollback.size()) << "frame " << frames;
      for (std::size_t i = 0; i < expectedScrollback.size(); ++i)
        ASSERT_EQ(term.Scrollback()[i], expectedScrollback[i])
            << "scrollback line " << i << " of " << expectedScrollback.size() << ", frame "
            << frames;
      ASSERT_FALSE(m.Dirty());
    }
  }
  EXPECT_GT(expectedScrollback.size(), 100u);  // the runs do scroll a lot
}

// Fixed seeds make a failing run repeatable. The sizes cover terminals narrower and wider than the
// model, and a screen of just two rows.
INSTANTIATE_TEST_SUITE_P(Random, RendererVsVterm,
                         ::testing::Values(VtRun{25, 80, 1}, VtRun{25, 80, 2}, VtRun{25, 80, 3},
                                           VtRun{24, 100, 4}, VtRun{10, 80, 5}, VtRun{50, 132, 6},
                                           VtRun{25, 60, 7}, VtRun{2, 80, 8}));

TEST(RendererVsVtermBulk, ThousandsOfRowsBetweenFramesKeepTheLastOnes) {
  ScreenModel m;
  m.Reset(25, 0, 0);
  Renderer r;
  r.Reset(m, 80);
  Emulator term(25, 80);
  term.Feed("\x1b[?7l");
  for (int i = 0; i < 5000; ++i) m.TeletypeText("row " + std::to_string(i) + "\r\n");
  std::string out;
  r.Frame(m, out);
  term.Feed(out);
  EXPECT_EQ(term.Line(23, 80), U"row 4999");
  const auto& sb = term.Scrollback();
  // The last line feed leaves row 24 empty, so rows 4976 to 4999 are on screen and 4975 was the
  // last to scroll away. Counting 1024 rows back from there gives 3952 as the oldest kept.
  ASSERT_EQ(sb.size(), static_cast<std::size_t>(ScreenModel::kHistoryRows));
  EXPECT_EQ(sb.back(), U"row 4975");
  EXPECT_EQ(sb.front(), U"row " + std::u32string(U"3952"));
}

}  // namespace

#else

// Stands in when ZK_HAVE_VTERM is not defined, so the run reports a skipped test instead of
// silently having none.
TEST(RendererVsVterm, NeedsLibvterm) {
  GTEST_SKIP() << "libvterm not found: apt-get install libvterm-dev (or run make deps)";
}

#endif
