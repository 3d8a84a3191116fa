// The screen model and its teletype.
#include "screen_model.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Keeps a text screen as a ring of rows: top_ is the slot of the row shown first, so a scroll
// blanks one row and advances top_ rather than moving cells. Teletype output lands at the cursor,
// and a row pushed off the top is copied to a second ring, numbered by the running count scrolls_.
// The renderer reads both rings and takes the clear and bell marks. Reset sizes the buffers, so it
// comes before any output.
void ScreenModel::Reset(int rows, int cursorRow, int cursorCol) {
  rows_ = std::clamp(rows, 1, 255);
  top_ = 0;
  cells_.assign(static_cast<std::size_t>(rows_) * kScreenCols, kBlank);
  known_.assign(rows_, 0);
  history_.assign(static_cast<std::size_t>(kHistoryRows) * kScreenCols, kBlank);
  scrolls_ = 0;
  clearMark_ = 0;
  cleared_ = false;
  bells_ = 0;
  shape_ = 0x0607;
  SetCursor(cursorRow, cursorCol);
  // Must follow SetCursor, which raises dirty_.
  dirty_ = false;
  touched_ = false;
}

void ScreenModel::Clear() {
  std::fill(cells_.begin(), cells_.end(), kBlank);
  std::fill(known_.begin(), known_.end(), 1);
  cleared_ = true;
  // Rows scrolled off before this count need no sending. With 3 scrolls, a clear and 2 more, the
  // renderer starts at history row 3.
  clearMark_ = scrolls_;
  curRow_ = curCol_ = 0;
  shape_ = 0x0607;
  dirty_ = true;
}

void ScreenModel::Resize(int rows) {
  rows = std::clamp(rows, 1, 255);
  if (rows == rows_) return;
  // Rows go from the top only as far as the cursor needs: from 25 rows to 20 with the cursor on
  // row 24, drop is 5 and the cursor lands on 19. Dropped rows do not enter the history.
  int drop = std::max(0, curRow_ - (rows - 1));
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(rows) * kScreenCols, kBlank);
  std::vector<std::uint8_t> known(rows, 0);
  for (int r = 0; r < rows && r + drop < rows_; ++r) {
    std::memcpy(&cells[static_cast<std::size_t>(r) * kScreenCols], Row(r + drop), kScreenCols);
    known[r] = known_[Slot(r + drop)];
  }
  cells_.swap(cells);
  known_.swap(known);
  rows_ = rows;
  // The copy above laid the rows out in screen order, using the old top_ and rows_.
  top_ = 0;
  curRow_ -= drop;
  // Not a change of the program's: the renderer repaints on its own.
  const bool wasDirty = dirty_;
  SetCursor(curRow_, curCol_);
  dirty_ = wasDirty;
}

void ScreenModel::SetCursor(int row, int col) {
  curRow_ = std::clamp(row, 0, rows_ - 1);
  curCol_ = std::clamp(col, 0, kScreenCols - 1);
  dirty_ = true;
}

void ScreenModel::SetShape(std::uint16_t shape) {
  shape_ = shape;
  dirty_ = true;
}

void ScreenModel::ScrollUp() {
  std::uint8_t* leaving = MutRow(0);
  std::memcpy(&history_[(scrolls_ % kHistoryRows) * kScreenCols], leaving, kScreenCols);
  ++scrolls_;
  std::memset(leaving, kBlank, kScreenCols);
  known_[top_] = 1;  // the line feed that scrolls the terminal brings a blank row
  // The slot just blanked becomes the bottom row.
  top_ = (top_ + 1) % rows_;
}

void ScreenModel::LineFeed() {
  if (curRow_ + 1 < rows_)
    ++curRow_;
  else
    ScrollUp();
}

void ScreenModel::Teletype(std::uint8_t ch) {
  dirty_ = true;
  switch (ch) {
    case 0x0D:
      curCol_ = 0;
      return;
    case 0x0A:
      LineFeed();
      return;
    case 0x08:
      if (curCol_ > 0) --curCol_;
      return;
    case 0x07:
      ++bells_;
      return;
    default:
      break;
  }
  MutRow(curRow_)[curCol_] = ch;
  known_[Slot(curRow_)] = 1;
  if (++curCol_ == kScreenCols) {
    curCol_ = 0;
    LineFeed();
  }
}

void ScreenModel::TeletypeText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto ch = static_cast<std::uint8_t>(text[i]);
    if (ch == 0x0D || ch == 0x0A || ch == 0x08 || ch == 0x07) {
      Teletype(ch);
      ++i;
      continue;
    }
    // A run of shown characters up to the first control byte or the row's end.
    std::size_t room = static_cast<std::size_t>(kScreenCols - curCol_);
    // Ends at 1 or more, since text[i] is no control byte and curCol_ is below kScreenCols, so the
    // outer loop always advances.
    std::size_t n = 0;
    while (n < room && i + n < text.size()) {
      auto c = static_cast<std::uint8_t>(text[i + n]);
      if (c == 0x0D || c == 0x0A || c == 0x08 || c == 0x07) break;
      ++n;
    }
    std::memcpy(MutRow(curRow_) + curCol_, text.data() + i, n);
    known_[Slot(curRow_)] = 1;
    dirty_ = true;
    curCol_ += static_cast<int>(n);
    i += n;
    if (curCol_ == kScreenCols) {
      curCol_ = 0;
      LineFeed();
    }
  }
}

const std::uint8_t* ScreenModel::History(std::uint64_t seq) const {
  // Testing seq against scrolls_ first keeps the unsigned subtraction from wrapping.
  if (seq >= scrolls_ || scrolls_ - seq > static_cast<std::uint64_t>(kHistoryRows)) return nullptr;
  return &history_[(seq % kHistoryRows) * kScreenCols];
}

// Several clears between two calls count as one, with the latest mark.
bool ScreenModel::TakeClear(std::uint64_t& scrollsAtClear) {
  if (!cleared_) return false;
  cleared_ = false;
  scrollsAtClear = clearMark_;
  return true;
}

unsigned ScreenModel::TakeBells() {
  unsigned b = bells_;
  bells_ = 0;
  return b;
}

}  // namespace platform
