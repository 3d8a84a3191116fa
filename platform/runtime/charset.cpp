// The host's set and the conversions, through the C library's iconv: one
// descriptor each way, and one from the host's set to UTF-32 that tells a
// character code page 866 lacks from bytes that are no text at all. Text of
// plain ASCII, which every host set here spells as code page 866 does,
// passes without a call.
#include "charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <string>

namespace platform::charset {

namespace {

constexpr const char* kDosSet = "IBM866";
const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);

struct Converters {
  bool on = false;
  bool asciiKept = false;  // the host set spells 00h-7Fh as ASCII does
  iconv_t toDos = kClosed;
  iconv_t toHost = kClosed;
  iconv_t toWide = kClosed;
  bool utf8 = false;           // the host set is UTF-8
  iconv_t fromUtf8 = kClosed;  // for the screen's glyphs, in a host set of one byte
};
Converters g;

void CloseAll() {
  for (iconv_t* cd : {&g.toDos, &g.toHost, &g.toWide, &g.fromUtf8}) {
    if (*cd != kClosed) ::iconv_close(*cd);
    *cd = kClosed;
  }
  g.on = false;
  g.asciiKept = false;
  g.utf8 = false;
}

// A set's name as names of sets are compared: upper case, no '-' or '_'.
std::string SetKey(std::string_view name) {
  std::string k;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    k.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c);
  }
  return k;
}

// The sets whose text is code page 866 byte for byte: the C locale's ASCII
// and code page 866 itself.
bool NeedsNoConversion(std::string_view name) {
  const std::string k = SetKey(name);
  return k.empty() || k == "ANSIX3.41968" || k == "ASCII" || k == "USASCII" || k == "IBM866" ||
         k == "CP866" || k == "866";
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The number of bytes of the host character that in starts with, 0 when in
// starts with no character of the host's set.
std::size_t HostCharLength(const char* in, std::size_t left) {
  ::iconv(g.toWide, nullptr, nullptr, nullptr, nullptr);
  char wide[4];
  char* src = const_cast<char*>(in);
  char* dst = wide;
  std::size_t room = sizeof wide;
  const std::size_t before = left;
  // Room for one character only: the call stops behind the first, and takes
  // nothing when the bytes start no character.
  ::iconv(g.toWide, &src, &left, &dst, &room);
  return before - left;
}

// Runs cd over in into out. A character cd cannot convert is looked at by
// skip, which answers its length in bytes (it then stands as standIn), or 0
// when the input is no text.
template <typename Skip>
Outcome Run(iconv_t cd, std::string_view in, std::string& out, char standIn, Skip skip) {
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.assign(in.size() * 3 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  std::size_t used = 0;
  Outcome outcome = Outcome::Converted;
  while (left > 0) {
    char* dst = out.data() + used;
    std::size_t room = out.size() - used;
    const std::size_t r = ::iconv(cd, &src, &left, &dst, &room);
    used = static_cast<std::size_t>(dst - out.data());
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    const std::size_t n = skip(src, left);
    if (n == 0) return Outcome::Invalid;
    if (used == out.size()) out.resize(out.size() * 2);
    out[used++] = standIn;
    src += n;
    left -= n;
    outcome = Outcome::Missing;
  }
  out.resize(used);
  return outcome;
}

}  // namespace

std::string LocaleSet() {
  // The locale is read, not kept: the rest of the program goes on in the C
  // locale, so that nothing else changes with the user's settings.
  const char* old = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = old ? old : "C";
  std::string name;
  if (std::setlocale(LC_CTYPE, "")) {
    const char* set = ::nl_langinfo(CODESET);
    if (set) name = set;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return name;
}

bool UseSet(std::string_view name) {
  CloseAll();
  if (NeedsNoConversion(name)) return true;
  const std::string host(name);
  g.toDos = ::iconv_open(kDosSet, host.c_str());
  g.toHost = ::iconv_open(host.c_str(), kDosSet);
  g.toWide = ::iconv_open("UTF-32LE", host.c_str());
  g.utf8 = SetKey(name) == "UTF8";
  if (!g.utf8) g.fromUtf8 = ::iconv_open(host.c_str(), "UTF-8");
  if (g.toDos == kClosed || g.toHost == kClosed || g.toWide == kClosed ||
      (!g.utf8 && g.fromUtf8 == kClosed)) {
    CloseAll();
    return false;
  }
  g.on = true;
  // Every host set a locale names is ASCII below 80h in practice; one that is
  // not goes through the converter for every text.
  std::string ascii, back;
  for (int c = 1; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
  g.asciiKept =
      Run(g.toHost, ascii, back, '?', [](const char*, std::size_t) { return std::size_t{0}; }) ==
          Outcome::Converted &&
      back == ascii;
  return true;
}

bool Converting() {
  return g.on;
}

namespace {

// UTF-8 text with the letters code page 866 has composed: a Cyrillic letter
// followed by a combining diaeresis or breve (as macOS writes ё and й) is
// the one letter, so that a name so written is spelled, shown and matched as
// one written composed.
std::string Composed(std::string_view utf8) {
  struct Pair {
    const char* base;  // the letter, UTF-8
    char mark;         // second byte of the combining mark (CC 86 breve, CC 88 diaeresis)
    const char* one;   // the composed letter
  };
  static constexpr Pair kPairs[] = {
      {"\xd0\xb5", '\x88', "\xd1\x91"},  // е ̈  ё
      {"\xd0\x95", '\x88', "\xd0\x81"},  // Е ̈  Ё
      {"\xd0\xb8", '\x86', "\xd0\xb9"},  // и ̆  й
      {"\xd0\x98", '\x86', "\xd0\x99"},  // И ̆  Й
      {"\xd1\x83", '\x86', "\xd1\x9e"},  // у ̆  ў
      {"\xd0\xa3", '\x86', "\xd0\x8e"},  // У ̆  Ў
      {"\xd1\x96", '\x88', "\xd1\x97"},  // і ̈  ї
      {"\xd0\x86", '\x88', "\xd0\x87"},  // І ̈  Ї
  };
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (i + 3 < utf8.size() && utf8[i + 2] == '\xcc') {
      const Pair* hit = nullptr;
      for (const Pair& p : kPairs)
        if (utf8[i] == p.base[0] && utf8[i + 1] == p.base[1] && utf8[i + 3] == p.mark) hit = &p;
      if (hit) {
        out += hit->one;
        i += 3;
        continue;
      }
    }
    out.push_back(utf8[i]);
  }
  return out;
}

bool HasCombiningMark(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == '\xcc' && (s[i + 1] == '\x86' || s[i + 1] == '\x88')) return true;
  return false;
}

}  // namespace

Outcome HostToDos(std::string_view host, std::string& dos, char standIn) {
  if (SameInHostSet(host)) {
    dos.assign(host);
    return Outcome::Converted;
  }
  if (g.utf8 && HasCombiningMark(host))
    return Run(g.toDos, Composed(host), dos, standIn, HostCharLength);
  return Run(g.toDos, host, dos, standIn, HostCharLength);
}

Outcome DosToHost(std::string_view dos, std::string& host, char standIn) {
  if (SameInHostSet(dos)) {
    host.assign(dos);
    return Outcome::Converted;
  }
  // Every byte of code page 866 is a character: one the host lacks is one byte.
  return Run(g.toHost, dos, host, standIn, [](const char*, std::size_t) { return std::size_t{1}; });
}

std::string TextForHost(std::string_view dos) {
  std::string host;
  if (DosToHost(dos, host, '?') != Outcome::Converted) host.assign(dos);
  return host;
}

std::optional<std::string> TailForDos(std::string_view host) {
  std::string dos;
  if (HostToDos(host, dos, '?') != Outcome::Converted) return std::nullopt;
  return dos;
}

std::size_t Characters(std::string_view host) {
  if (!Converting() || IsAscii(host)) return host.size();
  std::size_t count = 0;
  for (std::size_t at = 0; at < host.size(); ++count) {
    const std::size_t n = HostCharLength(host.data() + at, host.size() - at);
    at += n == 0 ? 1 : n;
  }
  return count;
}

std::size_t BytesOfCharacters(std::string_view host, std::size_t n) {
  if (!Converting() || IsAscii(host)) return std::min(n, host.size());
  std::size_t at = 0;
  for (std::size_t count = 0; at < host.size() && count < n; ++count) {
    const std::size_t len = HostCharLength(host.data() + at, host.size() - at);
    at += len == 0 ? 1 : len;
  }
  return std::min(at, host.size());
}

std::string MessageForHost(std::string_view dos) {
  std::string host;
  DosToHost(dos, host, '?');
  return host;
}

bool AsciiAsIs() {
  return !g.on || g.asciiKept;
}

bool SameInHostSet(std::string_view dos) {
  return !g.on || (g.asciiKept && IsAscii(dos));
}

bool TerminalInOtherSet() {
  return g.on && !g.utf8;
}

int HostCharacter(const std::uint8_t* in, std::size_t size, std::size_t& used) {
  // One byte more each time, until the bytes make one whole character.
  for (std::size_t len = 1; len <= size && len <= 4; ++len) {
    ::iconv(g.toWide, nullptr, nullptr, nullptr, nullptr);
    unsigned char wide[4];
    char* src = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in));
    char* dst = reinterpret_cast<char*>(wide);
    std::size_t left = len, room = sizeof wide;
    if (::iconv(g.toWide, &src, &left, &dst, &room) != static_cast<std::size_t>(-1) && left == 0 &&
        room == 0) {
      used = len;
      return static_cast<int>(wide[0] | wide[1] << 8 | wide[2] << 16 |
                              static_cast<std::uint32_t>(wide[3]) << 24);
    }
    if (errno == EILSEQ) return kNoCharacter;
  }
  return size < 4 ? kCharacterUnfinished : kNoCharacter;
}

std::string GlyphsForHost(std::string_view utf8) {
  if (g.utf8 || IsAscii(utf8)) return std::string(utf8);
  std::string host;
  // A glyph the host's set lacks is one UTF-8 character: the bytes up to the
  // next lead byte.
  Run(g.fromUtf8, utf8, host, '?', [](const char* in, std::size_t left) {
    std::size_t n = 1;
    while (n < left && (static_cast<unsigned char>(in[n]) & 0xC0) == 0x80) ++n;
    return n;
  });
  return host;
}

}  // namespace platform::charset
