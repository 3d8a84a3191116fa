// The progress line of the file being replaced: "Count of replace in NAME: "
// and the count field after it, drawn again when a redraw was put off.
#include "replacer/progress.h"

#include <cstddef>
#include <cstdint>

#include "conlib/format.h"
#include "conlib/screen.h"
#include "conlib/strings.h"
#include "filelib/paths.h"
#include "replacer/exits.h"
#include "replacer/state.h"

namespace {

// Digits the count field holds before it grows: 11 minus the digits are dots.
constexpr std::size_t kFieldDigits = 11;

}  // namespace

void StartProgressLine() {
  WriteZ(Replacer.OutputMode == omInPlace ? "\r" : "\r\n");
  WriteZ("Count of replace in ");
  WriteName(Replacer.SourceName);
  WriteZ(": ");
  DrawProgressField();
}

void DrawProgressField() {
  PString digits;
  FormatValueTo(&Replacer.FileReplaced, kTypeInt64, digits, 20);
  PString field = RepeatChar(
      '.',
      static_cast<std::uint8_t>(digits.size() < kFieldDigits ? kFieldDigits - digits.size() : 0));
  field.push_back(' ');
  field.append(digits);
  WriteStr(field);
  WriteStr(RepeatChar('\b', static_cast<std::uint8_t>(field.size())));
  Replacer.ProgressStale = false;
}

void RedrawProgressIfStale() {
  if (Replacer.ProgressStale) DrawProgressField();
}
