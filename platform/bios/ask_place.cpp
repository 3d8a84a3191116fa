// Where a question that waits for one key is asked: on standard output, on
// the controlling terminal when standard output is none, or nowhere.
#include "bios.h"
#include "console.h"
#include "terminal.h"

namespace platform {

namespace {

AskPlace ChooseAskPlace(bool outputIsTerminal, bool inputIsTerminal, bool inputEnded,
                        bool haveControllingTerminal) {
  if (outputIsTerminal) return AskPlace::kOutput;
  // Keys piped in answer where the question is written, as they always did.
  if (!inputIsTerminal && !inputEnded) return AskPlace::kOutput;
  if (haveControllingTerminal) return AskPlace::kTerminal;
  return inputIsTerminal ? AskPlace::kOutput : AskPlace::kNowhere;
}

}  // namespace

AskPlace PrepareToAsk() {
  console::EnsureReady();
  const console::Console& c = console::C();
  const bool out = c.outTty;
  const bool in = c.inTty;
  const bool ended = !in && InputEnded();
  std::unique_ptr<TerminalBackend> tty;
  if (!out && (in || ended)) tty = OpenControllingTerminal();
  const AskPlace place = ChooseAskPlace(out, in, ended, tty != nullptr);
  if (place == AskPlace::kTerminal) console::TakeKeysFrom(std::move(tty));
  return place;
}

void WriteOnAskTerminal(std::string_view text) {
  console::EnsureReady();
  console::C().backend->Write(text);
}

}  // namespace platform
