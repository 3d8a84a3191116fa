// The renderer: brings a terminal from what it was last sent (a shadow of its
// screen) to the screen model, with as few bytes as it can: changed cells
// only, scrolls as line feeds, absolute cursor moves, no reliance on wrapping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen_model.h"

namespace platform {

// The UTF-8 form of a code page 866 byte as the screen shows it.
const std::string& GlyphUtf8(std::uint8_t byte);

class Renderer {
 public:
  // The terminal shows the model as it is now (blank rows that are not ours,
  // the cursor where the model has it); termCols may differ from 80.
  void Reset(const ScreenModel& m, int termCols);
  void SetTerminalColumns(int cols);
  // Everything of ours is painted again at the next frame (the terminal's
  // contents are not known: after a resize or a stop).
  void RequestRepaint();
  // The terminal holds what others wrote (the shell, after a stop): the next
  // frame clears it and paints the whole screen.
  void RequestClearedRepaint();
  bool RepaintPending() const { return repaint_ || clearFirst_; }
  // Appends the bytes of one frame to out; the model's change marks are taken.
  void Frame(ScreenModel& m, std::string& out);

 private:
  std::uint8_t* ShadowRow(int r) { return &shadow_[static_cast<std::size_t>(r) * kScreenCols]; }
  int Width() const { return termCols_ < kScreenCols ? termCols_ : kScreenCols; }
  void MoveTo(int row, int col, std::string& out);
  void PutCells(int row, int from, int to, const std::uint8_t* target, std::string& out);
  void PaintRowDiff(int row, const std::uint8_t* target, std::string& out);
  void PaintRowWhole(int row, const std::uint8_t* target, std::string& out);
  void ScrollShadow();

  int rows_ = 25;
  int termCols_ = 80;
  std::vector<std::uint8_t> shadow_;
  std::uint64_t scrollsSeen_ = 0;
  int curRow_ = -1, curCol_ = -1;  // the terminal's cursor; -1 when not known
  int shownVisible_ = 1;           // -1 when not known
  int shownStyle_ = 0;             // DECSCUSR value last sent; -1 when not known
  bool repaint_ = false;
  bool clearFirst_ = false;
};

}  // namespace platform
