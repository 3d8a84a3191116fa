// Upper-casing in code page 866, the DOS world's character set: the Latin
// letters and the Cyrillic ones, as DOS upper-cases them (it leaves ё), and ё
// to Ё where a name is matched or Shift is held. The line editor's strings,
// the DOS name rules and the keyboard's Russian layout all take it from here.
#pragma once

#include <cstdint>

namespace platform::codepage {

inline constexpr std::uint8_t kSmallYo = 0xF1;    // ё
inline constexpr std::uint8_t kCapitalYo = 0xF0;  // Ё

// a-z to A-Z; every other byte as it is.
constexpr std::uint8_t UpperLatin(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 0x20) : c;
}

// The Cyrillic small letters а-п (A0h-AFh) and р-я (E0h-EFh) to А-Я
// (80h-9Fh); every other byte, ё included, as it is.
constexpr std::uint8_t UpperCyrillic(std::uint8_t c) {
  if (c >= 0xA0 && c <= 0xAF) return static_cast<std::uint8_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xEF) return static_cast<std::uint8_t>(c - 0x50);
  return c;
}

// DOS's upper-casing: Latin and Cyrillic letters, ё left as it is.
constexpr std::uint8_t Upper(std::uint8_t c) {
  return UpperCyrillic(UpperLatin(c));
}

// Upper with ё as Ё: the form in which names match and Shift types letters.
constexpr std::uint8_t UpperWithYo(std::uint8_t c) {
  return c == kSmallYo ? kCapitalYo : Upper(c);
}

}  // namespace platform::codepage
