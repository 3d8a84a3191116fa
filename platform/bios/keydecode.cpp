// The key decoder: one table for single bytes (built from the key caps of the
// US and Russian layouts) and one table for the final bytes and tilde numbers
// of the CSI and SS3 sequences that xterm, tmux and the linux console send.
#include "keydecode.h"

#include <array>

#include "cp866.h"
#include "platform/runtime/charset.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/scan_codes.h"

namespace platform {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kMaxSequence = 64;  // longer without a final byte: garbage

// One key of the PC keyboard: its scan code, the US characters without and
// with Shift, and the lower-case Russian letter (code page 866) on it.
struct KeyCap {
  std::uint8_t scan;
  char plain, shifted;
  std::uint8_t russian;
};

constexpr KeyCap kKeyCaps[] = {
    {0x02, '1', '!', 0},     {0x03, '2', '@', 0},    {0x04, '3', '#', 0}, {0x05, '4', '$', 0},
    {0x06, '5', '%', 0},     {0x07, '6', '^', 0},    {0x08, '7', '&', 0}, {0x09, '8', '*', 0},
    {0x0A, '9', '(', 0},     {0x0B, '0', ')', 0},    {0x0C, '-', '_', 0}, {0x0D, '=', '+', 0},
    {0x10, 'q', 'Q', 0xA9},                           // й
    {0x11, 'w', 'W', 0xE6},                           // ц
    {0x12, 'e', 'E', 0xE3},                           // у
    {0x13, 'r', 'R', 0xAA},                           // к
    {0x14, 't', 'T', 0xA5},                           // е
    {0x15, 'y', 'Y', 0xAD},                           // н
    {0x16, 'u', 'U', 0xA3},                           // г
    {0x17, 'i', 'I', 0xE8},                           // ш
    {0x18, 'o', 'O', 0xE9},                           // щ
    {0x19, 'p', 'P', 0xA7},                           // з
    {0x1A, '[', '{', 0xE5},                           // х
    {0x1B, ']', '}', 0xEA},                           // ъ
    {0x1E, 'a', 'A', 0xE4},                           // ф
    {0x1F, 's', 'S', 0xEB},                           // ы
    {0x20, 'd', 'D', 0xA2},                           // в
    {0x21, 'f', 'F', 0xA0},                           // а
    {0x22, 'g', 'G', 0xAF},                           // п
    {0x23, 'h', 'H', 0xE0},                           // р
    {0x24, 'j', 'J', 0xAE},                           // о
    {0x25, 'k', 'K', 0xAB},                           // л
    {0x26, 'l', 'L', 0xA4},                           // д
    {0x27, ';', ':', 0xA6},                           // ж
    {0x28, '\'', '"', 0xED},                          // э
    {0x29, '`', '~', 0xF1},                           // ё
    {0x2B, '\\', '|', 0},    {0x2C, 'z', 'Z', 0xEF},  // я
    {0x2D, 'x', 'X', 0xE7},                           // ч
    {0x2E, 'c', 'C', 0xE1},                           // с
    {0x2F, 'v', 'V', 0xAC},                           // м
    {0x30, 'b', 'B', 0xA8},                           // и
    {0x31, 'n', 'N', 0xE2},                           // т
    {0x32, 'm', 'M', 0xEC},                           // ь
    {0x33, ',', '<', 0xA1},                           // б
    {0x34, '.', '>', 0xEE},                           // ю
    {0x35, '/', '?', 0},
};

constexpr bool IsLetter(char c) {
  return c >= 'a' && c <= 'z';
}

// Byte -> key. Below 80h the byte as the terminal sends it; from 80h on the
// code page 866 character that a UTF-8 sequence stood for. Bytes no key
// produces keep scan 0.
constexpr std::array<KeyEvent, 256> BuildByteKeys() {
  std::array<KeyEvent, 256> t{};
  for (int b = 0; b < 256; ++b) t[b].ch = static_cast<std::uint8_t>(b);
  auto set = [&t](int b, std::uint8_t scan, std::uint8_t mods) {
    t[b].scan = scan;
    t[b].mods = mods;
  };
  for (const KeyCap& k : kKeyCaps) {
    set(static_cast<unsigned char>(k.plain), k.scan, 0);
    set(static_cast<unsigned char>(k.shifted), k.scan, kModLeftShift);
    if (IsLetter(k.plain)) set(k.plain & 0x1F, k.scan, kModLeftCtrl);
    if (k.russian != 0) {
      set(k.russian, k.scan, 0);
      set(codepage::UpperWithYo(k.russian), k.scan, kModLeftShift);
    }
  }
  // The terminal's other control characters: Ctrl with \ ] 6 -.
  set(0x1C, scan::kBackslash, kModLeftCtrl);
  set(0x1D, scan::kRightBracket, kModLeftCtrl);
  set(0x1E, scan::k6, kModLeftCtrl);
  set(0x1F, scan::kMinus, kModLeftCtrl);
  // Keys whose control character Ctrl+letter shares keep their own meaning.
  set(0x08, scan::kBackspace, 0);  // Ctrl+H
  set(0x09, scan::kTab, 0);        // Ctrl+I
  set(0x0D, scan::kEnter, 0);      // Ctrl+M
  set(kEsc, scan::kEsc, 0);
  set(0x7F, scan::kBackspace, 0);  // as most terminals send it
  t[0x7F].ch = 0x08;
  set(' ', scan::kSpace, 0);
  set(0x00, scan::kSpace, kModLeftCtrl);  // Ctrl+Space
  t[0x00].ch = ' ';
  return t;
}

constexpr std::array<KeyEvent, 256> kByteKeys = BuildByteKeys();

// A key sent as an escape sequence. `final` is the last byte; for '~' `num`
// is the first parameter, for the linux console's "CSI [ X" it is X.
struct SeqKey {
  char final;
  std::uint8_t num;
  std::uint8_t scan;
  std::uint8_t mods = 0;
};

constexpr SeqKey kSeqKeys[] = {
    {'A', 0, scan::kUp},
    {'B', 0, scan::kDown},
    {'C', 0, scan::kRight},
    {'D', 0, scan::kLeft},
    {'E', 0, scan::kCenter},
    {'H', 0, scan::kHome},
    {'F', 0, scan::kEnd},
    {'P', 0, scan::kF1},
    {'Q', 0, scan::kF2},
    {'R', 0, scan::kF3},
    {'S', 0, scan::kF4},
    {'Z', 0, scan::kTab, kModLeftShift},  // Shift+Tab
    // CSI n ~ (and CSI n;m ~): xterm, tmux, the linux console.
    {'~', 1, scan::kHome},
    {'~', 7, scan::kHome},
    {'~', 4, scan::kEnd},
    {'~', 8, scan::kEnd},
    {'~', 2, scan::kIns},
    {'~', 3, scan::kDel},
    {'~', 5, scan::kPgUp},
    {'~', 6, scan::kPgDn},
    {'~', 11, scan::kF1},
    {'~', 12, scan::kF2},
    {'~', 13, scan::kF3},
    {'~', 14, scan::kF4},
    {'~', 15, scan::kF5},
    {'~', 17, scan::kF6},
    {'~', 18, scan::kF7},
    {'~', 19, scan::kF8},
    {'~', 20, scan::kF9},
    {'~', 21, scan::kF10},
    {'~', 23, scan::kF11},
    {'~', 24, scan::kF12},
    // The linux console's CSI [ A .. CSI [ E.
    {'[', 'A', scan::kF1},
    {'[', 'B', scan::kF2},
    {'[', 'C', scan::kF3},
    {'[', 'D', scan::kF4},
    {'[', 'E', scan::kF5},
};

const SeqKey* FindSeqKey(char final, int num) {
  for (const SeqKey& k : kSeqKeys)
    if (k.final == final && k.num == num) return &k;
  return nullptr;
}

DecodeResult Key(std::size_t used, KeyEvent key) {
  DecodeResult r;
  r.status = DecodeStatus::Key;
  r.used = used;
  r.key = key;
  return r;
}

DecodeResult Status(DecodeStatus status, std::size_t used) {
  DecodeResult r;
  r.status = status;
  r.used = used;
  return r;
}

// An unfinished sequence: wait for the rest, or drop it once the terminal has
// been silent for the timeout.
DecodeResult Unfinished(std::size_t have, unsigned idleMs) {
  if (idleMs < kEscTimeoutMs) return Status(DecodeStatus::NeedMore, 0);
  return Status(DecodeStatus::Skip, have);
}

// The modifier parameter of xterm's sequences: 1 + bit mask (1 Shift, 2 Alt,
// 4 Ctrl). The terminal does not tell the sides apart; they count as left.
std::uint8_t ModsFromParam(int m) {
  const int mask = m > 1 ? m - 1 : 0;
  std::uint8_t mods = 0;
  if (mask & 1) mods |= kModLeftShift;
  if (mask & 2) mods |= kModLeftAlt;
  if (mask & 4) mods |= kModLeftCtrl;
  return mods;
}

// Alt turns a key into its extended form: character 0, the key's scan code.
KeyEvent WithAlt(KeyEvent k) {
  k.ch = 0;
  k.mods |= kModLeftAlt;
  return k;
}

// The key of a code page 866 byte `b`; `fromUtf8` says the terminal sent it
// as a multi-byte character, so a byte below 80h is a glyph, not a control key.
KeyEvent ByteKey(std::uint8_t b, bool fromUtf8) {
  if (fromUtf8 && b < 0x80) return KeyEvent{b, 0, 0};
  return kByteKeys[b];
}

// A character key reported by code point with modifiers (modifyOtherKeys).
DecodeResult CharKey(std::size_t used, int codePoint, std::uint8_t mods) {
  // Code points of the private use area are keys with no character (kitty's
  // keypad and lock keys): nothing to ring the bell for.
  if (codePoint < 0 || (codePoint >= 0xE000 && codePoint <= 0xF8FF))
    return Status(DecodeStatus::Skip, used);
  const int b = UnicodeToCp866(static_cast<char32_t>(codePoint));
  if (b < 0) return Status(DecodeStatus::Missing, used);
  KeyEvent k = ByteKey(static_cast<std::uint8_t>(b), codePoint >= 0x80);
  // Some terminals send the letter's lower-case code with the modifiers.
  if (codePoint < 0x80 && IsLetter(static_cast<char>(codePoint | 0x20))) {
    if (mods & kModLeftShift) k.ch = static_cast<std::uint8_t>(codePoint & ~0x20);
    if (mods & kModLeftCtrl) k.ch = static_cast<std::uint8_t>(codePoint & 0x1F);
  }
  k.mods |= mods;
  if (mods & kModLeftAlt) k = WithAlt(k);
  return Key(used, k);
}

// One character of a terminal that speaks the locale's set when that is not
// UTF-8 (KOI8-R, CP1251, ...).
DecodeResult DecodeInHostSet(std::span<const std::uint8_t> in) {
  std::size_t used = 0;
  const int cp = charset::HostCharacter(in.data(), in.size(), used);
  if (cp == charset::kCharacterUnfinished) return Status(DecodeStatus::NeedRest, 0);
  if (cp < 0) return Status(DecodeStatus::Skip, 1);
  const int c = UnicodeToCp866(static_cast<char32_t>(cp));
  if (c < 0) return Status(DecodeStatus::Missing, used);
  return Key(used, ByteKey(static_cast<std::uint8_t>(c), true));
}

// A single byte below 80h, or one character of the terminal's set (UTF-8
// but where the locale names another).
DecodeResult DecodePlain(std::span<const std::uint8_t> in) {
  const std::uint8_t b = in[0];
  if (b < 0x80) return Key(1, kByteKeys[b]);
  if (charset::TerminalInOtherSet()) return DecodeInHostSet(in);
  std::size_t len = 0;
  char32_t cp = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2, cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, cp = b & 0x07;
  } else {
    return Status(DecodeStatus::Skip, 1);  // not a lead byte
  }
  for (std::size_t i = 1; i < len; ++i) {
    // The rest of the character may come in a later read, however late.
    if (i >= in.size()) return Status(DecodeStatus::NeedRest, 0);
    if ((in[i] & 0xC0) != 0x80) return Status(DecodeStatus::Skip, i);
    cp = (cp << 6) | (in[i] & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return Status(DecodeStatus::Skip, len);
  const int c = UnicodeToCp866(cp);
  if (c < 0) return Status(DecodeStatus::Missing, len);
  return Key(len, ByteKey(static_cast<std::uint8_t>(c), true));
}

// The parts of a CSI or SS3 sequence.
struct Sequence {
  enum class Parse { Done, Unfinished, Malformed } parse = Parse::Done;
  std::size_t len = 0;  // bytes up to and including the final byte
  char marker = 0;      // private marker: ? > < =
  bool intermediate = false;
  int params[3] = {};
  int count = 0;  // parameters given; more than three count as four
  char final = 0;
};

Sequence ParseSequence(std::span<const std::uint8_t> in) {
  Sequence s;
  std::size_t i = 2;
  if (i < in.size() && (in[i] == '?' || in[i] == '>' || in[i] == '<' || in[i] == '='))
    s.marker = static_cast<char>(in[i++]);
  bool inParam = false, subParam = false;
  for (; i < in.size(); ++i) {
    if (i >= kMaxSequence) break;
    const std::uint8_t c = in[i];
    if (c >= '0' && c <= '9') {
      if (!inParam) {
        inParam = true;
        if (s.count < 4) ++s.count;
      }
      if (!subParam && s.count <= 3 && s.params[s.count - 1] < 100000)
        s.params[s.count - 1] = s.params[s.count - 1] * 10 + (c - '0');
    } else if (c == ';') {
      if (!inParam && s.count < 4) ++s.count;  // an empty parameter
      inParam = subParam = false;
    } else if (c == ':') {
      subParam = true;  // kitty's alternate keys: only the first value counts
    } else if (c >= 0x20 && c <= 0x2F) {
      s.intermediate = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      s.final = static_cast<char>(c);
      s.len = i + 1;
      return s;
    } else {
      s.parse = Sequence::Parse::Malformed;
      s.len = i;
      return s;
    }
  }
  s.parse = i >= kMaxSequence ? Sequence::Parse::Malformed : Sequence::Parse::Unfinished;
  s.len = i;
  return s;
}

// A sequence key by final byte and number, with the modifiers of parameter m.
DecodeResult SeqKeyResult(std::size_t used, char final, int num, int m) {
  const SeqKey* k = FindSeqKey(final, num);
  if (!k) return Status(DecodeStatus::Skip, used);
  return Key(used, KeyEvent{0, k->scan, static_cast<std::uint8_t>(k->mods | ModsFromParam(m))});
}

DecodeResult DecodeCsi(const Sequence& s, bool cursorReportExpected) {
  const std::size_t used = s.len;
  const int* p = s.params;
  if (s.marker != 0) {
    if ((s.marker == '?' || s.marker == '>') && s.final == 'c' && !s.intermediate)
      return Status(DecodeStatus::DeviceAttrs, used);
    return Status(DecodeStatus::Skip, used);
  }
  if (s.intermediate || s.count > 3) return Status(DecodeStatus::Skip, used);
  if (s.final == 'R' && cursorReportExpected && s.count == 2) {
    DecodeResult r = Status(DecodeStatus::CursorReport, used);
    r.row = p[0];
    r.col = p[1];
    return r;
  }
  if (s.final == '~') {
    if (p[0] == 27 && s.count == 3) return CharKey(used, p[2], ModsFromParam(p[1]));
    if (s.count > 2) return Status(DecodeStatus::Skip, used);
    return SeqKeyResult(used, '~', p[0], p[1]);
  }
  if (s.final == 'u') {
    if (s.count < 1 || s.count > 2) return Status(DecodeStatus::Skip, used);
    return CharKey(used, p[0], ModsFromParam(p[1]));
  }
  // CSI X or CSI 1;m X. A first parameter above 1 is no key (a cursor report
  // that came late, for one).
  if (s.count > 2 || p[0] > 1) return Status(DecodeStatus::Skip, used);
  return SeqKeyResult(used, s.final, 0, p[1]);
}

DecodeResult DecodeSs3(const Sequence& s) {
  // SS3 X, with the modifiers as SS3 m X or SS3 1;m X in older terminals.
  const int* p = s.params;
  if (s.marker != 0 || s.intermediate || s.final == '~' || s.count > 2 ||
      (s.count == 2 && p[0] > 1))
    return Status(DecodeStatus::Skip, s.len);
  return SeqKeyResult(s.len, s.final, 0, s.count == 2 ? p[1] : p[0]);
}

DecodeResult DecodeEscape(std::span<const std::uint8_t> in, unsigned idleMs,
                          bool cursorReportExpected) {
  if (in.size() == 1) {
    if (idleMs < kEscTimeoutMs) return Status(DecodeStatus::NeedMore, 0);
    return Key(1, kByteKeys[kEsc]);
  }
  const std::uint8_t next = in[1];
  if (next == kEsc) return Key(1, kByteKeys[kEsc]);
  if (next != '[' && next != 'O') {
    // Alt+key: the terminal sends Esc first.
    DecodeResult r = DecodePlain(in.subspan(1));
    if (r.status == DecodeStatus::NeedMore || r.status == DecodeStatus::NeedRest) return r;
    r.used += 1;
    if (r.status == DecodeStatus::Key) r.key = WithAlt(r.key);
    return r;
  }
  if (in.size() == 2) {
    if (idleMs < kEscTimeoutMs) return Status(DecodeStatus::NeedMore, 0);
    return Key(2, WithAlt(kByteKeys[next]));  // Alt+[ or Alt+O
  }
  if (next == '[' && in[2] == '[') {  // the linux console's F1-F5: CSI [ A .. CSI [ E
    if (in.size() == 3) return Unfinished(3, idleMs);
    if (in[3] < 0x40 || in[3] > 0x7E) return Status(DecodeStatus::Skip, 3);
    return SeqKeyResult(4, '[', in[3], 0);
  }
  const Sequence s = ParseSequence(in);
  if (s.parse == Sequence::Parse::Unfinished) return Unfinished(s.len, idleMs);
  if (s.parse == Sequence::Parse::Malformed) return Status(DecodeStatus::Skip, s.len);
  return next == '[' ? DecodeCsi(s, cursorReportExpected) : DecodeSs3(s);
}

}  // namespace

DecodeResult DecodeKey(std::span<const std::uint8_t> bytes, unsigned idleMs,
                       bool cursorReportExpected) {
  if (bytes.empty()) return Status(DecodeStatus::NeedMore, 0);
  if (bytes[0] == kEsc) return DecodeEscape(bytes, idleMs, cursorReportExpected);
  return DecodePlain(bytes);
}

}  // namespace platform
