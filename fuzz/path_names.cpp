// PathPart, FullPathName and ApplyMask against a plain transcription of
// their rules (positions of the first ':', the last separator and the last
// '.'; the defaults; the '?' and '*' merge). No result exceeds 255
// characters: one that would is refused with error 3 and is empty, except
// that a current directory that would make it so is left out ("C:NAME").
//
// Then the names' way between the host's character set (the C locale,
// UTF-8, KOI8-R or CP1251) and code page 866: a host text that converts comes
// back as it was, and so does a DOS text; the DOS name a host name is listed
// under is a valid 8.3 name with the host name's key, and its aliases are
// valid 8.3 names.
#include <cstdint>
#include <string>

#include "conlib/strings.h"
#include "filelib/ioerror.h"
#include "filelib/paths.h"
#include "fuzz_support.h"
#include "platform/dos/dos.h"
#include "platform/dos/names/state.h"
#include "platform/runtime/charset.h"
#include "platform/testing/seams.h"

namespace {

// Positions are 1-based and inclusive, with 0 for a character not found: Sub("A:XY", 1, 2) is
// "A:". An end past the string is pulled back to its last character.
std::string Sub(std::string_view s, std::size_t x, std::size_t y) {
  if (x == 0 || y < x || x > s.size()) return {};
  return std::string(s.substr(x - 1, std::min(y, s.size()) - x + 1));
}

std::string NoBlanks(std::string s) {
  std::erase(s, ' ');
  return s;
}

// Marks the first ':' (c), the last separator (b) and the last '.' (d), then cuts between them.
// For C:\DIR\A.TXT they are 2, 7 and 9, giving "C:", "\DIR\", "A" and ".TXT".
std::string RefPathPart(std::string_view s, std::uint16_t parts) {
  s = s.substr(0, 255);
  const std::size_t len = s.size();
  std::size_t c = 0, b = 0, d = 0;
  for (std::size_t i = 1; i <= len && !c; ++i)
    if (s[i - 1] == ':') c = i;
  for (std::size_t i = 1; i <= len; ++i) {
    if (s[i - 1] == '\\' || s[i - 1] == '/') b = i;
    if (s[i - 1] == '.') d = i;
  }
  std::string r;
  if ((parts & 0xF000) && c) r += Sub(s, 1, c);
  if ((parts & 0x0F00) && b) r += Sub(s, c + 1, b);
  // With no separator the name starts right after the drive. This has to follow the directory test
  // above, which needs b still 0 to know there is no directory.
  if (b == 0) b = c;
  if (d <= b) d = 0;  // a '.' before the last separator starts no extension
  if (d) {
    if (parts & 0x00F0) r += Sub(s, b + 1, d - 1);
    if (parts & 0x000F) r += Sub(s, d, len);
  } else if (parts & 0x00F0) {
    r += Sub(s, b + 1, len);
  }
  // Parts can overlap (a ':' after the last separator): the result is cut.
  return NoBlanks(r).substr(0, 255);
}

std::string Upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(UpperChar(static_cast<unsigned char>(ch)));
  return s;
}

std::string RefFullPathName(std::string_view name, std::string_view def, bool& dosAsked,
                            std::uint8_t& dosCode) {
  dosAsked = false;
  // A device is a bare device name, or one with a final colon.
  std::string t = Upper(RefPathPart(name, PartName));
  std::string bare = name.empty() || name.back() != ':'
                         ? std::string("-")
                         : Upper(std::string(name.substr(0, name.size() - 1)));
  for (std::string_view dev : DeviceNames) {
    if (t == dev && RefPathPart(name, PartExt).empty()) return t;
    if (bare == dev) return bare;
  }
  std::string r = RefPathPart(name, PartDrive);
  if (r.empty()) r = RefPathPart(def, PartDrive);
  if (r.empty()) r = std::string(1, static_cast<char>('A' + platform::DosCurrentDrive())) + ":";
  r = Upper(r);
  std::string rest = RefPathPart(name, PartDir);
  if (rest.empty()) rest = RefPathPart(def, PartDir);
  std::string current;
  if (rest.empty()) {
    dosAsked = true;
    std::string dir;
    dosCode = platform::DosCurrentDir(
        static_cast<std::uint8_t>(static_cast<unsigned char>(r[0]) - 0x40), dir);
    if (dosCode == 0) {
      current = "\\" + dir;
      if (current.back() != '\\') current += '\\';
    }
  }
  t = RefPathPart(name, PartName);
  if (t.empty()) t = RefPathPart(def, PartName);
  rest += Upper(t);
  t = RefPathPart(name, PartExt);
  if (t.empty()) t = RefPathPart(def, PartExt);
  rest += t;
  // The current directory is left out of a name it would make too long.
  if (r.size() + current.size() + rest.size() <= 255) r += current;
  return Upper(r + rest);
}

// Mask and name advance by the same index, so a literal also uses up a place of the name: "A?C*"
// on "wxyz1" gives "AxCz1". Mask text after a '*' is ignored.
std::string Merge(std::string_view mask, std::string_view name) {
  std::string r;
  for (std::size_t j = 0; j < mask.size(); ++j) {
    if (mask[j] == '?') {
      if (j < name.size()) r += name[j];
    } else if (mask[j] == '*') {
      if (j < name.size()) r += name.substr(j);
      break;
    } else {
      r += mask[j];
    }
  }
  return r;
}

std::string RefApplyMask(std::string_view mask, std::string_view name) {
  return RefPathPart(mask, PartDrive | PartDir) +
         Merge(RefPathPart(mask, PartName), RefPathPart(name, PartName)) +
         Merge(RefPathPart(mask, PartExt), RefPathPart(name, PartExt));
}

void CheckCharset(std::string_view host, std::string_view dos) {
  using platform::charset::Outcome;
  namespace cs = platform::charset;
  std::string d, back;
  const Outcome o = cs::HostToDos(host, d, '_');
  if (!cs::Converting())
    fuzz::Check(o == Outcome::Converted && d == host, "C locale changed", host);
  if (o == Outcome::Converted) {
    fuzz::Check(d.size() <= host.size(), "DOS spelling longer than the host's", host);
    fuzz::Check(cs::DosToHost(d, back, '?') == Outcome::Converted && back == host,
                "host text does not come back", host);
    fuzz::Check(cs::TailForDos(host) == d, "tail differs from the text", host);
  }
  std::string h;
  if (cs::DosToHost(dos, h, '?') == Outcome::Converted)
    fuzz::Check(cs::HostToDos(h, back, '_') == Outcome::Converted && back == dos,
                "DOS text does not come back", dos);

  const std::string plain = platform::PlainDosName(host);
  if (!plain.empty()) {
    fuzz::Check(platform::IsValidDosName(plain), "plain name not 8.3", host);
    fuzz::Check(platform::MatchKey(plain) == platform::HostKey(host), "plain name's key", host);
  }
  for (unsigned n : {0u, 1u, 999u}) {
    const std::string alias = platform::names::AliasFor(host, n);
    fuzz::Check(platform::IsValidDosName(alias) && platform::FoldName(alias) == alias,
                "alias not an upper-case 8.3 name", host);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint16_t parts = in.Word();
  const std::string_view a = in.Take(in.Byte());
  const std::string_view b = in.Take(in.Byte());

  fuzz::Check(PathPart(a, parts).view() == RefPathPart(a, parts), "PathPart", a);

  IoError = 77;
  bool asked = false;
  std::uint8_t code = 0;
  const std::string fullWant = RefFullPathName(a, b, asked, code);
  IoError = 77;
  const PString full = FullPathName(a, b);
  if (fullWant.size() > 255) {
    fuzz::Check(full.empty() && IoError == 3, "FullPathName too long", a);
  } else {
    fuzz::Check(full.view() == fullWant, "FullPathName", a);
    fuzz::Check(IoError == (asked ? code : 77), "FullPathName IoError", a);
  }

  IoError = 77;
  const PString applied = ApplyMask(a, b);
  const std::string applyWant = RefApplyMask(a, b);
  if (applyWant.size() > 255) {
    fuzz::Check(applied.empty() && IoError == 3, "ApplyMask too long", a);
  } else {
    fuzz::Check(applied.view() == applyWant, "ApplyMask", a);
    fuzz::Check(IoError == 77, "ApplyMask touched IoError", a);
  }

  // A byte behind the rest picks the host's set (none: the C locale).
  static constexpr const char* kSets[] = {"", "UTF-8", "KOI8-R", "CP1251"};
  static std::size_t inUse = 0;
  const std::size_t set = in.Byte() % std::size(kSets);
  if (set != inUse) {
    fuzz::Check(platform::UseHostCharset(kSets[set]), "no such set", kSets[set]);
    inUse = set;
  }
  CheckCharset(a, b);
  return 0;
}
