// The error check: the message for IoError, then the end of the program.
#include "linemover/check_io.h"

#include "filelib/ioerror.h"
#include "linemover/dos_error_text.h"
#include "linemover/say.h"
#include "linemover/startup.h"
#include "linemover/state.h"
#include "platform/runtime/runtime.h"

namespace {

// A shown name stands in only once it was set; "" is a name of its own.
std::string Shown(const std::string& shown, std::string_view name) {
  return shown.empty() && !name.empty() ? std::string(name) : shown;
}

}  // namespace

std::string ShownNameOf(std::string_view name) {
  if (name == Kelmith.SourceName.view()) return Shown(Kelmith.SourceShown, name);
  if (!Kelmith.SourceShown.empty()) {
    if (name == Kelmith.MovedName.view()) return Kelmith.ShownDir + "KELMITH.MST";
    if (name == Kelmith.KeptName.view()) return Kelmith.ShownDir + "KELMITH.OUT";
  }
  if (name == Kelmith.FinalName) return Shown(Kelmith.FinalShown, name);
  return std::string(name);
}

void SayErrorLine(std::string_view terminalText, std::string_view plainText) {
  if (!Kelmith.Plain) {
    Say(terminalText);
    Say("\a\r\n");
    return;
  }
  std::string line(plainText);
  line.push_back('\n');
  SayPlain(line);
  SayToStandardError(line);
}

void ReportIoErrorAndExit(std::string_view name, std::uint8_t kind) {
  const std::string shown = Printable(ShownNameOf(name));
  // At a terminal the file's drive and own name, as the DOS message has
  // them; in a plain report the whole path.
  SayErrorLine(ShownErrorText(kind, shown, false), ShownErrorText(kind, shown, true));
  platform::Halt(kExitFailed);
}
