// The key decoder as tables: input bytes (with the idle time and whether a
// cursor report is awaited) -> status, bytes used and the key; then both
// keyboard layouts key by key, and buffers that hold several keys.
#include "platform/bios/keydecode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bios/cp866.h"
#include "platform/testing/seams.h"

namespace {

using platform::DecodeKey;
using platform::DecodeResult;
using platform::DecodeStatus;
using platform::kEscTimeoutMs;

// The expected masks use the left-hand modifier bits.
constexpr std::uint8_t S = platform::kModLeftShift;
constexpr std::uint8_t C = platform::kModLeftCtrl;
constexpr std::uint8_t A = platform::kModLeftAlt;

constexpr unsigned kQuick = 0;             // more bytes may follow
// This is exactly the limit, so rows with kIdle - 1 and kIdle test both sides of it: the timeout
// counts as reached when the idle time equals it.
constexpr unsigned kIdle = kEscTimeoutMs;  // the terminal went quiet

// Pointer and length are passed together, so a NUL byte inside the input counts as data. The
// defaults describe the usual case: no pause yet and no cursor report awaited.
DecodeResult Decode(std::string_view bytes, unsigned idleMs = kQuick, bool report = false) {
  return DecodeKey({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, idleMs,
                   report);
}

const char* Name(DecodeStatus s) {
  switch (s) {
    case DecodeStatus::Key:
      return "Key";
    case DecodeStatus::NeedMore:
      return "NeedMore";
    case DecodeStatus::NeedRest:
      return "NeedRest";
    case DecodeStatus::Skip:
      return "Skip";
    case DecodeStatus::Missing:
      return "Missing";
    case DecodeStatus::CursorReport:
      return "CursorReport";
    case DecodeStatus::DeviceAttrs:
      return "DeviceAttrs";
  }
  return "?";
}

// Makes input readable in failure messages: the bytes 1B D0 41 come out as "ESC <D0>A".
std::string Show(std::string_view bytes) {
  std::string out;
  // Taking each byte as unsigned keeps 0x80 and above out of the c < 0x20 test and stops %02X from
  // printing a sign-extended value.
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "<%02X>", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// One table line. The key fields default to 0, so rows that expect no key leave them out.
struct Row {
  // A string rather than a pointer, so that a row can hold a NUL byte when it is built with an
  // explicit length.
  std::string bytes;
  unsigned idle;
  DecodeStatus status;
  // Bytes the decoder consumed from the front; 0 goes with NeedMore, where the caller keeps the
  // buffer and waits.
  std::size_t used;
  int ch = 0, scan = 0, mods = 0;
};

void ExpectRows(const std::vector<Row>& rows, bool report = false) {
  for (const Row& r : rows) {
    const DecodeResult d = Decode(r.bytes, r.idle, report);
    SCOPED_TRACE(Show(r.bytes) + " idle " + std::to_string(r.idle));
    EXPECT_STREQ(Name(d.status), Name(r.status));
    EXPECT_EQ(d.used, r.used);
    if (r.status == DecodeStatus::Key) {
      EXPECT_EQ(d.key.ch, r.ch);
      EXPECT_EQ(d.key.scan, r.scan);
      EXPECT_EQ(d.key.mods, r.mods);
    }
  }
}

#define ESC "\x1b"
#define CSI "\x1b["
#define SS3 "\x1bO"
constexpr auto K = DecodeStatus::Key;
constexpr auto More = DecodeStatus::NeedMore;
constexpr auto Skip = DecodeStatus::Skip;
constexpr auto Rest = DecodeStatus::NeedRest;
constexpr auto Lacks = DecodeStatus::Missing;

// Single bytes are complete at once, with no idle time needed. Control bytes are read back as Ctrl
// plus a letter: 0x04 is D (0x44) with the upper bits removed, and it carries the scan code of D.
// Both 0x7F and 0x08 give Backspace with character 0x08. In "ab" only the first byte is used.
TEST(KeyDecode, SingleBytes) {
  ExpectRows({
      {"y", kQuick, K, 1, 'y', 0x15, 0},
      {"Y", kQuick, K, 1, 'Y', 0x15, S},
      {"o", kQuick, K, 1, 'o', 0x18, 0},
      {"N", kQuick, K, 1, 'N', 0x31, S},
      {" ", kQuick, K, 1, ' ', 0x39, 0},
      {"!", kQuick, K, 1, '!', 0x02, S},
      {"\r", kQuick, K, 1, 0x0D, 0x1C, 0},
      {"\t", kQuick, K, 1, 0x09, 0x0F, 0},
      {"\x7f", kQuick, K, 1, 0x08, 0x0E, 0},
      {"\x08", kQuick, K, 1, 0x08, 0x0E, 0},
      {"\x04", kQuick, K, 1, 0x04, 0x20, C},                // Ctrl+D
      {"\x0e", kQuick, K, 1, 0x0E, 0x31, C},                // Ctrl+N
      {"\x0a", kQuick, K, 1, 0x0A, 0x24, C},                // Ctrl+J
      {"\x1c", kQuick, K, 1, 0x1C, 0x2B, C},                // Ctrl+backslash
      {std::string("\0", 1), kQuick, K, 1, 0x20, 0x39, C},  // Ctrl+Space
      {"ab", kQuick, K, 1, 'a', 0x1E, 0},
  });
}

TEST(KeyDecode, EscAndAlt) {
  ExpectRows({
      {ESC, kQuick, More, 0},
      {ESC, kIdle - 1, More, 0},
      {ESC, kIdle, K, 1, 0x1B, 0x01, 0},
      {ESC ESC, kQuick, K, 1, 0x1B, 0x01, 0},
      {ESC "x", kQuick, K, 2, 0, 0x2D, A},
      {ESC "X", kQuick, K, 2, 0, 0x2D, A | S},
      {ESC "\x04", kQuick, K, 2, 0, 0x20, A | C},
      {ESC "\r", kQuick, K, 2, 0, 0x1C, A},
      {ESC "\x7f", kQuick, K, 2, 0, 0x0E, A},
      {ESC "xy", kQuick, K, 2, 0, 0x2D, A},
      {ESC "\xd1\x89", kQuick, K, 3, 0, 0x18, A},  // Alt+щ
      // Alt with the first byte of a letter: the rest of it is waited for.
      {ESC "\xd1", kQuick, Rest, 0},
      {ESC "\xd1", 10 * kIdle, Rest, 0},
      {ESC "\xe2\x82\xac", kQuick, Lacks, 4},  // Alt+€: no such character
      // Esc [ and Esc O start sequences; alone after the timeout they are Alt keys.
      {CSI, kQuick, More, 0},
      {CSI, kIdle, K, 2, 0, 0x1A, A},
      {SS3, kQuick, More, 0},
      {SS3, kIdle, K, 2, 0, 0x18, A | S},
  });
}

// Several terminal spellings lead to one scan code, for instance four for Home. The final byte
// ends the sequence, so no idle time is needed. As a worked modifier, 6 in "1;6H" gives 6 - 1 = 5
// = 1 + 4, Shift and Ctrl. After SS3 a single number is the modifier itself, so "5D" is Ctrl+Left.
TEST(KeyDecode, CursorKeys) {
  ExpectRows({
      {CSI "A", kQuick, K, 3, 0, 0x48, 0},
      {CSI "B", kQuick, K, 3, 0, 0x50, 0},
      {CSI "C", kQuick, K, 3, 0, 0x4D, 0},
      {CSI "D", kQuick, K, 3, 0, 0x4B, 0},
      {SS3 "A", kQuick, K, 3, 0, 0x48, 0},
      {SS3 "D", kQuick, K, 3, 0, 0x4B, 0},
      {CSI "H", kQuick, K, 3, 0, 0x47, 0},
      {SS3 "H", kQuick, K, 3, 0, 0x47, 0},
      {CSI "1~", kQuick, K, 4, 0, 0x47, 0},
      {CSI "7~", kQuick, K, 4, 0, 0x47, 0},
      {CSI "F", kQuick, K, 3, 0, 0x4F, 0},
      {SS3 "F", kQuick, K, 3, 0, 0x4F, 0},
      {CSI "4~", kQuick, K, 4, 0, 0x4F, 0},
      {CSI "8~", kQuick, K, 4, 0, 0x4F, 0},
      {CSI "2~", kQuick, K, 4, 0, 0x52, 0},
      {CSI "3~", kQuick, K, 4, 0, 0x53, 0},
      {CSI "5~", kQuick, K, 4, 0, 0x49, 0},
      {CSI "6~", kQuick, K, 4, 0, 0x51, 0},
      {CSI "Z", kQuick, K, 3, 0, 0x0F, S},  // Shift+Tab
      // Modifier forms: m - 1 is the mask 1 Shift, 2 Alt, 4 Ctrl.
      {CSI "1;2A", kQuick, K, 6, 0, 0x48, S},
      {CSI "1;3C", kQuick, K, 6, 0, 0x4D, A},
      {CSI "1;5D", kQuick, K, 6, 0, 0x4B, C},
      {CSI "1;8B", kQuick, K, 6, 0, 0x50, S | A | C},
      {CSI "1;6H", kQuick, K, 6, 0, 0x47, S | C},
      {CSI "3;5~", kQuick, K, 6, 0, 0x53, C},
      {CSI "2;2~", kQuick, K, 6, 0, 0x52, S},
      {SS3 "5D", kQuick, K, 4, 0, 0x4B, C},
      {SS3 "1;2F", kQuick, K, 6, 0, 0x4F, S},
  });
}

// The numbers before the tilde have gaps (15 to 17, 21 to 23), and the scan codes jump from 0x44
// for F10 to 0x85 for F11, so neither can be computed by simple counting. After CSI a second
// bracket does not end the sequence: one more letter is needed, and an unknown one is skipped
// together with the prefix, 4 bytes in all.
TEST(KeyDecode, FunctionKeys) {
  ExpectRows({
      {SS3 "P", kQuick, K, 3, 0, 0x3B, 0},
      {SS3 "Q", kQuick, K, 3, 0, 0x3C, 0},
      {SS3 "R", kQuick, K, 3, 0, 0x3D, 0},
      {SS3 "S", kQuick, K, 3, 0, 0x3E, 0},
      {CSI "11~", kQuick, K, 5, 0, 0x3B, 0},
      {CSI "14~", kQuick, K, 5, 0, 0x3E, 0},
      {CSI "[A", kQuick, K, 4, 0, 0x3B, 0},
      {CSI "[D", kQuick, K, 4, 0, 0x3E, 0},
      {CSI "[E", kQuick, K, 4, 0, 0x3F, 0},
      {CSI "15~", kQuick, K, 5, 0, 0x3F, 0},
      {CSI "17~", kQuick, K, 5, 0, 0x40, 0},
      {CSI "18~", kQuick, K, 5, 0, 0x41, 0},
      {CSI "19~", kQuick, K, 5, 0, 0x42, 0},
      {CSI "20~", kQuick, K, 5, 0, 0x43, 0},
      {CSI "21~", kQuick, K, 5, 0, 0x44, 0},
      {CSI "23~", kQuick, K, 5, 0, 0x85, 0},
      {CSI "24~", kQuick, K, 5, 0, 0x86, 0},
      {CSI "24;2~", kQuick, K, 7, 0, 0x86, S},
      {CSI "21;7~", kQuick, K, 7, 0, 0x44, A | C},
      {CSI "1;5P", kQuick, K, 6, 0, 0x3B, C},
      {CSI "1;2R", kQuick, K, 6, 0, 0x3D, S},
      {CSI "[", kQuick, More, 0},
      {CSI "[Z", kQuick, Skip, 4},
  });
}

TEST(KeyDecode, ModifyOtherKeys) {
  ExpectRows({
      {CSI "13;2u", kQuick, K, 7, 0x0D, 0x1C, S},
      {CSI "13;5u", kQuick, K, 7, 0x0D, 0x1C, C},
      {CSI "27;2;13~", kQuick, K, 10, 0x0D, 0x1C, S},
      {CSI "27;5;13~", kQuick, K, 10, 0x0D, 0x1C, C},
      {CSI "27;5;97~", kQuick, K, 10, 0x01, 0x1E, C},  // Ctrl+a as its control character
      {CSI "110;5u", kQuick, K, 8, 0x0E, 0x31, C},     // Ctrl+n
      {CSI "97;2u", kQuick, K, 7, 'A', 0x1E, S},
      {CSI "97;3u", kQuick, K, 7, 0, 0x1E, A},
      {CSI "9;2u", kQuick, K, 6, 0x09, 0x0F, S},
      {CSI "27;1u", kQuick, K, 7, 0x1B, 0x01, 0},
      {CSI "1081u", kQuick, K, 7, 0xA9, 0x10, 0},     // й
      {CSI "97:65;2u", kQuick, K, 10, 'A', 0x1E, S},  // with an alternate key
      {CSI "8364;5u", kQuick, Lacks, 9},              // Ctrl+€: no such character
      {CSI "57399u", kQuick, Skip, 8},                // a key this keyboard lacks
  });
}

TEST(KeyDecode, TerminalReports) {
  // The same bytes are Shift+F3 unless a cursor position report is awaited.
  ExpectRows({{CSI "1;2R", kQuick, K, 6, 0, 0x3D, S}, {CSI "24;80R", kQuick, Skip, 8}});
  // With the flag set, the two numbers become row and column instead of a key number and a
  // modifier.
  DecodeResult d = Decode(CSI "1;2R", kQuick, true);
  EXPECT_EQ(d.status, DecodeStatus::CursorReport);
  EXPECT_EQ(d.used, 6u);
  EXPECT_EQ(d.row, 1);
  EXPECT_EQ(d.col, 2);
  // The trailing x is not part of the report: 8 bytes are used and the x stays for the next call.
  d = Decode(CSI "24;80Rx", kQuick, true);
  EXPECT_EQ(d.status, DecodeStatus::CursorReport);
  EXPECT_EQ(d.used, 8u);
  EXPECT_EQ(d.row, 24);
  EXPECT_EQ(d.col, 80);
  // Attribute replies are recognised by the ? or > after CSI together with the final c, however
  // many numbers lie between. One that is cut short waits like any other sequence.
  ExpectRows({{CSI "?1;2c", kQuick, DecodeStatus::DeviceAttrs, 7},
              {CSI "?62;22;52c", kQuick, DecodeStatus::DeviceAttrs, 12},
              {CSI ">0;276;0c", kQuick, DecodeStatus::DeviceAttrs, 11},
              {CSI "?6", kQuick, More, 0}},
             true);
}

// An unknown but complete sequence is consumed whole, so that its tail is not taken for typed
// characters: "200~abc" uses 6 bytes and leaves abc. An unfinished one waits, and is dropped once
// the idle limit is reached. The last row has 82 bytes and no final byte; it is given up after 64,
// so endless digits cannot keep the decoder waiting.
TEST(KeyDecode, SplitUnknownAndMalformed) {
  ExpectRows({
      {CSI "1;5", kQuick, More, 0},
      {CSI "1;5", kIdle, Skip, 5},
      {CSI "1;5D", kIdle, K, 6, 0, 0x4B, C},  // complete: the idle time does not matter
      {CSI "24", kQuick, More, 0},
      {SS3 "1;", kQuick, More, 0},
      {CSI "99~", kQuick, Skip, 5},
      {CSI "200~abc", kQuick, Skip, 6},
      {CSI "1;5X", kQuick, Skip, 6},
      {CSI "5;5A", kQuick, Skip, 6},
      {CSI "1;2;3;4A", kQuick, Skip, 10},
      {CSI "<0;5;7M", kQuick, Skip, 9},  // a mouse report
      {CSI "1 q", kQuick, Skip, 5},      // an intermediate byte
      {SS3 "3~", kQuick, Skip, 4},
      {CSI "1\x01", kQuick, Skip, 3},  // broken off: the control byte is the next key
      {CSI + std::string(80, '1'), kQuick, Skip, 64},
  });
}

TEST(KeyDecode, Utf8Input) {
  ExpectRows({
      {"\xd0\xbd", kQuick, K, 2, 0xAD, 0x15, 0},   // н
      {"\xd1\x89", kQuick, K, 2, 0xE9, 0x18, 0},   // щ
      {"\xd1\x82", kQuick, K, 2, 0xE2, 0x31, 0},   // т
      {"\xd0\xb2", kQuick, K, 2, 0xA2, 0x20, 0},   // в
      {"\xd0\x9d", kQuick, K, 2, 0x8D, 0x15, S},   // Н
      {"\xd0\x81", kQuick, K, 2, 0xF0, 0x29, S},   // Ё
      {"\xe2\x94\x82", kQuick, K, 3, 0xB3, 0, 0},  // │: no key of its own
      {"\xe2\x98\xba", kQuick, K, 3, 0x01, 0, 0},  // ☺ is the byte 01h, not Ctrl+A
      // Characters code page 866 lacks: the bell, and no key.
      {"\xe2\x82\xac", kQuick, Lacks, 3},      // €
      {"\xd1\x96", kQuick, Lacks, 2},          // і
      {"\xf0\x9f\x98\x80", kQuick, Lacks, 4},  // an emoji
      {CSI "8364u", kQuick, Lacks, 7},         // € by its code point
      // The first bytes of a character wait for the rest however long it
      // takes: a lead byte means nothing alone, unlike an Esc.
      {"\xd0", kQuick, Rest, 0},
      {"\xe2\x82", kIdle - 1, Rest, 0},
      {"\xe2\x82", 100 * kIdle, Rest, 0},
      {"\xf0\x9f\x98", 100 * kIdle, Rest, 0},
      {"\xd0"
       "a",
       kQuick, Skip, 1},          // broken off before a plain byte
      {"\xbd", kQuick, Skip, 1},  // a stray continuation byte
      {"\xff", kQuick, Skip, 1},
      {"\xc0\xa0", kQuick, Skip, 1},      // overlong: C0h never leads
      {"\xe0\x80\xa0", kQuick, Skip, 3},  // overlong three-byte form
      {"\xed\xa0\x80", kQuick, Skip, 3},  // a surrogate
  });
}

// A terminal that speaks the locale's set when it is not UTF-8: its bytes
// are that set's characters.
TEST(KeyDecode, InputInTheLocalesOwnSet) {
  struct Case {
    const char* set;
    std::string bytes;
    DecodeStatus status;
    std::size_t used;
    int ch;  // the code page 866 byte, or -1
  };
  const Case cases[] = {
      {"KOI8-R", "\xcb", DecodeStatus::Key, 1, 0xAA},  // к
      {"KOI8-R", "\xd4", DecodeStatus::Key, 1, 0xE2},  // т
      {"KOI8-R", "\xa3", DecodeStatus::Key, 1, 0xF1},  // ё
      {"KOI8-R", "\xf4", DecodeStatus::Key, 1, 0x92},  // Т
      {"KOI8-R", "a", DecodeStatus::Key, 1, 'a'},
      {"CP1251", "\xea", DecodeStatus::Key, 1, 0xAA},      // к
      {"CP1251", "\xf2", DecodeStatus::Key, 1, 0xE2},      // т
      {"CP1251", "\xb3", DecodeStatus::Missing, 1, -1},    // і: not in code page 866
      {"CP1251", "\x88", DecodeStatus::Missing, 1, -1},    // €
      {"ISO-8859-5", "\xda", DecodeStatus::Key, 1, 0xAA},  // к
      // What a UTF-8 terminal would send is no text here: each byte its own.
      {"KOI8-R", "\xd0\xba", DecodeStatus::Key, 1, 0xAF},  // KOI8-R D0h is п
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + " " + Show(c.bytes));
    ASSERT_TRUE(platform::UseHostCharset(c.set));
    const DecodeResult d = Decode(c.bytes);
    EXPECT_STREQ(Name(d.status), Name(c.status));
    EXPECT_EQ(d.used, c.used);
    if (c.ch >= 0) {
      EXPECT_EQ(d.key.ch, c.ch);
    }
  }
  // The C locale keeps reading UTF-8, as the screen has always spoken it.
  ASSERT_TRUE(platform::UseHostCharset(""));
  EXPECT_EQ(Decode("\xd0\xba").key.ch, 0xAA);
}

// Decodes a whole buffer key by key, as the terminal layer does.
std::vector<platform::KeyEvent> DecodeAll(std::string_view bytes) {
  std::vector<platform::KeyEvent> keys;
  while (!bytes.empty()) {
    // Decoding with the timeout already reached makes a trailing lone ESC come out as a key; with
    // kQuick it would be NeedMore and use nothing.
    const DecodeResult d = Decode(bytes, kIdle);
    // A result that uses no bytes would repeat forever, so it is recorded as a failure and the
    // loop stops.
    EXPECT_NE(d.used, 0u) << Show(bytes);
    if (d.used == 0) break;
    // Skipped sequences and terminal reports are removed from the buffer but add no key.
    if (d.status == DecodeStatus::Key) keys.push_back(d.key);
    bytes.remove_prefix(d.used);
  }
  return keys;
}

// Each key cap row: the characters typed in order, the scan code of the first.
void ExpectLayoutRow(std::string_view typed, int firstScan, std::uint8_t mods) {
  SCOPED_TRACE(std::string(typed));
  // The row is decoded twice: here as one buffer, for the keys under test, and below character by
  // character, to learn how many bytes each takes.
  const auto keys = DecodeAll(typed);
  std::size_t n = 0;
  for (std::string_view rest = typed; !rest.empty(); ++n) {
    const DecodeResult d = Decode(rest);
    // Must stop the function, since the lines below index keys[n].
    ASSERT_LT(n, keys.size());
    // Holds because the caps of a row have consecutive scan codes: in "1234567890-=" the last, n =
    // 11, is 0x02 + 11 = 0x0D.
    EXPECT_EQ(keys[n].scan, firstScan + static_cast<int>(n)) << n;
    EXPECT_EQ(keys[n].mods, mods) << n;
    // The character is the typed one, as a code page 866 byte.
    char32_t cp = static_cast<unsigned char>(rest[0]);
    // Rebuilds a two-byte UTF-8 character: D0 B9 gives (0x10 << 6) | 0x39 = 0x439. The masks also
    // remove the sign bits a signed char brings. Longer forms are not handled, so rows may hold
    // only ASCII and two-byte letters.
    if (d.used == 2) cp = ((rest[0] & 0x1F) << 6) | (rest[1] & 0x3F);
    EXPECT_EQ(keys[n].ch, platform::UnicodeToCp866(cp)) << n;
    rest.remove_prefix(d.used);
  }
  // Catches surplus keys, which the loop would not notice.
  EXPECT_EQ(n, keys.size());
}

// Each string must follow the scan codes, not the look of the keyboard. The backquote and ё stand
// at the end of the home row because their code 0x29 follows 0x28 of the quote key. Backslash is
// 0x2B, which breaks the run, so it is checked alone. Latin and Russian rows start at the same
// codes because they share the keys.
TEST(KeyDecode, LayoutRows) {
  ExpectLayoutRow("1234567890-=", 0x02, 0);
  ExpectLayoutRow("!@#$%^&*()_+", 0x02, S);
  ExpectLayoutRow("qwertyuiop[]", 0x10, 0);
  ExpectLayoutRow("QWERTYUIOP{}", 0x10, S);
  ExpectLayoutRow("asdfghjkl;'`", 0x1E, 0);
  ExpectLayoutRow("ASDFGHJKL:\"~", 0x1E, S);
  ExpectLayoutRow("zxcvbnm,./", 0x2C, 0);
  ExpectLayoutRow("ZXCVBNM<>?", 0x2C, S);
  ExpectLayoutRow("йцукенгшщзхъ", 0x10, 0);
  ExpectLayoutRow("ЙЦУКЕНГШЩЗХЪ", 0x10, S);
  ExpectLayoutRow("фывапролджэё", 0x1E, 0);
  ExpectLayoutRow("ФЫВАПРОЛДЖЭЁ", 0x1E, S);
  ExpectLayoutRow("ячсмитьбю", 0x2C, 0);
  ExpectLayoutRow("ЯЧСМИТЬБЮ", 0x2C, S);
  ExpectRows({{"\\", kQuick, K, 1, '\\', 0x2B, 0}, {"|", kQuick, K, 1, '|', 0x2B, S}});
}

TEST(KeyDecode, CtrlLetters) {
  const std::string_view letters = "qwertyuiopasdfghjklzxcvbnm";
  for (char letter : letters) {
    // Ctrl keeps the low five bits of the letter: q, 0x71, becomes 0x11.
    const auto c = static_cast<char>(letter & 0x1F);
    const DecodeResult plain = Decode(std::string(1, letter));
    const DecodeResult ctrl = Decode(std::string(1, c));
    SCOPED_TRACE(std::string(1, letter));
    ASSERT_EQ(ctrl.status, DecodeStatus::Key);
    // Ctrl with h, i and m produces the same bytes as these three keys, and the decoder chooses
    // the keys, without a modifier.
    if (c == 0x08 || c == 0x09 || c == 0x0D) {
      EXPECT_EQ(ctrl.key.mods, 0);  // Backspace, Tab, Enter
      continue;
    }
    EXPECT_EQ(ctrl.key.ch, c);
    EXPECT_EQ(ctrl.key.scan, plain.key.scan);
    EXPECT_EQ(ctrl.key.mods, C);
  }
}

// Nine items give eight keys, since the attribute reply in the middle is consumed without one. The
// ESC at the end has nothing after it and relies on the idle time DecodeAll passes.
TEST(KeyDecode, SeveralKeysInOneBuffer) {
  const auto keys = DecodeAll("x" CSI "A" ESC
                              "y"
                              "\xd0\xbd" CSI "?1;2c" SS3 "P" CSI
                              "13;2u"
                              "\x7f" ESC);
  struct Want {
    int ch, scan, mods;
  } want[] = {{'x', 0x2D, 0}, {0, 0x48, 0},    {0, 0x15, A},    {0xAD, 0x15, 0},
              {0, 0x3B, 0},   {0x0D, 0x1C, S}, {0x08, 0x0E, 0}, {0x1B, 0x01, 0}};
  // The sizes must agree before the loop, which indexes both lists by the same i.
  ASSERT_EQ(keys.size(), std::size(want));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].ch, want[i].ch) << i;
    EXPECT_EQ(keys[i].scan, want[i].scan) << i;
    EXPECT_EQ(keys[i].mods, want[i].mods) << i;
  }
}

// Every proper prefix, from the lone ESC to "1;5" without its letter, must ask for more and use
// nothing. A caller can then keep the bytes, append what arrives and decode again from the start.
TEST(KeyDecode, SplitSequenceCompletes) {
  const std::string whole = CSI "1;5C";
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    const DecodeResult part = Decode(std::string_view(whole).substr(0, cut));
    EXPECT_EQ(part.status, DecodeStatus::NeedMore) << cut;
    EXPECT_EQ(part.used, 0u) << cut;
  }
  const DecodeResult d = Decode(whole);
  EXPECT_EQ(d.status, DecodeStatus::Key);
  EXPECT_EQ(d.key.scan, 0x4D);
  EXPECT_EQ(d.key.mods, C);
}

}  // namespace
