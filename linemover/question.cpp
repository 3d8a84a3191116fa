// The overwrite question's place.
#include "linemover/question.h"

#include "conlib/keyboard.h"
#include "linemover/say.h"

namespace {

QuestionPlace place = qpOutput;

}  // namespace

bool AskWhereTheUserIs(std::string_view question) {
  place = PrepareQuestion();
  switch (place) {
    case qpTerminal:
      // Shown as DOS output shows it: up to a dollar sign.
      WriteOnQuestionTerminal(question.substr(0, question.find('$')));
      return true;
    case qpNowhere:
      Say(question);
      Say("\r\n");
      return false;
    default:
      Say(question);
      return true;
  }
}

void EndQuestionLine() {
  if (place == qpTerminal) WriteOnQuestionTerminal("\r\n");
}
