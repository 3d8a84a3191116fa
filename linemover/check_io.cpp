// The error check: the message for IoError, then the end of the program.
#include "linemover/check_io.h"

#include "filelib/dosnames.h"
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

// A work file kept after a failed rename, by the name it was kept under.
std::string ShownKept(std::string_view name, const std::string& dir) {
  const std::string kept = KeptName(name);
  if (kept.empty()) return std::string();
  if (!dir.empty() || !Kelmith.SourceShown.empty()) return dir + kept;
  const std::size_t slash = name.find_last_of("\\:");
  return std::string(name.substr(0, slash == std::string_view::npos ? 0 : slash + 1)) + kept;
}

}  // namespace

std::string ShownNameOf(std::string_view name) {
  if (name == Kelmith.SourceName.view()) return Shown(Kelmith.SourceShown, name);
  if (name == Kelmith.MovedName.view() || name == Kelmith.KeptName.view()) {
    const std::string kept = ShownKept(name, Kelmith.SourceShown.empty() ? "" : Kelmith.ShownDir);
    if (!kept.empty()) return kept;
  }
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
