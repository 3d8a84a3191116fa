// Teletype output as plain lines, for output that is no terminal: each line
// goes out once it is ended, as the screen shows it then, with no redraws,
// no carriage returns or backspaces and no bells.
#pragma once

#include <cstddef>
#include <map>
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
  // Takes a name in the host's own bytes, as wide on the screen as width
  // columns: it goes out as it is, not converted.
  void PutHost(std::string_view host, std::size_t width, std::string& out);
  // Appends the line begun and not ended (at the end of the output).
  void Finish(std::string& out);

 private:
  // What the line held at its last CR goes out on its own when the text
  // written since does not cover it.
  void Settle(std::string& out);
  // Cells of the line that hold host bytes instead of their code page 866 byte.
  using HostCells = std::map<std::size_t, std::string>;
  void Emit(std::string_view line, const HostCells& cells, std::string& out);
  // A new line: what was held goes out first when it is that long.
  void Wrap(std::string& out);

  std::string line_;    // the line being written, in code page 866
  HostCells cells_;     // ... and its cells of host bytes
  std::string before_;  // the line at its last CR, cut of its trailing blanks
  HostCells beforeCells_;
  std::size_t col_ = 0;
  std::size_t reach_ = 0;  // columns written since the last CR
};

}  // namespace platform
