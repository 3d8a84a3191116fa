// Value formatting: turns an integer or six-byte real variable, given by
// address and type code, into decimal or hexadecimal text laid out by the
// library settings NumWidth, NumDecimals and NumStyle and cut to a length.
#pragma once

#include <cstdint>

#include "pstring.h"

// Field width; 0 = no minimum width. A wider field right-justifies with blanks.
extern std::uint8_t NumWidth;
// Decimals for reals; FFh (initial) selects exponent notation, others are cut to 11.
extern std::uint8_t NumDecimals;
// '0' (initial) = decimal integers; blank = hexadecimal; any other character =
// hexadecimal followed by that character. Reals are always decimal.
extern char NumStyle;

// Type codes of the variable passed to FormatValue / FormatValueTo.
inline constexpr std::uint8_t kTypeInt8 = 0;
inline constexpr std::uint8_t kTypeUInt8 = 1;
inline constexpr std::uint8_t kTypeInt16 = 2;
inline constexpr std::uint8_t kTypeUInt16 = 3;
inline constexpr std::uint8_t kTypeInt32 = 4;
// Six bytes: exponent biased by 129 (0 = value 0), then a 39-bit fraction with
// the leading 1 implied, least significant byte first; bit 7 of byte 5 = sign.
inline constexpr std::uint8_t kTypeReal48 = 5;
// The one code beyond the six above: a signed 64-bit integer, for sizes and
// counters of the host. Decimal like kTypeInt32, hexadecimal as 16 digits.
inline constexpr std::uint8_t kTypeInt64 = 6;

inline constexpr char HexDigits[] = "0123456789ABCDEF";

// Writes the text of the variable at x into dest (at most maxLen characters,
// leftmost kept) and returns dest. An unknown type code gives an empty text.
PString& FormatValueTo(const void* x, std::uint8_t typeCode, PString& dest, std::uint8_t maxLen);
// The same text as FormatValueTo, as a new string.
PString FormatValue(const void* x, std::uint8_t typeCode, std::uint8_t maxLen);
// Two hex digits: high four bits, then low four bits.
PString ByteToHex(std::uint8_t b);
// Two digits per byte, the byte at the highest address first. Dest gets
// min(2 * count, maxLen) characters; when that cuts, the low-order digits stay.
// A count of 0 leaves dest unchanged.
PString& HexBytes(const void* src, std::uint8_t count, PString& dest, std::uint8_t maxLen);
