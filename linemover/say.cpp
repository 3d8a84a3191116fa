// Dollar-terminated output, the plain report and the display form of names.
#include "linemover/say.h"

#include <string>

#include "conlib/strings.h"
#include "filelib/lines.h"
#include "linemover/state.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/interrupts.h"
#include "platform/runtime/process.h"

namespace {

std::string ForHost(std::string_view text) {
  if (platform::charset::SameInHostSet(text)) return std::string(text);
  return platform::charset::MessageForHost(text);
}

}  // namespace

void Say(std::string_view text) {
  // Whole: a name may hold a '$', which DOS output would end the text at.
  platform::DosPrintWhole(text);
}

void SayPlain(std::string_view text) {
  // A break is taken here as DOS output takes it.
  platform::CheckBreak();
  platform::WriteStandardOutput(ForHost(text));
}

void SayToStandardError(std::string_view text) {
  platform::WriteStandardError(ForHost(text));
}

std::string Printable(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      out.push_back(c);
      continue;
    }
    out.push_back('\\');
    switch (b) {
      case '\t':
        out.push_back('t');
        break;
      case '\n':
        out.push_back('n');
        break;
      case '\r':
        out.push_back('r');
        break;
      case 0x1B:
        out.push_back('e');
        break;
      default:
        out.push_back('x');
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

PString NameForDisplay(std::string_view name, bool upper) {
  constexpr std::size_t kShown = 45;
  if (name.size() > kShown) name.remove_prefix(name.size() - kShown);
  PString s(name);
  if (!upper) return s;
  if (!Kelmith.TailAsHostBytes) {
    UpperStr(s);
    return s;
  }
  // Host bytes are no code page 866 text: only their Latin letters are
  // upper-cased, so that a character of several bytes stays whole.
  for (std::size_t i = 1; i <= s.size(); ++i)
    if (s.at(i) >= 'a' && s.at(i) <= 'z') s.at(i) = static_cast<char>(s.at(i) - 0x20);
  return s;
}
