// The error check: the message for IoError, then the end of the program.
#include "linemover/check_io.h"

#include "filelib/ioerror.h"
#include "linemover/dos_error_text.h"
#include "linemover/say.h"
#include "platform/runtime/runtime.h"

void CheckIo(std::string_view name, std::uint8_t kind) {
  if (IoError == 0) return;
  Say(DosErrorText(kind, name));
  Say("\a\r\n");
  platform::Halt(0);
}
