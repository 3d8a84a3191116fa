// Frame building: shadow screen versus model.
#include "renderer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cp866.h"

namespace platform {

namespace {

std::string EncodeUtf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

struct GlyphTable {
  std::array<std::string, 256> utf8;
  GlyphTable() {
    for (int b = 0; b < 256; ++b) {
      char32_t c = Cp866ToUnicode(static_cast<std::uint8_t>(b));
      utf8[b] = EncodeUtf8(c < 0x20 || c == 0x7F ? U' ' : c);
    }
  }
};

// Gaps of unchanged cells up to this long are rewritten rather than jumped.
constexpr int kMergeGap = 5;
constexpr std::uint16_t kEntryShape = 0x0607;

void AppendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

int LastNonBlank(const std::uint8_t* row, int width) {
  int last = width - 1;
  while (last >= 0 && row[last] == kBlank) --last;
  return last;
}

}  // namespace

const std::string& GlyphUtf8(std::uint8_t byte) {
  static const GlyphTable table;
  return table.utf8[byte];
}

void Renderer::Reset(const ScreenModel& m, int termCols) {
  rows_ = m.Rows();
  termCols_ = std::max(1, termCols);
  shadow_.resize(static_cast<std::size_t>(rows_) * kScreenCols);
  for (int r = 0; r < rows_; ++r) std::memcpy(ShadowRow(r), m.Row(r), kScreenCols);
  scrollsSeen_ = m.Scrolls();
  curRow_ = m.CursorRow();
  curCol_ = std::min(m.CursorCol(), termCols_ - 1);
  shownVisible_ = 1;
  shownStyle_ = 0;
  repaint_ = false;
}

void Renderer::SetTerminalColumns(int cols) {
  termCols_ = std::max(1, cols);
}

void Renderer::RequestRepaint() {
  repaint_ = true;
  curRow_ = curCol_ = -1;
}

void Renderer::RequestClearedRepaint() {
  clearFirst_ = true;
  curRow_ = curCol_ = -1;
}

void Renderer::MoveTo(int row, int col, std::string& out) {
  if (row == curRow_ && col == curCol_) return;
  if (row == curRow_ && col == 0 && curCol_ >= 0) {
    out += '\r';
  } else {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    if (col > 0) {
      out += ';';
      AppendNumber(out, col + 1);
    }
    out += 'H';
  }
  curRow_ = row;
  curCol_ = col;
}

// Writes cells from..to (inclusive) of target on the row and notes them shown.
void Renderer::PutCells(int row, int from, int to, const std::uint8_t* target, std::string& out) {
  MoveTo(row, from, out);
  std::uint8_t* shadow = ShadowRow(row);
  for (int c = from; c <= to; ++c) {
    out += GlyphUtf8(target[c]);
    shadow[c] = target[c];
  }
  curCol_ = to + 1;
  // At the terminal's last column the cursor stays put (no autowrap): not known.
  if (curCol_ >= termCols_) curRow_ = curCol_ = -1;
}

void Renderer::PaintRowDiff(int row, const std::uint8_t* target, std::string& out) {
  std::uint8_t* shadow = ShadowRow(row);
  const int width = Width();
  if (std::memcmp(shadow, target, width) == 0) return;
  const int lastTarget = LastNonBlank(target, width);
  int c = 0;
  while (c < width) {
    if (shadow[c] == target[c]) {
      ++c;
      continue;
    }
    if (c > lastTarget) {
      // Only blanks from here on: erase the rest of the line.
      MoveTo(row, c, out);
      out += "\x1b[K";
      std::memset(shadow + c, kBlank, width - c);
      return;
    }
    int end = c;  // last changed cell of this run, gaps up to kMergeGap included
    for (int k = c + 1; k <= lastTarget && k - end <= kMergeGap; ++k)
      if (shadow[k] != target[k]) end = k;
    PutCells(row, c, end, target, out);
    c = end + 1;
  }
}

void Renderer::PaintRowWhole(int row, const std::uint8_t* target, std::string& out) {
  const int width = Width();
  const int last = LastNonBlank(target, width);
  if (last >= 0) PutCells(row, 0, last, target, out);
  if (last + 1 < width) {
    MoveTo(row, last + 1, out);
    out += "\x1b[K";
  }
  std::memcpy(ShadowRow(row), target, kScreenCols);
}

void Renderer::ScrollShadow() {
  std::memmove(shadow_.data(), shadow_.data() + kScreenCols,
               static_cast<std::size_t>(rows_ - 1) * kScreenCols);
  std::memset(ShadowRow(rows_ - 1), kBlank, kScreenCols);
}

void Renderer::Frame(ScreenModel& m, std::string& out) {
  if (!m.Touched()) {
    // A program that never used the screen (it writes through DOS) keeps the
    // terminal as it is: no repaint, no cursor move.
    repaint_ = false;
    return;
  }
  if (m.Rows() != rows_) {
    rows_ = m.Rows();
    shadow_.assign(static_cast<std::size_t>(rows_) * kScreenCols, kBlank);
    repaint_ = true;
  }
  std::uint64_t clearMark = 0;
  const bool cleared = m.TakeClear(clearMark);
  if (cleared || clearFirst_) {
    out += "\x1b[H\x1b[2J";
    std::fill(shadow_.begin(), shadow_.end(), kBlank);
    curRow_ = curCol_ = 0;
    if (cleared) scrollsSeen_ = std::max(scrollsSeen_, clearMark);
    if (clearFirst_) {
      // Rows that scrolled away are the terminal's history: not sent again.
      scrollsSeen_ = m.Scrolls();
      shownVisible_ = -1;
      shownStyle_ = -1;
    }
    clearFirst_ = false;
    repaint_ = false;  // every row is blank now and painted below by difference
  }

  // Rows that scrolled away since the last frame go out as line feeds at the
  // bottom row, each painted first, so that the scrollback holds them.
  if (m.Scrolls() > scrollsSeen_) {
    std::uint64_t first = scrollsSeen_;
    if (m.Scrolls() - first > static_cast<std::uint64_t>(ScreenModel::kHistoryRows))
      first = m.Scrolls() - ScreenModel::kHistoryRows;
    const int n = static_cast<int>(m.Scrolls() - first);
    // The rows on screen now that will scroll away: bring them up to date.
    // (When the terminal's contents are not known, they are painted whole.)
    for (int r = 0; r < std::min(n, rows_); ++r) {
      if (repaint_)
        PaintRowWhole(r, m.History(first + r), out);
      else
        PaintRowDiff(r, m.History(first + r), out);
    }
    MoveTo(rows_ - 1, 0, out);
    for (int k = 1; k <= n; ++k) {
      out += '\n';
      ScrollShadow();
      const int pos = k + rows_ - 1;  // the history row now at the bottom, if any
      if (pos < n) {
        const std::uint8_t* line = m.History(first + pos);
        const int last = LastNonBlank(line, Width());
        if (last >= 0) PutCells(rows_ - 1, 0, last, line, out);
      }
    }
    scrollsSeen_ = m.Scrolls();
  }

  for (int r = 0; r < rows_; ++r) {
    if (repaint_ && m.RowKnown(r))
      PaintRowWhole(r, m.Row(r), out);
    else if (repaint_)
      std::memcpy(ShadowRow(r), m.Row(r), kScreenCols);
    else
      PaintRowDiff(r, m.Row(r), out);
  }
  if (repaint_) {
    shownVisible_ = -1;
    shownStyle_ = -1;
    repaint_ = false;
  }

  const int row = m.CursorRow();
  const int col = std::min(m.CursorCol(), termCols_ - 1);
  MoveTo(row, col, out);

  const std::uint16_t shape = m.Shape();
  const int visible = (shape & 0x2000) ? 0 : 1;
  if (visible != shownVisible_) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    shownVisible_ = visible;
  }
  if (visible) {
    const int style = shape == kEntryShape ? 0 : 2;  // the terminal's default, or a block
    if (style != shownStyle_) {
      out += "\x1b[";
      AppendNumber(out, style);
      out += " q";
      shownStyle_ = style;
    }
  }
  if (m.TakeBells() > 0) out += '\a';
  m.ClearDirty();
}

}  // namespace platform
