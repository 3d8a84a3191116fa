// Messages for failed file operations.
#include "linemover/dos_error_text.h"

#include "conlib/format.h"
#include "conlib/strings.h"
#include "filelib/ioerror.h"
#include "filelib/paths.h"

namespace {

// The words carry their own blanks on both sides, since DosErrorText joins them directly between
// "Can't" and the file name.
std::string_view KindWord(std::uint8_t kind) {
  switch (kind) {
    case OpRead:
      return " read ";
    case OpWrite:
      return " write ";
    case OpExecute:
      return " execute ";
    default:
      return "";
  }
}

bool IsDevice(std::string_view name) {
  PString upper(name);
  UpperStr(upper);
  return IsDeviceName(upper);
}

// The byte IoError in decimal, at most 3 characters, with no leading blanks
// whatever field width the caller has set.
PString ErrorNumber() {
  // NumWidth is shared with other callers of the formatter, so it must be put back before
  // returning.
  std::uint8_t savedWidth = NumWidth;
  NumWidth = 0;
  // FormatValue gets an address and a type code, so the variable must be exactly one byte to match
  // kTypeUInt8.
  std::uint8_t code = IoError;
  PString digits = FormatValue(&code, kTypeUInt8, 3);
  NumWidth = savedWidth;
  return digits;
}

}  // namespace

PString DosErrorText(std::uint8_t kind, std::string_view name) {
  PString text;
  switch (IoError) {
    case 0:
      break;
    case IoFileNotFound:
    // Both codes share one text, and the directory is left out of the name.
    case IoPathNotFound:
      text = "File ";
      text.append(PathPart(name, PartDrive | PartName | PartExt));
      text.append(" not found!");
      break;
    case IoDiskFull:
      text = "Disk ";
      text.append(PathPart(name, PartDrive));
      text.append(" full!");
      break;
    case IoNotReady:
      text = "Device ";
      // A device is shown by its whole name, anything else by its drive alone.
      text.append(IsDevice(name) ? PString(name) : PathPart(name, PartDrive));
      text.append(" not ready!");
      break;
    default:
      // For OpWrite, C:\DOCS\A.TXT and an unlisted code 5 this builds "Can't write C:A.TXT. Error
      // DOS: 5!".
      text = "Can't";
      text.append(KindWord(kind));
      text.append(PathPart(name, PartDrive | PartName | PartExt));
      text.append(".");
      text.append(" Error DOS: ");
      text.append(ErrorNumber());
      text.append("!");
      break;
  }
  return text;
}
