// The replacer's dialogue: the four questions, each with the line editor,
// repeated until the space bar confirms them.
#include "replacer/dialogue.h"

#include "conlib/editor.h"
#include "conlib/keyboard.h"
#include "conlib/keys.h"
#include "conlib/screen.h"
#include "replacer/answers.h"
#include "replacer/exits.h"
#include "replacer/state.h"

namespace {

bool EscTyped() {
  return LastScan == kScanEsc;
}

}  // namespace

void RunDialogue() {
  Answers typed;
  for (;;) {
    WriteZ("\r\n\nCharacters of search:\r\n");
    EditLine(typed.Search, kMaxTextLen, ExitKeys);
    if (EscTyped() || typed.Search.empty()) ShowTotals();

    typed.Replacement.clear();
    WriteZ("\r\nCharacters of replace:\r\n");
    EditLine(typed.Replacement, kMaxTextLen, ExitKeys);
    if (EscTyped()) ShowTotals();

    typed.SourceMask.clear();
    WriteZ("\r\n\nSourse file or mask:\r\n");
    EditLine(typed.SourceMask, kMaxMaskLen, ExitKeys);
    if (EscTyped()) ShowTotals();

    typed.TargetMask.clear();
    WriteZ("\r\nTarget file or mask:\r\n");
    EditLine(typed.TargetMask, kMaxMaskLen, ExitKeys);
    if (EscTyped()) ShowTotals();

    WriteZ("\r\n\nPress Space for replace or any key for repeat input...\r");
    ReadDosKey();
    if (LastScan == kScanSpace) break;
  }
  WriteZ("\r\n");
  SetAnswers(TypedInHostSet(typed));
}
