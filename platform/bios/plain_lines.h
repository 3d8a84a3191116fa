// Teletype output as plain lines, for output that is no terminal: each line
// goes out once it is ended, as the screen shows it then, with no redraws,
// no carriage returns or backspaces and no bells.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class PlainLines {
 public:
  // Takes teletype text (code page 866 bytes; CR, LF, BS and BEL act as on
  // the screen) and appends every line it ends to out, as the screen's glyphs
  // in the host's character set (the DOS bytes in the C locale) and a LF.
  // Lines are cut of their trailing blanks; empty ones are left out. Text
  // written after a CR that does not cover what the line held leaves that
  // line as it was: it goes out first, and the new text as a line of its own.
  void Put(std::string_view text, std::string& out);
  // Appends the line begun and not ended (at the end of the output).
  void Finish(std::string& out);

 private:
  // What the line held at its last CR goes out on its own when the text
  // written since does not cover it.
  void Settle(std::string& out);
  void Emit(std::string_view line, std::string& out);

  std::string line_;    // the line being written, in code page 866
  std::string before_;  // the line at its last CR, cut of its trailing blanks
  std::size_t col_ = 0;
  std::size_t reach_ = 0;  // columns written since the last CR
};

}  // namespace platform
