// Value formatting: integers in decimal or hexadecimal, six-byte reals in
// exponent or fixed notation, each laid out in a field and cut to a length.
#include "format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

std::uint8_t NumWidth = 0;
std::uint8_t NumDecimals = 0xFF;
char NumStyle = '0';

// Variables are little-endian; hexadecimal text takes their bytes in memory order.
static_assert(std::endian::native == std::endian::little);

namespace {

// Right-justifies text with blanks in a field of `width`; field and text are
// both cut to maxLen, the text keeping its leftmost characters.
void LayOut(std::string_view text, unsigned width, PString& dest, std::uint8_t maxLen) {
  std::size_t w = std::min<std::size_t>(width, maxLen);
  std::size_t l = std::min<std::size_t>(text.size(), maxLen);
  dest.clear();
  for (std::size_t i = l; i < w; ++i) dest.push_back(' ');
  dest.append(text.substr(0, l));
}

template <class T>
std::int64_t Load(const void* x) {
  T v;
  std::memcpy(&v, x, sizeof v);
  return v;
}

std::int64_t LoadInteger(const void* x, std::uint8_t typeCode) {
  switch (typeCode) {
    case kTypeInt8:
      return Load<std::int8_t>(x);
    case kTypeUInt8:
      return Load<std::uint8_t>(x);
    case kTypeInt16:
      return Load<std::int16_t>(x);
    case kTypeUInt16:
      return Load<std::uint16_t>(x);
    case kTypeInt32:
      return Load<std::int32_t>(x);
    default:
      return Load<std::int64_t>(x);
  }
}

std::uint8_t IntegerSize(std::uint8_t typeCode) {
  switch (typeCode) {
    case kTypeInt8:
    case kTypeUInt8:
      return 1;
    case kTypeInt16:
    case kTypeUInt16:
      return 2;
    case kTypeInt32:
      return 4;
    default:
      return 8;
  }
}

void FormatInteger(const void* x, std::uint8_t typeCode, PString& dest, std::uint8_t maxLen) {
  if (NumStyle == '0') {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, LoadInteger(x, typeCode));
    LayOut(std::string_view(buf, res.ptr - buf), NumWidth, dest, maxLen);
    return;
  }
  std::uint8_t size = IntegerSize(typeCode);
  PString t;
  HexBytes(x, size, t, static_cast<std::uint8_t>(2 * size));
  if (NumStyle != ' ') t.push_back(NumStyle);
  LayOut(t, NumWidth, dest, maxLen);
}

// A real as 12 significant decimal digits (values 0..9) and a decimal
// exponent: magnitude = d[0].d[1]...d[11] x 10^exp, d[0] != 0 unless zero.
struct RealDigits {
  bool negative = false;
  std::array<std::uint8_t, 12> d{};
  int exp = 0;
};

// Takes the first 12 digits of the exact value, truncated. The 40-bit
// mantissa and the exponent fit a double exactly, and the value has at most
// 129 significant digits, so printing 129 of them involves no rounding.
RealDigits DecodeReal(const void* x) {
  std::uint8_t b[6];
  std::memcpy(b, x, sizeof b);
  RealDigits r;
  if (b[0] == 0) return r;
  r.negative = (b[5] & 0x80) != 0;
  std::uint64_t mantissa = std::uint64_t{1} << 39;
  mantissa |= std::uint64_t{b[5] & 0x7Fu} << 32;
  for (int i = 4; i >= 1; --i) mantissa |= std::uint64_t{b[i]} << (8 * (i - 1));
  // (1 + f / 2^39) x 2^(e - 129) = mantissa x 2^(e - 168)
  double v = std::ldexp(static_cast<double>(mantissa), b[0] - 168);

  char buf[160];  // "d." + 128 digits + "e-XX"
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 128);
  r.d[0] = static_cast<std::uint8_t>(buf[0] - '0');
  for (std::size_t i = 1; i < r.d.size(); ++i) r.d[i] = static_cast<std::uint8_t>(buf[i + 1] - '0');
  const char* e = std::find(buf, res.ptr, 'e');
  int mag = 0;
  std::from_chars(e + 2, res.ptr, mag);
  r.exp = e[1] == '-' ? -mag : mag;
  return r;
}

// Keeps k digits, rounding half up on digit k+1; a carry out of the first
// digit gives 1 followed by zeros and one more in the exponent.
void KeepDigits(RealDigits& r, int k) {
  if (k < 0) {
    r.d.fill(0);
    return;
  }
  if (k >= static_cast<int>(r.d.size())) return;
  bool up = r.d[k] >= 5;
  std::fill(r.d.begin() + k, r.d.end(), 0);
  if (!up) return;
  int i = k - 1;
  while (i >= 0 && r.d[i] == 9) r.d[i--] = 0;
  if (i >= 0) {
    ++r.d[i];
  } else {
    r.d[0] = 1;
    ++r.exp;
  }
}

// Digit i (1-based) as a character; positions outside 1..12 read as zeros.
char DigitAt(const RealDigits& r, int i) {
  if (i < 1 || i > static_cast<int>(r.d.size())) return '0';
  return static_cast<char>('0' + r.d[i - 1]);
}

void FormatReal(const void* x, PString& dest, std::uint8_t maxLen) {
  RealDigits r = DecodeReal(x);
  unsigned width = NumWidth;
  if (NumWidth == 0 && NumDecimals == 0xFF) width = 17;
  PString t;
  if (NumDecimals == 0xFF) {
    int n = std::clamp(static_cast<int>(width) - 6, 2, 11);
    KeepDigits(r, n);
    t.push_back(r.negative ? '-' : ' ');
    t.push_back(DigitAt(r, 1));
    t.push_back('.');
    for (int i = 2; i <= n; ++i) t.push_back(DigitAt(r, i));
    t.push_back('E');
    t.push_back(r.exp >= 0 ? '+' : '-');
    int mag = std::abs(r.exp);
    t.push_back(static_cast<char>('0' + mag / 10));
    t.push_back(static_cast<char>('0' + mag % 10));
  } else {
    int d = std::min<int>(NumDecimals, 11);
    KeepDigits(r, std::min(d + r.exp + 1, 11));
    if (r.negative) t.push_back('-');
    if (r.exp < 0) {
      t.push_back('0');
    } else {
      for (int i = 1; i <= r.exp + 1; ++i) t.push_back(DigitAt(r, i));
    }
    if (d > 0) {
      t.push_back('.');
      // Decimal j stands at digit position exp + 1 + j; for a value below 1
      // the positions before the first digit are the leading zeros.
      for (int j = 1; j <= d; ++j) t.push_back(DigitAt(r, r.exp + 1 + j));
    }
  }
  LayOut(t, width, dest, maxLen);
}

}  // namespace

PString& FormatValueTo(const void* x, std::uint8_t typeCode, PString& dest, std::uint8_t maxLen) {
  switch (typeCode) {
    case kTypeInt8:
    case kTypeUInt8:
    case kTypeInt16:
    case kTypeUInt16:
    case kTypeInt32:
    case kTypeInt64:
      FormatInteger(x, typeCode, dest, maxLen);
      break;
    case kTypeReal48:
      FormatReal(x, dest, maxLen);
      break;
    default:
      dest.clear();
      break;
  }
  return dest;
}

PString FormatValue(const void* x, std::uint8_t typeCode, std::uint8_t maxLen) {
  PString s;
  FormatValueTo(x, typeCode, s, maxLen);
  return s;
}

PString ByteToHex(std::uint8_t b) {
  const char two[2] = {HexDigits[b >> 4], HexDigits[b & 0x0F]};
  return PString(std::string_view(two, 2));
}

PString& HexBytes(const void* src, std::uint8_t count, PString& dest, std::uint8_t maxLen) {
  if (count == 0) return dest;
  const auto* bytes = static_cast<const std::uint8_t*>(src);
  std::size_t pos = std::min<std::size_t>(2u * count, maxLen);
  dest.len = static_cast<std::uint8_t>(pos);
  // Lowest byte first, filling from the last position towards the first, so
  // a cut drops the high-order digits; no byte past the last needed is read.
  for (std::size_t i = 0; pos > 0; ++i) {
    dest.data[--pos] = HexDigits[bytes[i] & 0x0F];
    if (pos > 0) dest.data[--pos] = HexDigits[bytes[i] >> 4];
  }
  return dest;
}
