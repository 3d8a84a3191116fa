// String operations on length-prefixed strings.
#include "strings.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/codepage.h"

// Searches, edits and word lookups work on 1-based positions, where 0 as a result means nothing
// was found. Inputs are cut to 255 bytes first, so positions and lengths fit a PString. ReplaceAll
// is built from PosFrom, DeleteRange and InsertAt, and GetWord from WordBounds. CodePageMode
// steers upper-casing and WordDelimiters steers word splitting, both at the moment of the call.
std::uint8_t CodePageMode = 1;

namespace {
const PString kBlank(" ");

std::string_view Cut(std::string_view s) {
  return s.substr(0, std::min<std::size_t>(s.size(), 255));
}
}  // namespace

const PString* WordDelimiters = &kBlank;

unsigned char UpperChar(unsigned char c) {
  if (CodePageMode == 0) return platform::codepage::UpperLatin(c);
  if (CodePageMode == 1) return platform::codepage::Upper(c);
  c = platform::codepage::UpperLatin(c);
  // In this layout capitals stand 20h below their lower case, so D0h becomes B0h; the pair F1h and
  // F0h is handled apart.
  if (c >= 0xD0 && c <= 0xEF) return static_cast<unsigned char>(c - 0x20);
  if (c == 0xF1) return 0xF0;
  return c;
}

void UpperStr(PString& s) {
  for (std::size_t i = 0; i < s.len; ++i)
    s.data[i] = static_cast<char>(UpperChar(static_cast<unsigned char>(s.data[i])));
}

PString RepeatChar(char ch, std::uint8_t count) {
  PString r;
  std::memset(r.data, static_cast<unsigned char>(ch), count);
  r.len = count;
  return r;
}

PString& CopyRange(std::string_view src, unsigned from, unsigned to, PString& dest,
                   unsigned maxLen) {
  src = Cut(src);
  if (from == 0) from = 1;  // callers pass at least 1; 0 would read before the string
  if (from > src.size()) {
    dest.clear();
    return dest;
  }
  to = std::min<unsigned>(to, static_cast<unsigned>(src.size()));
  if (to < from) {
    dest.clear();
    return dest;
  }
  // Both ends are included: 3 to 5 copies three characters from offset 2. The source may lie
  // inside dest, as assign moves overlapping bytes correctly.
  dest.assign(src.substr(from - 1, to - from + 1), maxLen);
  return dest;
}

PString& InsertAt(std::string_view src, unsigned pos, PString& dest, unsigned maxLen) {
  src = Cut(src);
  if (pos == 0) pos = 1;
  // A position past the end means appending.
  pos = std::min<unsigned>(pos, dest.len + 1u);
  if (src.empty() || pos > maxLen) return dest;
  // The result is built apart because src may view dest. Overflow drops the tail: "XY" put at 3 in
  // "abcd" with maxLen 5 gives "abXYc".
  PString r;
  r.assign(dest.view().substr(0, pos - 1), maxLen);
  r.append(src, maxLen);
  r.append(dest.view().substr(pos - 1), maxLen);
  dest = r;
  return dest;
}

PString& DeleteRange(PString& s, unsigned from, unsigned to) {
  if (from == 0) from = 1;
  if (s.empty() || to < from || from > s.len) return s;
  // Handling a range that reaches the end here keeps the tail length below from going negative.
  if (to >= s.len) {
    s.len = static_cast<std::uint8_t>(from - 1);
    return s;
  }
  // Deleting 2 to 4 from "abcdef" moves "ef" to offset 1 and leaves length 3, "aef".
  std::memmove(s.data + from - 1, s.data + to, s.len - to);
  s.len = static_cast<std::uint8_t>(s.len - (to - from + 1));
  return s;
}

unsigned PosFrom(std::string_view pattern, std::string_view s, unsigned start) {
  pattern = Cut(pattern);
  s = Cut(s);
  if (start == 0) start = 1;
  if (pattern.empty() || pattern.size() > s.size()) return 0;
  // The last possible start is size minus pattern length plus 1; the size check before it keeps
  // this subtraction from wrapping.
  if (start > s.size() - pattern.size() + 1) return 0;
  std::size_t at = s.find(pattern, start - 1);
  return at == std::string_view::npos ? 0 : static_cast<unsigned>(at + 1);
}

// The result is the position of the match's last character: "bc" in "abcabc" with start 5 gives 3,
// as the later match ends at 6.
unsigned PosBack(std::string_view pattern, std::string_view s, unsigned start) {
  pattern = Cut(pattern);
  s = Cut(s);
  start = std::min<unsigned>(start, static_cast<unsigned>(s.size()));
  if (pattern.empty() || pattern.size() > s.size() || start < pattern.size()) return 0;
  // The last occurrence that ends at or before start begins at or before start - len.
  std::size_t at = s.rfind(pattern, start - pattern.size());
  return at == std::string_view::npos ? 0 : static_cast<unsigned>(at + pattern.size());
}

PString& ReplaceAll(std::string_view oldText, std::string_view newText, PString& s) {
  oldText = Cut(oldText);
  newText = Cut(newText);
  // Copy first: the texts may be views into s itself.
  const PString oldCopy(oldText), newCopy(newText);
  unsigned p = PosFrom(oldCopy, s, 1);
  while (p > 0) {
    DeleteRange(s, p, p + static_cast<unsigned>(oldCopy.size()) - 1);
    InsertAt(newCopy, p, s, 255);
    // The search resumes behind the inserted text, so replacing "a" by "aa" ends: "aba" becomes
    // "aabaa".
    unsigned next = p + static_cast<unsigned>(newCopy.size());
    p = next > s.size() ? 0 : PosFrom(oldCopy, s, next);
  }
  return s;
}

PString AsciizToStr(const char* buf) {
  PString r;
  std::size_t n = 0;
  while (n < 255 && buf[n] != '\0') ++n;
  r.assign(std::string_view(buf, n));
  return r;
}

std::uint8_t IsDelimiter(char ch) {
  return WordDelimiters->view().find(ch) != std::string_view::npos ? 1 : 0;
}

// A run of delimiters counts as one separator, and start and len stay 0 when there is no such
// word. With blanks, word 2 of "  ab cd" has start 6 and len 2.
void WordBounds(std::string_view s, unsigned n, unsigned& start, unsigned& len) {
  s = Cut(s);
  start = 0;
  len = 0;
  if (n == 0) return;
  unsigned word = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsDelimiter(s[i])) ++i;
    // Trailing delimiters do not open another word.
    if (i == s.size()) break;
    std::size_t b = i;
    while (i < s.size() && !IsDelimiter(s[i])) ++i;
    if (++word == n) {
      start = static_cast<unsigned>(b + 1);
      len = static_cast<unsigned>(i - b);
      return;
    }
  }
}

PString GetWord(std::string_view s, unsigned n) {
  unsigned start, len;
  WordBounds(s, n, start, len);
  PString r;
  // Without the length test a missing word's start of 0 would wrap and make substr throw.
  if (len) r.assign(Cut(s).substr(start - 1, len));
  return r;
}
