// The host's character set and code page 866, both ways: UTF-8, KOI8-R and
// CP1251 host sets and the C locale; text that converts, bytes that are no
// text of the host's set, characters one side lacks, decomposed letters, and
// the characters of a text counted in its set.
#include "platform/runtime/charset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/testing/seams.h"

namespace {

namespace cs = platform::charset;
using cs::Outcome;

class CharsetTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::UseHostCharset(""); }
};

const char* Name(Outcome o) {
  switch (o) {
    case Outcome::Converted:
      return "Converted";
    case Outcome::Invalid:
      return "Invalid";
    case Outcome::Missing:
      return "Missing";
  }
  return "?";
}

struct Case {
  const char* set;
  std::string from;
  Outcome outcome;
  std::string to;  // for Converted and Missing
};

// "дом", "ё" and "Кот" in code page 866.
const std::string kDom = "\xA4\xAE\xAC", kYo = "\xF1", kKot = "\x8A\xAE\xE2";

TEST_F(CharsetTest, HostTextToCodePage866) {
  const Case cases[] = {
      {"UTF-8", "\xD0\xB4\xD0\xBE\xD0\xBC.txt", Outcome::Converted, kDom + ".txt"},
      {"UTF-8", "\xD1\x91", Outcome::Converted, kYo},
      {"UTF-8", "plain ASCII", Outcome::Converted, "plain ASCII"},
      {"UTF-8",
       "a\xE2\x82\xAC"
       "b\xF0\x9F\x98\x80",
       Outcome::Missing, "a_b_"},  // € and an emoji
      // Decomposed letters (as macOS writes them) are the one letter.
      {"UTF-8", "\xD0\xB5\xCC\x88", Outcome::Converted, kYo},                         // е + U+0308
      {"UTF-8", "\xD0\x98\xCC\x86\xD1\x83\xCC\x86", Outcome::Converted, "\x89\xF7"},  // Йў
      {"UTF-8", "a\xCC\x88", Outcome::Missing, "a_"},  // no such letter in code page 866
      {"UTF-8", kDom, Outcome::Invalid, ""},           // code page 866 bytes are no UTF-8
      {"UTF-8", "\xD0", Outcome::Invalid, ""},         // a character cut off
      {"KOI8-R", "\xC4\xCF\xCD.txt", Outcome::Converted, kDom + ".txt"},
      {"KOI8-R", "\xA3", Outcome::Converted, kYo},
      {"KOI8-R", "\x97", Outcome::Missing, "_"},  // ≈
      {"CP1251", "\xE4\xEE\xEC.txt", Outcome::Converted, kDom + ".txt"},
      {"CP1251", "\xB8", Outcome::Converted, kYo},
      {"CP1251", "\x88", Outcome::Missing, "_"},                 // €
      {"CP1251", "\x98", Outcome::Invalid, ""},                  // no character in CP1251
      {"", "\xD0\xB4\xFF", Outcome::Converted, "\xD0\xB4\xFF"},  // the C locale: bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + ": " + c.from);
    ASSERT_TRUE(platform::UseHostCharset(c.set));
    std::string dos;
    EXPECT_STREQ(Name(cs::HostToDos(c.from, dos, '_')), Name(c.outcome));
    if (c.outcome != Outcome::Invalid) {
      EXPECT_EQ(dos, c.to);
    }
    // A tail is taken in code page 866 only whole.
    EXPECT_EQ(cs::TailForDos(c.from).has_value(), c.outcome == Outcome::Converted);
    if (c.outcome == Outcome::Converted) {
      EXPECT_EQ(*cs::TailForDos(c.from), c.to);
    }
  }
}

TEST_F(CharsetTest, CharactersAreCountedInTheSet) {
  struct Count {
    const char* set;
    std::string text;
    std::size_t characters;
  };
  const Count counts[] = {
      {"UTF-8", "\xD0\xB4\xD0\xBE\xD0\xBC", 3},          // дом
      {"UTF-8", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 2},  // two emoji
      {"UTF-8", "ab\xFF", 3},                            // a byte of no character counts as one
      {"KOI8-R", "\xC4\xCF\xCD", 3},
      {"", "\xD0\xB4\xD0\xBE", 4},  // the C locale: bytes
  };
  for (const Count& c : counts) {
    SCOPED_TRACE(c.set);
    ASSERT_TRUE(platform::UseHostCharset(c.set));
    EXPECT_EQ(cs::Characters(c.text), c.characters);
  }
}

TEST_F(CharsetTest, CodePage866ToHostText) {
  const std::string box = "\xD0";     // ╨
  const std::string shortU = "\xF6";  // Ў
  const Case cases[] = {
      {"UTF-8", kKot, Outcome::Converted, "\xD0\x9A\xD0\xBE\xD1\x82"},
      {"UTF-8", box + kYo, Outcome::Converted, "\xE2\x95\xA8\xD1\x91"},
      {"UTF-8", "\r\n\x01", Outcome::Converted, "\r\n\x01"},  // control bytes stay
      {"KOI8-R", kKot, Outcome::Converted, "\xEB\xCF\xD4"},
      {"KOI8-R", "a" + shortU + "b", Outcome::Missing, "a?b"},
      {"CP1251", kKot, Outcome::Converted, "\xCA\xEE\xF2"},
      {"CP1251", shortU, Outcome::Converted, "\xA1"},
      {"CP1251", box + "x", Outcome::Missing, "?x"},
      {"", kKot, Outcome::Converted, kKot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.set) + ": " + c.from);
    ASSERT_TRUE(platform::UseHostCharset(c.set));
    std::string host;
    EXPECT_STREQ(Name(cs::DosToHost(c.from, host, '?')), Name(c.outcome));
    EXPECT_EQ(host, c.to);
    EXPECT_EQ(cs::MessageForHost(c.from), c.to);
    // A typed text is converted whole, or kept as it was typed.
    EXPECT_EQ(cs::TextForHost(c.from), c.outcome == Outcome::Converted ? c.to : c.from);
  }
}

TEST_F(CharsetTest, TheCLocaleAndUnknownSetsConvertNothing) {
  for (const char* set : {"", "ANSI_X3.4-1968", "ascii", "IBM866", "cp866"}) {
    ASSERT_TRUE(platform::UseHostCharset(set)) << set;
    EXPECT_FALSE(cs::Converting()) << set;
  }
  ASSERT_TRUE(platform::UseHostCharset("utf8"));
  EXPECT_TRUE(cs::Converting());
  EXPECT_FALSE(platform::UseHostCharset("NO-SUCH-SET"));
  EXPECT_FALSE(cs::Converting());
  EXPECT_EQ(cs::TextForHost(kKot), kKot);
}

TEST_F(CharsetTest, TheLocaleNamesTheSet) {
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
  std::setlocale(LC_CTYPE, "C");
  // The locale is read through the environment, as every text tool does, and
  // the program goes on in the C locale.
  platform::charset::setChosenByTest = false;
  ::setenv("LC_ALL", "C", 1);
  cs::UseLocale();
  EXPECT_FALSE(cs::Converting());
  ::setenv("LC_ALL", "C.UTF-8", 1);
  cs::UseLocale();
  ::unsetenv("LC_ALL");
  EXPECT_TRUE(cs::Converting());
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
  std::string dos;
  EXPECT_EQ(cs::HostToDos("\xD1\x91", dos, '_'), Outcome::Converted);
  EXPECT_EQ(dos, kYo);
}

}  // namespace
