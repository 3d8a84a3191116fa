// Value formatting: integers in decimal and hexadecimal styles, field widths
// and length cuts, hex byte strings, and six-byte reals in both notations.
#include "conlib/format.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "tests/support/library_globals.h"

namespace {

// Every test starts from the initial settings and leaves them as it found them.
class FormatTest : public ::testing::Test {
 protected:
  // Tests change NumStyle, NumWidth and NumDecimals freely, so each one must begin from known
  // values whatever ran before it.
  void SetUp() override { support::ConsoleGlobals::ResetFormat(); }

 private:
  // As a fixture member it is built before SetUp and destroyed after the test body, so its
  // lifetime encloses every change a test makes.
  support::ConsoleGlobals globals_;
};

using Real48 = std::array<std::uint8_t, 6>;

// The six-byte real nearest to v: exponent biased by 129, 39-bit fraction
// with the leading 1 implied, sign in bit 7 of the last byte.
Real48 ToReal48(double v) {
  Real48 r{};
  // Zero needs its own path: frexp gives exponent 0 for it, which would store exponent byte 128,
  // and with the implied leading 1 that reads as 0.5.
  if (v == 0) return r;
  int exp = 0;
  double fraction = std::frexp(std::fabs(v), &exp);  // |v| = fraction x 2^exp
  // The fraction lies in [0.5, 1), so scaling by 2^40 gives a 40-bit integer whose top bit is the
  // leading 1. For 1.5 the fraction is 0.75 and the mantissa 0xC000000000.
  auto mantissa = static_cast<std::uint64_t>(std::llround(std::ldexp(fraction, 40)));
  // Rounding can carry a fraction just below 1 up to 2^40, which needs 41 bits; halving it and
  // raising the exponent keeps the value.
  if (mantissa == std::uint64_t{1} << 40) {
    mantissa >>= 1;
    ++exp;
  }
  // The bias is 128 here and not 129 because frexp's fraction is half of the 1.f form: 1.5 has exp
  // 1 and stores 129. exp must lie in -127 to 127 to give a byte from 1 to 255.
  r[0] = static_cast<std::uint8_t>(exp + 128);
  // The lowest mantissa byte goes first, so r[5] receives the top one with the leading 1 in bit 7.
  for (int i = 1; i <= 5; ++i) r[i] = static_cast<std::uint8_t>(mantissa >> (8 * (i - 1)));
  // The leading 1 is implied, so its bit is free for the sign: for 1.5 the byte 0xC0 becomes 0x40,
  // and for -1.5 it stays 0xC0.
  r[5] = static_cast<std::uint8_t>((r[5] & 0x7F) | (v < 0 ? 0x80 : 0));
  return r;
}

TEST_F(FormatTest, DecimalIntegers) {
  // The value is stored as 64 bits; each code reads only its own low bytes.
  struct Row {
    std::uint8_t code;
    // The tests pass the address of this 64-bit value even for one-byte codes, which relies on the
    // low byte being stored first. 0x17F read as kTypeInt8 is 0x7F, or 127.
    std::int64_t value;
    // A number that is too long loses its last characters, not its first: -123456 cut to 3 gives
    // "-12".
    std::uint8_t maxLen;
    std::string out;
  } rows[] = {
      {kTypeUInt8, 0, 3, "0"},
      {kTypeUInt8, 255, 3, "255"},
      {kTypeInt8, 0xFF, 255, "-1"},
      {kTypeUInt8, 0xFF, 255, "255"},
      {kTypeInt8, 0x17F, 255, "127"},
      {kTypeInt8, 0x80, 255, "-128"},
      {kTypeInt16, 0x8000, 255, "-32768"},
      {kTypeUInt16, 0x12345678, 255, "22136"},
      {kTypeUInt16, 0xFFFF, 255, "65535"},
      {kTypeInt32, INT32_MIN, 255, "-2147483648"},
      {kTypeInt32, INT32_MAX, 255, "2147483647"},
      {kTypeInt32, 0x1FFFFFFFF, 255, "-1"},
      {kTypeInt32, 123456, 5, "12345"},
      {kTypeInt32, -123456, 3, "-12"},
      {kTypeInt32, 7, 0, ""},
      {kTypeInt64, INT64_MIN, 255, "-9223372036854775808"},
      {kTypeInt64, 5000000000, 255, "5000000000"},
  };
  for (const Row& r : rows) {
    // The old content shows up in the result if the call appends or returns without writing.
    PString dest("junk");
    EXPECT_EQ(FormatValueTo(&r.value, r.code, dest, r.maxLen).str(), r.out)
        << int(r.code) << " " << r.value << " max " << int(r.maxLen);
    EXPECT_EQ(FormatValue(&r.value, r.code, r.maxLen).str(), r.out);
  }
}

// The limit shortens the field before the number: 42 in width 5 with limit 3 is padded to " 42",
// and only at limit 1 does it lose a digit. A width smaller than the number cuts nothing.
TEST_F(FormatTest, DecimalFieldWidth) {
  struct Row {
    std::uint8_t width;
    std::int64_t value;
    std::uint8_t maxLen;
    std::string out;
  } rows[] = {
      {5, 42, 255, "   42"}, {5, 42, 3, " 42"}, {5, 42, 1, "4"},         {2, 12345, 10, "12345"},
      {5, -7, 255, "   -7"}, {5, 42, 0, ""},    {6, 12345, 6, " 12345"},
  };
  for (const Row& r : rows) {
    NumWidth = r.width;
    EXPECT_EQ(FormatValue(&r.value, kTypeInt32, r.maxLen).str(), r.out)
        << int(r.width) << " " << r.value << " max " << int(r.maxLen);
  }
}

// The digit count follows the size of the type, two per byte, so 0xABC as kTypeUInt16 is "0ABCh".
// The h counts towards the width: 0Fh in width 10 gets seven spaces.
TEST_F(FormatTest, HexadecimalStyles) {
  struct Row {
    char style;
    std::uint8_t width;
    std::uint8_t code;
    std::int64_t value;
    std::uint8_t maxLen;
    std::string out;
  } rows[] = {
      {'h', 0, kTypeUInt16, 0xABC, 255, "0ABCh"},
      {' ', 0, kTypeInt32, 1, 255, "00000001"},
      {'h', 10, kTypeUInt8, 0x0F, 255, "       0Fh"},
      {'h', 10, kTypeUInt8, 0x0F, 5, "  0Fh"},
      {' ', 0, kTypeInt8, -1, 255, "FF"},
      {' ', 0, kTypeInt16, 0x1234, 255, "1234"},
      {'$', 0, kTypeInt32, 0x12345678, 4, "1234"},
      {'h', 2, kTypeUInt8, 0xA5, 255, "A5h"},
      {' ', 0, kTypeInt64, 0x0123456789ABCDEF, 255, "0123456789ABCDEF"},
      {'h', 0, kTypeInt64, -2, 255, "FFFFFFFFFFFFFFFEh"},
  };
  for (const Row& r : rows) {
    NumStyle = r.style;
    NumWidth = r.width;
    PString dest("junk");
    EXPECT_EQ(FormatValueTo(&r.value, r.code, dest, r.maxLen).str(), r.out)
        << "'" << r.style << "' " << int(r.code) << " " << r.value;
  }
}

TEST_F(FormatTest, UnknownTypeCodeGivesEmptyText) {
  std::int64_t v = 5;
  PString dest("junk");
  // An unknown code has to clear the target; leaving the old text would pass it off as a formatted
  // value.
  EXPECT_EQ(FormatValueTo(&v, 7, dest, 255).str(), "");
}

TEST(HexBytes, OrderCutsAndEmptyCount) {
  EXPECT_EQ(ByteToHex(0x00).str(), "00");
  EXPECT_EQ(ByteToHex(0x0A).str(), "0A");
  EXPECT_EQ(ByteToHex(0xF0).str(), "F0");
  EXPECT_EQ(ByteToHex(0xFF).str(), "FF");

  // The highest address is printed first, giving "AB3412". Unlike in FormatValue, a short limit
  // keeps the right end, and may split a byte: limit 3 gives "412".
  const std::uint8_t bytes[] = {0x12, 0x34, 0xAB};
  struct Row {
    std::uint8_t count, maxLen;
    std::string out;
  } rows[] = {{3, 255, "AB3412"}, {3, 4, "3412"}, {3, 3, "412"},
              {3, 0, ""},         {1, 255, "12"}, {0, 255, "junk"}};
  // The two empty cases differ: a limit of 0 empties the target, while a count of 0 leaves "junk"
  // in it.
  for (const Row& r : rows) {
    PString dest("junk");
    EXPECT_EQ(HexBytes(bytes, r.count, dest, r.maxLen).str(), r.out)
        << int(r.count) << " max " << int(r.maxLen);
  }
}

TEST_F(FormatTest, Reals) {
  struct Row {
    double value;
    // In decimals, 0xFF selects exponent notation and the smaller values here fixed notation. In
    // exponent notation the digit count is width - 6, held between 2 and 11: width 9 gives three
    // digits, as in "-1.56E-02", and width 20 gives eleven with padding in front.
    std::uint8_t width, decimals, maxLen;
    std::string out;
  } rows[] = {
      // Exponent notation, 11 digits in the initial 17-character field.
      {0, 0, 0xFF, 255, " 0.0000000000E+00"},
      {1.5, 0, 0xFF, 255, " 1.5000000000E+00"},
      {-2.5, 0, 0xFF, 255, "-2.5000000000E+00"},
      {123456789012345, 0, 0xFF, 255, " 1.2345678901E+14"},
      {std::ldexp(1.0, -128), 0, 0xFF, 255, " 2.9387358771E-39"},
      // Stored as 1.2345678901492647...: the twelfth digit is 4 when the
      // digits are truncated, so no rounding up happens.
      {1.2345678901497, 0, 0xFF, 255, " 1.2345678901E+00"},
      {1.5, 0, 0xFF, 5, " 1.50"},
      // The width sets the digits: 2 at most for 8 and below, 11 at most.
      {1.25, 8, 0xFF, 255, " 1.3E+00"},
      {1.25, 3, 0xFF, 255, " 1.3E+00"},
      {9.96, 8, 0xFF, 255, " 1.0E+01"},
      {0.015625, 8, 0xFF, 255, " 1.6E-02"},
      {-0.015625, 9, 0xFF, 255, "-1.56E-02"},
      {1.5, 20, 0xFF, 255, "    1.5000000000E+00"},
      // Fixed notation.
      {2.5, 0, 0, 255, "3"},
      {99.5, 0, 0, 255, "100"},
      {9.6, 0, 0, 255, "10"},
      {-0.5, 0, 0, 255, "-1"},
      {0.4, 0, 0, 255, "0"},
      {-0.0001, 0, 3, 255, "-0.000"},
      {1.5, 0, 2, 255, "1.50"},
      {0.006, 0, 2, 255, "0.01"},
      {0.0004, 0, 2, 255, "0.00"},
      {0.015625, 0, 4, 255, "0.0156"},
      {0, 0, 2, 255, "0.00"},
      {1.5, 0, 20, 255, "1.50000000000"},
      {123456789012345, 0, 0, 255, "123456789010000"},
      {3.14159, 8, 2, 255, "    3.14"},
      {3.14159, 8, 2, 6, "  3.14"},
      {-1234.5, 0, 1, 4, "-123"},
  };
  // Halves round away from zero (2.5 to "3", -0.5 to "-1"), and a negative value rounded to zero
  // keeps its sign. Fixed notation also has 11 significant digits, so 123456789012345 ends in
  // zeros.
  for (const Row& r : rows) {
    NumWidth = r.width;
    NumDecimals = r.decimals;
    Real48 x = ToReal48(r.value);
    PString dest("junk");
    EXPECT_EQ(FormatValueTo(x.data(), kTypeReal48, dest, r.maxLen).str(), r.out)
        << r.value << " width " << int(r.width) << " decimals " << int(r.decimals);
  }
}

TEST_F(FormatTest, RealsFromRawBytes) {
  // The hexadecimal style must have no effect on reals; it stays set for the whole test.
  NumStyle = 'h';
  Real48 x = ToReal48(1.5);
  EXPECT_EQ(FormatValue(x.data(), kTypeReal48, 255).str(), " 1.5000000000E+00");
  // Exponent byte 0 means zero whatever the other bytes hold, sign included.
  Real48 zero = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
  // The last byte, 0x9A, has its sign bit set, yet the text must show no minus.
  EXPECT_EQ(FormatValue(zero.data(), kTypeReal48, 255).str(), " 0.0000000000E+00");
  // The largest magnitude, (2 - 2^-39) x 2^126, negative.
  Real48 largest = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(FormatValue(largest.data(), kTypeReal48, 255).str(), "-1.7014118346E+38");
  // From here on the same bytes are formatted in fixed notation. The largest value then gets its
  // 11 digits followed by 28 zeros.
  NumDecimals = 1;
  EXPECT_EQ(FormatValue(zero.data(), kTypeReal48, 255).str(), "0.0");
  EXPECT_EQ(FormatValue(largest.data(), kTypeReal48, 255).str(),
            "-170141183460000000000000000000000000000.0");
}

}  // namespace
