// The text screen as the BIOS keeps it: 80 columns of code page 866 bytes by
// the terminal's rows, the cursor and its shape, and what changed since the
// renderer last looked (rows scrolled off the top, a clear, bells).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

constexpr int kScreenCols = 80;
constexpr std::uint8_t kBlank = 0x20;

class ScreenModel {
 public:
  // Rows scrolled off the top are kept this long for the terminal's scrollback.
  static constexpr int kHistoryRows = 1024;

  // No rows until the first Reset (the console's set-up): a model in static
  // storage allocates nothing before main, where a failure could not reach
  // the program's memory exit.
  ScreenModel() = default;
  // A blank screen whose rows are not ours yet (the terminal shows what it
  // showed before), the cursor at (row, col), the default shape.
  void Reset(int rows, int cursorRow, int cursorCol);
  // Mode set: blank, every row ours, cursor home, default shape.
  void Clear();
  // A new row count (the terminal was resized): rows above the cursor go first.
  void Resize(int rows);

  int Rows() const { return rows_; }
  const std::uint8_t* Row(int r) const { return &cells_[Slot(r) * kScreenCols]; }
  // Whether anything of this program was shown on row r (else the terminal
  // may still show what was there before the program started).
  bool RowKnown(int r) const { return known_[Slot(r)] != 0; }

  int CursorRow() const { return curRow_; }
  int CursorCol() const { return curCol_; }
  void SetCursor(int row, int col);
  std::uint16_t Shape() const { return shape_; }
  void SetShape(std::uint16_t shape);

  // The teletype: CR, LF, BS and BEL act; every other byte is shown.
  void Teletype(std::uint8_t ch);
  void TeletypeText(std::string_view text);

  // Rows scrolled off the top since the start, and the one with that number
  // (nullptr once it is no longer kept).
  std::uint64_t Scrolls() const { return scrolls_; }
  const std::uint8_t* History(std::uint64_t seq) const;
  // A clear since the renderer last took it: the scroll count at the clear.
  bool TakeClear(std::uint64_t& scrollsAtClear);
  unsigned TakeBells();
  // Anything changed since the renderer last looked.
  bool Dirty() const { return dirty_; }
  void ClearDirty() {
    touched_ = touched_ || dirty_;
    dirty_ = false;
  }
  // Whether the program used the screen at all since the reset.
  bool Touched() const { return touched_ || dirty_; }

 private:
  int Slot(int r) const { return (top_ + r) % rows_; }
  std::uint8_t* MutRow(int r) { return &cells_[Slot(r) * kScreenCols]; }
  void LineFeed();
  void ScrollUp();

  int rows_ = 0;
  int top_ = 0;  // slot of row 0: scrolling moves it instead of the cells
  std::vector<std::uint8_t> cells_;
  std::vector<std::uint8_t> known_;
  std::vector<std::uint8_t> history_;
  std::uint64_t scrolls_ = 0;
  std::uint64_t clearMark_ = 0;
  bool cleared_ = false;
  unsigned bells_ = 0;
  int curRow_ = 0, curCol_ = 0;
  std::uint16_t shape_ = 0x0607;
  bool dirty_ = false;
  bool touched_ = false;
};

}  // namespace platform
