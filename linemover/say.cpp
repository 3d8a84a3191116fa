// Dollar-terminated output and the display form of file names.
#include "linemover/say.h"

#include <string>

#include "conlib/strings.h"
#include "filelib/lines.h"
#include "linemover/state.h"

void Say(std::string_view text) {
  std::string s(text);
  s.push_back('$');
  DosPrint(s.c_str());
}

PString NameForDisplay(std::string_view name, bool upper) {
  constexpr unsigned kShown = 45;
  PString s(name);
  if (s.size() > kShown) DeleteRange(s, 1, static_cast<unsigned>(s.size()) - kShown);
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
