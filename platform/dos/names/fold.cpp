// The rules of DOS names: upper-casing, the characters and the 8.3 form DOS
// allows, the device names, how host names are spelled in code page 866 and
// back, and how host paths are joined.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/runtime/charset.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/dos_devices.h"
#include "state.h"

namespace platform {

namespace names {

// The characters DOS allows in an upper-case name: letters, digits, a few
// signs, and every byte from 80h up (the code page's letters and the rest).
bool IsDosNameChar(unsigned char c) {
  static constexpr auto kAllowed = [] {
    std::array<bool, 256> a{};
    for (int c = 'A'; c <= 'Z'; ++c) a[c] = true;
    for (int c = '0'; c <= '9'; ++c) a[c] = true;
    for (char c : std::string_view("!#$%&'()-@^_`{}~")) a[static_cast<unsigned char>(c)] = true;
    for (int c = 0x80; c <= 0xFF; ++c) a[c] = true;
    return a;
  }();
  return kAllowed[c];
}

}  // namespace names

using names::IsDosNameChar;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

unsigned char FoldChar(unsigned char c) {
  return codepage::Upper(c);
}

std::string FoldName(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(FoldChar(static_cast<unsigned char>(c)));
  return r;
}

unsigned char MatchChar(unsigned char c) {
  return codepage::UpperWithYo(c);
}

std::string MatchKey(std::string_view dos) {
  std::string r(dos);
  for (char& c : r) c = static_cast<char>(MatchChar(static_cast<unsigned char>(c)));
  return r;
}

Spelling DosSpelling(std::string_view host, std::string& dos) {
  switch (charset::HostToDos(host, dos, '_')) {
    case charset::Outcome::Converted:
      return Spelling::Converted;
    case charset::Outcome::Missing:
      return Spelling::Lossy;
    case charset::Outcome::Invalid:
      break;
  }
  dos.assign(host);
  return Spelling::AsBytes;
}

std::string CompareSpelling(std::string_view host) {
  std::string dos;
  if (DosSpelling(host, dos) == Spelling::Lossy) dos.assign(host);
  return dos;
}

std::string HostKey(std::string_view host) {
  return MatchKey(CompareSpelling(host));
}

std::string PlainDosName(std::string_view host) {
  std::string dos;
  if (DosSpelling(host, dos) == Spelling::Lossy) return std::string();
  std::string upper = FoldName(dos);
  return IsValidDosName(upper) ? upper : std::string();
}

std::string HostSpelling(std::string_view dos) {
  std::string host;
  if (charset::DosToHost(dos, host, '?') != charset::Outcome::Converted) host.assign(dos);
  return host;
}

std::string_view StripFinalDots(std::string_view s) {
  if (s.find_first_not_of('.') == std::string_view::npos) return s;
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

bool IsValidDosName(std::string_view upper) {
  std::size_t dot = upper.find('.');
  std::string_view name = upper.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : upper.substr(dot + 1);
  if (name.empty() || name.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : name)
    if (!IsDosNameChar(static_cast<unsigned char>(c))) return false;
  for (char c : ext)
    if (!IsDosNameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

Device DeviceOf(std::string_view leaf) {
  // Only the bare name is a device, with or without a final colon: on Linux
  // CON.TXT or NUL.LOG is an ordinary file that a search lists.
  std::string_view part = leaf;
  if (!part.empty() && part.back() == ':') part.remove_suffix(1);
  // Every device name has three or four characters.
  if (part.size() < 3 || part.size() > 4) return Device::None;
  std::string name = FoldName(part);
  if (!IsDosDeviceName(name)) return Device::None;
  if (name == "NUL") return Device::Nul;
  if (name == "CON") return Device::Con;
  return Device::NotReady;
}

std::string FinalComponentKey(std::string_view dosName) {
  std::size_t cut = dosName.find_last_of("\\/:");
  std::string_view leaf = cut == std::string_view::npos ? dosName : dosName.substr(cut + 1);
  return FoldName(StripFinalDots(leaf));
}

std::string JoinHost(const std::string& dir, std::string_view leaf) {
  if (dir.empty() || dir == ".") return std::string(leaf);
  std::string r = dir;
  if (r.back() != '/') r.push_back('/');
  r.append(leaf);
  return r;
}

}  // namespace platform
