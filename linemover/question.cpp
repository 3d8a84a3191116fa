// The overwrite question's place.
#include "linemover/question.h"

#include <string>

#include "conlib/keyboard.h"
#include "linemover/say.h"
#include "linemover/state.h"

namespace {

// The question being asked, from AskWhereTheUserIs to EndQuestionLine.
struct AskedQuestion {
  QuestionPlace place = qpOutput;  // where it was asked
  std::string plainLine;           // the question as the plain report shows it
};

AskedQuestion g_question;

}  // namespace

bool AskWhereTheUserIs(std::string_view asked, std::string_view plain) {
  g_question.place = PrepareQuestion();
  g_question.plainLine = plain;
  switch (g_question.place) {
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
  if (g_question.place == qpTerminal) {
    WriteOnQuestionTerminal("\r\n");
    return;
  }
  if (!Kelmith.Plain) return;
  // The plain report keeps the answer; nobody's answer is no.
  if (g_question.place == qpNowhere) SayPlain(g_question.plainLine);
  SayPlain(yes ? "Y\n" : "N\n");
  if (!yes) SayToStandardError(g_question.plainLine + "N\n");
}
