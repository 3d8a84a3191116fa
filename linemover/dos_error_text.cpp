// Messages for failed file operations.
#include "linemover/dos_error_text.h"

#include "conlib/format.h"
#include "conlib/strings.h"
#include "filelib/ioerror.h"
#include "filelib/paths.h"

namespace {

// The words bring their own blanks, so the caller joins "Can't", the word and the file name
// directly; an unknown kind adds neither word nor blank.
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

// Works on an upper-case copy, so the case in which name is spelled makes no difference.
bool IsDevice(std::string_view name) {
  PString upper(name);
  UpperStr(upper);
  return IsDeviceName(upper);
}

// The byte IoError in decimal, at most 3 characters, with no leading blanks
// whatever field width the caller has set.
PString ErrorNumber() {
  std::uint8_t savedWidth = NumWidth;
  NumWidth = 0;
  std::uint8_t code = IoError;
  PString digits = FormatValue(&code, kTypeUInt8, 3);
  // NumWidth is shared with the caller's own formatting, so it must be put back before returning.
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
      // A device is named in full; for any other name only the drive is reported.
      text.append(IsDevice(name) ? PString(name) : PathPart(name, PartDrive));
      text.append(" not ready!");
      break;
    default:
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

std::string ShownErrorText(std::uint8_t kind, std::string_view name, bool whole) {
  std::string file(name);
  if (!whole) {
    // As PathPart's drive, name and extension, blanks kept.
    const std::size_t colon = name.find(':');
    const std::size_t drive = colon == std::string_view::npos ? 0 : colon + 1;
    const std::size_t sep = name.find_last_of("\\/");
    const std::size_t leaf = sep == std::string_view::npos ? 0 : sep + 1;
    // The later of the two offsets wins. "C:\my dir\a b.txt" has drive 2 and leaf 10 and gives
    // "C:a b.txt"; "C:a.txt" has no separator, so leaf is 0 and starting at drive keeps "C:" from
    // appearing twice.
    file =
        std::string(name.substr(0, drive)) + std::string(name.substr(leaf > drive ? leaf : drive));
  }
  // A std::string, so a path longer than PString::kCapacity still appears uncut in the messages
  // built here.
  std::string text;
  switch (IoError) {
    case IoFileNotFound:
    case IoPathNotFound:
      text = "File " + file + " not found!";
      break;
    // With code 0 DosErrorText returns an empty text, so the result is empty too; whole has no
    // effect on these three cases.
    case 0:
    case IoDiskFull:
    case IoNotReady:
      // These name a disk or a device, not a file.
      text = DosErrorText(kind, name.substr(0, PString::kCapacity)).view();
      break;
    default:
      text = "Can't";
      text += KindWord(kind);
      text += file;
      text += ".";
      text += " Error DOS: ";
      text += ErrorNumber().view();
      text += "!";
      break;
  }
  return text;
}
