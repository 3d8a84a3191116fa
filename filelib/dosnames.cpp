// The library's start-up, the heap failure hook, the DOS form of names and
// the name-based DOS services.
#include "dosnames.h"

#include "filelib/ioerror.h"
#include "platform/dos/dos.h"
#include "platform/runtime/heap.h"

namespace {

bool IsSep(char c) {
  return c == '\\' || c == '/';
}

// The DOS error of a name that cannot be passed on whole.
constexpr std::uint8_t kNameTooLong = IoPathNotFound;

bool keepBlanks = false;

}  // namespace

void InitFileLibrary() {
  platform::SetHeapErrorFunc(&HeapErrorHook);
}

std::uint8_t HeapErrorHook(std::uint32_t size) {
  if (size > 0) {
    IoError = IoNoMemory;
    return 1;
  }
  IoError = 0;
  return 2;
}

DosName MakeDosName(std::string_view name) {
  DosName r;
  std::size_t n = 0;
  unsigned separators = 0;
  for (char c : name) {
    if (c == ' ' && !keepBlanks) continue;
    if (n >= r.text.size() - 1) {
      r.text[0] = '\0';
      r.tooLong = true;
      return r;
    }
    if (IsSep(c)) ++separators;
    r.text[n++] = c;
  }
  if (separators > 1 && n > 0 && IsSep(r.text[n - 1])) --n;
  r.text[n] = '\0';
  return r;
}

void KeepBlanksInNames(bool on) {
  keepBlanks = on;
}

void DriveOfName(const char* name, std::uint8_t& drive, std::uint8_t& error) {
  error = 0;
  char first = name[0];
  bool colon = first != '\0' && name[1] == ':';
  if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) {
    if (colon) {
      // Clearing bit 20h folds lower case to upper, so 'c' and 'C' both give drive 2.
      drive = static_cast<std::uint8_t>((first & ~0x20) - 'A');
      return;
    }
  } else if (first != '\0' && first != ':' && colon) {
    error = 15;
    return;
  }
  drive = platform::DosCurrentDrive();
}

std::uint16_t GetFileAttr(std::string_view name) {
  DosName dn = MakeDosName(name);
  std::uint16_t attr = 0;
  std::uint8_t code = dn.tooLong ? kNameTooLong : platform::DosGetAttr(dn.c_str(), attr);
  IoError = code;
  // Code 2 returns 0202h; the nonzero high byte sets errors apart from attributes.
  if (code) return static_cast<std::uint16_t>(code | (code << 8));
  return attr & 0xFF;
}

void SetFileAttr(std::string_view name, std::uint8_t attr) {
  DosName dn = MakeDosName(name);
  IoError = dn.tooLong ? kNameTooLong : platform::DosSetAttr(dn.c_str(), attr);
}

bool FileExists(std::string_view name, std::uint8_t attrs) {
  std::uint16_t attr = GetFileAttr(name);
  if (IoError == IoFileNotFound || IoError == IoPathNotFound) {
    IoError = 0;
    return false;
  }
  if (IoError) return false;
  return (attr & attrs & AttrAnyEntry) != 0;
}

void RenameFile(std::string_view oldName, std::string_view newName, std::uint8_t attrs) {
  if (!FileExists(oldName, attrs)) {
    if (IoError == 0) IoError = IoFileNotFound;
    return;
  }
  DosName to = MakeDosName(newName);
  DosName from = MakeDosName(oldName);
  if (to.tooLong || from.tooLong) {
    IoError = kNameTooLong;
    return;
  }
  std::uint8_t newDrive = 0, oldDrive = 0, error = 0;
  DriveOfName(to.c_str(), newDrive, error);
  if (error) {
    IoError = error;
    return;
  }
  DriveOfName(from.c_str(), oldDrive, error);
  if (error) {
    IoError = error;
    return;
  }
  if (newDrive != oldDrive) {
    IoError = IoNotSameDevice;
    return;
  }
  IoError = platform::DosRename(from.c_str(), to.c_str());
}

void EraseFile(std::string_view name, std::uint8_t attrs) {
  std::uint16_t attr = GetFileAttr(name);
  if (IoError) return;
  std::uint8_t m = attr & attrs & AttrAnyEntry;
  if (m == 0) {
    IoError = IoFileNotFound;
    return;
  }
  DosName dn = MakeDosName(name);
  IoError =
      (m & AttrDirectory) ? platform::DosRemoveDir(dn.c_str()) : platform::DosDelete(dn.c_str());
}

void KeepFile(std::string_view name) {
  DosName dn = MakeDosName(name);
  if (!dn.tooLong) platform::DosKeep(dn.c_str());
}

std::string KeptName(std::string_view name) {
  DosName dn = MakeDosName(name);
  return dn.tooLong ? std::string() : platform::DosKeptName(dn.c_str());
}

PString HostPathName(const std::string& hostPath) {
  std::string dos;
  IoError = platform::DosNameOfHostPath(hostPath, dos);
  if (IoError == 0 && dos.size() > PString::kCapacity) IoError = kNameTooLong;
  return IoError == 0 ? PString(dos) : PString();
}

std::string HostNameOf(std::string_view name) {
  DosName dn = MakeDosName(name);
  std::string hostName;
  IoError = dn.tooLong ? kNameTooLong : platform::DosHostName(dn.c_str(), hostName);
  return IoError == 0 ? hostName : std::string();
}

PString NameForNew(std::string_view dosDir, std::string_view hostLeaf, std::string_view dosAsWell) {
  std::string dos;
  IoError = platform::DosNameForNew(std::string(dosDir), hostLeaf, dosAsWell, dos);
  if (IoError == 0 && dos.size() > PString::kCapacity) IoError = kNameTooLong;
  return IoError == 0 ? PString(dos) : PString();
}

PString GetProgramPath() {
  return PString(platform::ProgramPath());
}
