// Teletype text as plain lines.
#include "plain_lines.h"

#include <algorithm>

#include "platform/runtime/charset.h"
#include "renderer.h"

namespace platform {

namespace {

// A longer line goes on as a line of its own, so that memory stays bounded.
constexpr std::size_t kMaxLine = 4096;

std::string_view Trimmed(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return s.substr(0, n);
}

}  // namespace

void PlainLines::Emit(std::string_view line, std::string& out) {
  line = Trimmed(line);
  if (line.empty()) return;
  // As the screen shows it, in the host's character set; in the C locale
  // the DOS bytes themselves.
  if (!charset::Converting()) {
    out += line;
  } else {
    std::string glyphs;
    for (char ch : line) glyphs += GlyphUtf8(static_cast<std::uint8_t>(ch));
    out += charset::GlyphsForHost(glyphs);
  }
  out.push_back('\n');
}

void PlainLines::Settle(std::string& out) {
  if (reach_ > 0 && reach_ < before_.size()) {
    Emit(before_, out);
    line_.resize(reach_);
  }
  before_.clear();
}

void PlainLines::Put(std::string_view text, std::string& out) {
  for (char ch : text) {
    switch (ch) {
      case '\r':
        Settle(out);
        before_ = Trimmed(line_);
        col_ = 0;
        reach_ = 0;
        break;
      case '\n':
        // The cursor keeps its column on the next row.
        Settle(out);
        Emit(line_, out);
        line_.assign(col_, ' ');
        reach_ = 0;
        break;
      case '\b':
        if (col_ > 0) --col_;
        break;
      case '\a':
        break;
      default:
        if (col_ >= kMaxLine) {
          Settle(out);
          Emit(line_, out);
          line_.clear();
          col_ = 0;
          reach_ = 0;
        }
        if (col_ >= line_.size()) line_.resize(col_ + 1, ' ');
        line_[col_++] = ch;
        reach_ = std::max(reach_, col_);
        break;
    }
  }
}

void PlainLines::Finish(std::string& out) {
  Settle(out);
  Emit(line_, out);
  line_.clear();
  col_ = 0;
  reach_ = 0;
}

}  // namespace platform
