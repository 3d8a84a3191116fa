// The overwrite question's place.
#include "linemover/question.h"

#include <string>

#include "conlib/keyboard.h"
#include "linemover/say.h"
#include "linemover/state.h"

namespace {

QuestionPlace place = qpOutput;
std::string plainLine;  // the question as the plain report shows it

}  // namespace

bool AskWhereTheUserIs(std::string_view asked, std::string_view plain) {
  place = PrepareQuestion();
  plainLine = plain;
  switch (place) {
    case qpTerminal:
      // In the terminal's own set, whole.
      WriteOnQuestionTerminal(asked);
      AskAgainAfterStop(asked);
      return true;
    case qpNowhere:
      if (!Kelmith.Plain) {
        Say(asked);
        Say("\r\n");
      }
      return false;
    default:
      if (Kelmith.Plain)
        SayPlain(plain);
      else
        Say(asked);
      AskAgainAfterStop(Kelmith.Plain ? plain : asked);
      return true;
  }
}

void EndQuestionLine(bool yes) {
  AskAgainAfterStop("");
  if (place == qpTerminal) {
    WriteOnQuestionTerminal("\r\n");
    return;
  }
  if (!Kelmith.Plain) return;
  // The plain report keeps the answer; nobody's answer is no.
  if (place == qpNowhere) SayPlain(plainLine);
  SayPlain(yes ? "Y\n" : "N\n");
  if (!yes) SayToStandardError(plainLine + "N\n");
}
