// Splitting names into drive, directory, name and extension; full paths;
// target names from masks. '/' separates like '\' (names typed on Linux).
#include "paths.h"

#include <string>

#include "conlib/strings.h"
#include "filelib/ioerror.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::size_t kMaxName = 255;

bool IsSep(char c) {
  return c == '\\' || c == '/';
}

// S[from..to], 1-based and inclusive; empty when to < from.
std::string_view Range(std::string_view s, std::size_t from, std::size_t to) {
  if (from == 0 || to < from || from > s.size()) return {};
  return s.substr(from - 1, to - from + 1);
}

void AppendWithoutBlanks(std::string& r, std::string_view part) {
  for (char c : part)
    if (c != ' ') r.push_back(c);
}

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(UpperChar(static_cast<unsigned char>(c)));
  return r;
}

// The merge of a mask part with a name part: '?' takes the name's character
// at the same place, '*' the rest of the name part, anything else itself.
void Merge(std::string& r, std::string_view mask, std::string_view name) {
  for (std::size_t i = 0; i < mask.size(); ++i) {
    char m = mask[i];
    if (m == '?') {
      if (i < name.size()) r.push_back(name[i]);
    } else if (m == '*') {
      if (i < name.size()) r.append(name.substr(i));
      return;
    } else {
      r.push_back(m);
    }
  }
}

// A result that would not fit in 255 characters is an error, never a cut name.
PString Finish(const std::string& r) {
  if (r.size() > kMaxName) {
    IoError = IoPathNotFound;
    return PString();
  }
  return PString(r);
}

}  // namespace

bool IsDeviceName(std::string_view upperName) {
  return platform::IsDosDeviceName(upperName);
}

PString PathPart(std::string_view s, std::uint16_t parts) {
  if (s.size() > kMaxName) s = s.substr(0, kMaxName);
  const std::size_t len = s.size();
  std::size_t c = s.find(':');
  c = c == std::string_view::npos ? 0 : c + 1;
  std::size_t b = 0;
  for (std::size_t i = len; i > 0; --i)
    if (IsSep(s[i - 1])) {
      b = i;
      break;
    }
  std::string r;
  if ((parts & 0xF000) && c) AppendWithoutBlanks(r, Range(s, 1, c));
  if ((parts & 0x0F00) && b) AppendWithoutBlanks(r, Range(s, c + 1, b));
  if (b == 0) b = c;
  std::size_t d = s.rfind('.');
  d = d == std::string_view::npos ? 0 : d + 1;
  if (d <= b) d = 0;  // a '.' in a directory name starts no extension
  if (d) {
    if (parts & 0x00F0) AppendWithoutBlanks(r, Range(s, b + 1, d - 1));
    if (parts & 0x000F) AppendWithoutBlanks(r, Range(s, d, len));
  } else if (parts & 0x00F0) {
    AppendWithoutBlanks(r, Range(s, b + 1, len));
  }
  return PString(r);
}

PString FullPathName(std::string_view name, std::string_view def) {
  // A device is a bare device name in any directory, also with a final
  // colon; with an extension it names a file, as Linux has it.
  std::string t = Upper(PathPart(name, PartName));
  if (IsDeviceName(t) && PathPart(name, PartExt).empty()) return PString(t);
  if (!name.empty() && name.back() == ':' && IsDeviceName(Upper(name.substr(0, name.size() - 1))))
    return PString(Upper(name.substr(0, name.size() - 1)));

  std::string r(PathPart(name, PartDrive).view());
  if (r.empty()) r = PathPart(def, PartDrive).str();
  if (r.empty()) {
    r.push_back(static_cast<char>('A' + platform::DosCurrentDrive()));
    r.push_back(':');
  }
  r = Upper(r);

  t = PathPart(name, PartDir).str();
  if (t.empty()) t = PathPart(def, PartDir).str();
  std::string current;  // the current directory, when the name has none
  if (t.empty()) {
    std::string dir;
    std::uint8_t drive = static_cast<std::uint8_t>(static_cast<unsigned char>(r[0]) - 0x40);
    std::uint8_t code = platform::DosCurrentDir(drive, dir);
    IoError = code;
    if (code == 0) {
      current = "\\" + dir;
      if (current.back() != '\\') current.push_back('\\');
    }
  }
  std::string rest = t;
  t = PathPart(name, PartName).str();
  if (t.empty()) t = PathPart(def, PartName).str();
  rest += Upper(t);

  t = PathPart(name, PartExt).str();
  if (t.empty()) t = PathPart(def, PartExt).str();
  rest += t;
  // A current directory too deep for a name of 255 characters is left out:
  // the drive alone stands for it ("C:A.TXT"), which names the same file.
  if (r.size() + current.size() + rest.size() <= kMaxName) r += current;
  r += rest;
  return Finish(Upper(r));
}

PString ApplyMask(std::string_view mask, std::string_view name) {
  std::string r(PathPart(mask, PartDrive | PartDir).view());
  Merge(r, PathPart(mask, PartName), PathPart(name, PartName));
  Merge(r, PathPart(mask, PartExt), PathPart(name, PartExt));
  return Finish(r);
}

bool HasWildcards(std::string_view s) {
  return s.find_first_of("*?") != std::string_view::npos;
}

bool HoldsControlCharacter(std::string_view name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string ApplyMaskToLongName(std::string_view maskLeaf, std::string_view longName) {
  auto split = [](std::string_view s, std::string_view& name, std::string_view& ext) {
    const std::size_t dot = s.rfind('.');
    name = dot == std::string_view::npos ? s : s.substr(0, dot);
    ext = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
    return dot != std::string_view::npos;
  };
  std::string_view maskName, maskExt, name, ext;
  const bool maskDot = split(maskLeaf, maskName, maskExt);
  split(longName, name, ext);
  std::string r;
  Merge(r, maskName, name);
  if (maskDot) {
    std::string e;
    Merge(e, maskExt, ext);
    if (!e.empty()) r += "." + e;
  }
  return r;
}
