// The one-line editor.
#include "editor.h"

#include "keyboard.h"
#include "keys.h"
#include "screen.h"

namespace {

using platform::scan::kDel;
using platform::scan::kEnd;
using platform::scan::kHome;
using platform::scan::kIns;
using platform::scan::kLeft;
using platform::scan::kRight;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::size_t kShownMax = 79;

// Edits go straight into the caller's string through the reference s, so there is no separate copy
// to commit or roll back.
struct Field {
  PString& s;
  std::uint8_t maxLen;
  std::uint8_t col, row;  // origin
  // One-based like s.at, and kept within 1..maxLen by the callers' checks.
  unsigned index = 1;
  std::size_t drawn = 0;  // cells the last drawing covered

  void PlaceCursor() const { SetCursorPos(static_cast<std::uint8_t>(col + index - 1), row); }

  // The text and one blank after it, over every cell the field showed
  // before, so that a shorter or emptied text leaves nothing of the old one.
  void Draw() {
    const std::uint8_t noteCol = CursorColumn(), noteRow = CursorRow();
    SetCursorPos(col, row);
    std::string text(s.view());
    text += ' ';
    // After "abc" the drawing covered 4 cells; once the text is cleared, its single blank is
    // padded back to 4 so the old letters go.
    if (text.size() < drawn) text.resize(drawn, ' ');
    if (text.size() > kShownMax) text.resize(kShownMax);
    // Cutting comes after padding, so a full field loses its trailing blank instead of writing
    // beyond its last cell.
    if (text.size() > maxLen) text.resize(maxLen);
    drawn = text.size();
    WriteStr(text);
    SetCursorPos(noteCol, noteRow);
    PlaceCursor();
  }

  // Overwrite mode's Del and Backspace: a blank at the index, inside S only.
  void BlankAtIndex() {
    if (index <= s.size()) s.at(index) = ' ';
  }

  void DeleteAtIndex() {
    if (index > s.size()) return;
    std::string t(s.view());
    t.erase(index - 1, 1);
    s.assign(t);
  }

  void Type(char c, bool insert) {
    if (insert) {
      std::string t(s.view());
      if (index > t.size())
        t += c;
      else
        t.insert(index - 1, 1, c);
      // The text may outgrow maxLen here: with maxLen 3 and "abc", typing x at index 3 gives
      // "abxc", shown as "abx" and cut to that when editing ends.
      s.assign(t);  // past 255 characters the last one is lost
    } else if (index > s.size()) {
      s.push_back(c);
    } else {
      s.at(index) = c;
    }
    // On the last cell the index stays put, so in overwrite mode further typing keeps replacing
    // that character.
    if (index < maxLen) ++index;
  }
};

}  // namespace

void EditLine(PString& s, std::uint8_t maxLen, std::string_view terminators) {
  const PString ends(terminators);  // taken by value
  // A zero length would leave no valid place for index 1.
  if (maxLen < 1) maxLen = 1;
  const std::uint16_t entryShape = GetCursorShape();
  Field f{s, maxLen, CursorColumn(), CursorRow()};
  bool insert = true;
  f.Draw();
  for (;;) {
    ReadDosKey();
    ReadShiftState();
    // Tested before the editing keys, so a listed key ends the edit even if it would otherwise
    // move or delete, and the text is left as it was.
    if (KeyInList(ends.view())) break;
    if ((ShiftState.LeftCtrl || ShiftState.RightCtrl) &&
        (LastScan == kScanD || LastScan == kScanN || LastScan == kScanSpace)) {
      s.clear();
      f.index = 1;
      f.Draw();
      continue;
    }
    // For these keys LastChar is compared with scan codes, not characters.
    if (!LastKeyIsChar) {
      switch (LastChar) {
        case kLeft:
          if (f.index > 1) --f.index;
          f.PlaceCursor();
          break;
        case kRight:
          if (f.index < maxLen && f.index <= s.size()) ++f.index;
          f.PlaceCursor();
          break;
        case kHome:
          f.index = 1;
          f.PlaceCursor();
          break;
        case kEnd:
          f.index = static_cast<unsigned>(s.size()) + 1;
          if (f.index > maxLen) f.index = maxLen;
          f.PlaceCursor();
          break;
        case kIns:
          insert = !insert;
          if (insert)
            SetCursorShape(entryShape);
          else
            SetCursorSize(8);
          break;
        case kDel:
          if (insert) {
            f.DeleteAtIndex();
          } else {
            f.BlankAtIndex();
            if (f.index < maxLen) ++f.index;
          }
          f.Draw();
          break;
        default:
          break;
      }
      continue;
    }
    if (LastChar == kBackspace) {
      if (f.index > 1) {
        // Stepping left first turns Backspace into Del on the previous character.
        --f.index;
        if (insert)
          f.DeleteAtIndex();
        else
          f.BlankAtIndex();
        f.Draw();
      }
      continue;
    }
    f.Type(static_cast<char>(LastChar), insert);
    f.Draw();
  }
  // Drops what insertions, or a longer string at entry, left beyond the field.
  if (s.size() > maxLen) s.truncate(maxLen);
  SetCursorShape(entryShape);
}
