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

void PlainLines::Emit(std::string_view line, const HostCells& cells, std::string& out) {
  line = Trimmed(line);
  if (line.empty()) return;
  // As the screen shows it, in the host's character set; in the C locale
  // the DOS bytes themselves. Cells of host bytes go out as they are.
  std::string glyphs;
  auto flush = [&] {
    if (!glyphs.empty()) out += charset::GlyphsForHost(glyphs);
    glyphs.clear();
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto cell = cells.find(i);
    if (cell != cells.end()) {
      flush();
      out += cell->second;
    } else if (!charset::Converting()) {
      out.push_back(line[i]);
    } else {
      glyphs += GlyphUtf8(static_cast<std::uint8_t>(line[i]));
    }
  }
  flush();
  out.push_back('\n');
}

void PlainLines::Settle(std::string& out) {
  if (reach_ > 0 && reach_ < before_.size()) {
    Emit(before_, beforeCells_, out);
    line_.resize(reach_);
    cells_.erase(cells_.lower_bound(reach_), cells_.end());
  }
  before_.clear();
  beforeCells_.clear();
}

void PlainLines::Wrap(std::string& out) {
  Settle(out);
  Emit(line_, cells_, out);
  line_.clear();
  cells_.clear();
  col_ = 0;
  reach_ = 0;
}

void PlainLines::Put(std::string_view text, std::string& out) {
  for (char ch : text) {
    switch (ch) {
      case '\r':
        Settle(out);
        before_ = Trimmed(line_);
        beforeCells_ = cells_;
        col_ = 0;
        reach_ = 0;
        break;
      case '\n':
        // The cursor keeps its column on the next row.
        Settle(out);
        Emit(line_, cells_, out);
        line_.assign(col_, ' ');
        cells_.clear();
        reach_ = 0;
        break;
      case '\b':
        if (col_ > 0) --col_;
        break;
      case '\a':
        break;
      default:
        if (col_ >= kMaxLine) Wrap(out);
        if (col_ >= line_.size()) line_.resize(col_ + 1, ' ');
        cells_.erase(col_);
        line_[col_++] = ch;
        reach_ = std::max(reach_, col_);
        break;
    }
  }
}

void PlainLines::PutHost(std::string_view host, std::size_t width, std::string& out) {
  if (width == 0) width = 1;
  if (col_ + width > kMaxLine) Wrap(out);
  if (col_ + width > line_.size()) line_.resize(col_ + width, ' ');
  // The first cell holds the name, the rest of its width nothing.
  for (std::size_t i = 0; i < width; ++i) {
    line_[col_ + i] = '_';
    cells_[col_ + i] = i == 0 ? std::string(host) : std::string();
  }
  col_ += width;
  reach_ = std::max(reach_, col_);
}

void PlainLines::Finish(std::string& out) {
  Wrap(out);
}

}  // namespace platform
