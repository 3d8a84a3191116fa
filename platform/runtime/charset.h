// The host's character set, as the locale names it (LC_CTYPE), and the
// conversions between it and code page 866, the set of the DOS world: host
// names, typed texts, the command tail and messages cross here. In the C or
// POSIX locale, and where the host's set is code page 866 itself, nothing is
// converted: bytes pass as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::charset {

// The name of the set the locale names (the environment's LC_ALL, LC_CTYPE
// or LANG); "" for the C locale.
std::string LocaleSet();
// Takes the host's set from the locale: UseSet(LocaleSet()). Each program
// calls it once at start. Defined where the link chooses (platform/shipped;
// in tests, platform/testing, where a set the test chose stays).
void UseLocale();
// Uses the named host set ("UTF-8", "KOI8-R", "CP1251"); "" is the C locale.
// False (and nothing converted from then on) when the C library cannot
// convert between that set and code page 866.
bool UseSet(std::string_view name);
// True while texts are converted (not in the C locale).
bool Converting();

enum class Outcome : std::uint8_t {
  Converted,  // every character has its counterpart
  Invalid,    // the bytes are not text of the set they came in
  Missing,    // a character has no counterpart: it stands as the stand-in
};

// Host text to code page 866. Invalid leaves dos unspecified.
Outcome HostToDos(std::string_view host, std::string& dos, char standIn);
// Code page 866 text to the host's set.
Outcome DosToHost(std::string_view dos, std::string& host, char standIn);

// A text the user typed, in the bytes the host's files use; the text as it is
// when one of its characters has none in the host's set.
std::string TextForHost(std::string_view dos);
// The command tail in code page 866; nothing when it holds a character that
// code page 866 lacks or bytes that are no text of the host's set (the tail
// is then taken as it is).
std::optional<std::string> TailForDos(std::string_view host);
// The characters of host text in the host's set, whatever their size in
// bytes; a byte that starts no character counts as one, and in the C locale
// every byte is one.
std::size_t Characters(std::string_view host);
// The bytes of the first n characters of host text, counted as Characters does.
std::size_t BytesOfCharacters(std::string_view host, std::size_t n);
// A message of the DOS world in the host's set, '?' for a character it lacks.
std::string MessageForHost(std::string_view dos);
// True when the host's set spells 00h-7Fh as code page 866 does, ASCII (so
// does every set a locale names, and the C locale): a character outside ASCII
// is then never one of ASCII on the other side.
bool AsciiAsIs();
// True when the DOS text is the same bytes in the host's set (ASCII, or no
// conversion at all): it needs no call above.
bool SameInHostSet(std::string_view dos);
// The screen's glyphs (UTF-8, as the terminal gets them) in the host's set,
// '?' for a glyph it lacks; only while Converting().
std::string GlyphsForHost(std::string_view utf8);
// True while the terminal speaks a set other than UTF-8 (a KOI8-R, CP1251 or
// ISO 8859-5 locale): its keys are read, and the screen drawn, in that set.
// In the C locale the terminal is taken to speak UTF-8, as it always was.
bool TerminalInOtherSet();
// The first character of host text in the host's set, as a Unicode code
// point, with its length in bytes in used; kNoCharacter when the bytes start
// none, kCharacterUnfinished when they may start one whose rest is to come.
inline constexpr int kNoCharacter = -1;
inline constexpr int kCharacterUnfinished = -2;
int HostCharacter(const std::uint8_t* in, std::size_t size, std::size_t& used);

}  // namespace platform::charset
