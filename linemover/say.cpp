// Dollar-terminated output and the display form of file names.
#include "linemover/say.h"

#include <string>

#include "conlib/strings.h"
#include "filelib/lines.h"

void Say(std::string_view text) {
  std::string s(text);
  s.push_back('$');
  DosPrint(s.c_str());
}

PString NameForDisplay(std::string_view name, bool upper) {
  constexpr unsigned kShown = 45;
  PString s(name);
  if (s.size() > kShown) DeleteRange(s, 1, static_cast<unsigned>(s.size()) - kShown);
  if (upper) UpperStr(s);
  return s;
}
