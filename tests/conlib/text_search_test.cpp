// The text searcher against a naive search, every method on the same
// needles: random texts where the needle's bytes are common or rare, needles
// at the ends of the block and across its end, text made of the needle, and
// long texts where the needle's first byte changes from rare to common, and
// texts made to defeat the filter, where the search goes on another way;
// needles that repeat a period in texts that repeat periods of every length
// up to the needle's.
#include "conlib/text_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Method = TextSearch::Method;
constexpr Method kMethods[] = {Method::kByte,       Method::kPair,  Method::kWidePair,
                               Method::kWidestPair, Method::kSkip,  Method::kTwoWay,
                               Method::kPeriod,     Method::kSpread};

// Every occurrence the searcher finds in the first `upTo` bytes of text when
// it is called again after each hit, as offsets, the way kelmith calls it.
// The text lies in a block of its own size, so that a read past its end is
// caught under the address sanitizer.
std::vector<std::size_t> AllFound(TextSearch&& search, std::string_view text, std::size_t upTo) {
  auto block = std::make_unique<char[]>(text.size());
  if (!text.empty()) std::memcpy(block.get(), text.data(), text.size());
  std::vector<std::size_t> found;
  const char* from = block.get();
  const char* end = block.get() + upTo;
  while (const char* p = search.Find(from, end)) {
    found.push_back(static_cast<std::size_t>(p - block.get()));
    from = p + 1;
  }
  return found;
}

// Byte by byte: every place where the whole needle follows.
std::vector<std::size_t> Naive(std::string_view needle, std::string_view text) {
  std::vector<std::size_t> found;
  if (needle.empty()) return found;
  for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < needle.size() && text[at + i] == needle[i]) ++i;
    if (i == needle.size()) found.push_back(at);
  }
  return found;
}

const char* Name(Method m) {
  switch (m) {
    case Method::kByte:
      return "byte";
    case Method::kPair:
      return "pair";
    case Method::kWidePair:
      return "wide pair";
    case Method::kWidestPair:
      return "widest pair";
    case Method::kSkip:
      return "skip";
    case Method::kTwoWay:
      return "two-way";
    case Method::kPeriod:
      return "period";
    case Method::kSpread:
      return "spread";
  }
  return "?";
}

// Each method, and the one the searcher picks for itself, on needle in the
// first upTo bytes of text.
void ExpectAllMethodsFind(std::string_view needle, std::string_view text, std::size_t upTo) {
  const std::vector<std::size_t> want = Naive(needle, text.substr(0, upTo));
  ASSERT_EQ(AllFound(TextSearch(needle), text, upTo), want)
      << "needle [" << needle << "] text [" << text << "] up to " << upTo;
  for (Method m : kMethods) {
    ASSERT_EQ(AllFound(TextSearch(needle, m), text, upTo), want)
        << Name(m) << ": needle [" << needle << "] text [" << text << "] up to " << upTo;
  }
}

TEST(TextSearch, EveryMethodFindsWhatTheNaiveSearchFinds) {
  std::mt19937 rng(7);
  // Alphabets of common letters and rare punctuation, so that the bytes the
  // filter picks as rare are sometimes the text's most frequent ones.
  const std::string alphabets[] = {"ab#", "e t#@", "~^x", "\r\na#", "\x80\x81z", "aaaaab"};
  for (int round = 0; round < 3000; ++round) {
    const std::string& abc = alphabets[round % 6];
    std::uniform_int_distribution<std::size_t> pick(0, abc.size() - 1);
    std::string text(std::uniform_int_distribution<int>(0, 500)(rng), ' ');
    for (char& c : text) c = abc[pick(rng)];
    const int longest = round % 7 == 0 ? 70 : round % 31 == 0 ? 255 : 5;
    std::string needle(std::uniform_int_distribution<int>(1, longest)(rng), ' ');
    for (char& c : needle) c = abc[pick(rng)];
    // Plant copies, some at the very end, so that long needles are found too.
    for (int copies = round % 3; copies > 0 && needle.size() <= text.size(); --copies) {
      std::size_t at =
          std::uniform_int_distribution<std::size_t>(0, text.size() - needle.size())(rng);
      if (copies == 2) at = text.size() - needle.size();
      text.replace(at, needle.size(), needle);
    }
    // Now and then a block that ends before the text does: no hit may cross it.
    std::size_t upTo = text.size();
    if (round % 4 == 0 && !text.empty())
      upTo = std::uniform_int_distribution<std::size_t>(0, text.size())(rng);
    ExpectAllMethodsFind(needle, text, upTo);
  }
}

TEST(TextSearch, NeedleAtTheEndsAcrossTheEndAndNowhere) {
  const std::string block32(32, 'x');
  struct Case {
    std::string needle, text;
    std::size_t upTo;  // the block searched ends here
  };
  const Case cases[] = {
      {"#@", "#@", 2},
      {"#@", "#@xxxxxx#@", 10},
      {"#@", "xxxxxxx#", 8},
      {"#@", "@xxxxxxx", 8},
      {"#@", "#", 1},
      {"x#@", "x#@", 3},
      {"@#", "@@##@#", 6},
      {"abc", "ab", 2},
      {"q", "aaaaaaaaaaaq", 12},
      {"", "abc", 3},
      {"abc", "", 0},
      // Last places of a 16-, 32- and 64-place step, and the first after them.
      {"#@", block32 + "#@", 34},
      {"#@", block32 + block32.substr(0, 31) + "#@", 65},
      {"#@", block32 + block32 + "#@", 66},
      {"#@", block32.substr(0, 30) + "#@", 32},
      {"#@", block32.substr(0, 14) + "#@" + block32, 48},
      {"quartz-flint", block32 + "quartz-flint", 44},
      // The same for the 128-place steps and the 256-place runs past a rare
      // first byte, and a hit in the second half of such a run.
      {"#@", std::string(126, 'x') + "#@", 128},
      {"#@", std::string(127, 'x') + "#@", 129},
      {"#@", std::string(254, 'x') + "#@" + block32, 288},
      {"#@", std::string(256, 'x') + "#@" + block32, 290},
      {"#@", std::string(200, 'x') + "#@" + std::string(300, 'x') + "#@", 504},
      {"quartz-flint", std::string(250, 'x') + "quartz-flint" + block32, 294},
      // A hit that the end of the block cuts off is none.
      {"#@", block32 + "#@", 33},
      {"quartz-flint", block32 + block32 + "quartz-flint", 75},
      // Text made of the needle's bytes: every place is a candidate.
      {"aaaa", std::string(100, 'a'), 100},
      {"aaab", std::string(100, 'a') + "b", 101},
      {std::string(40, 'e'), std::string(39, 'e') + "x" + std::string(80, 'e'), 120},
  };
  for (const Case& c : cases) ExpectAllMethodsFind(c.needle, c.text, c.upTo);
}

TEST(TextSearch, FindsAllWhereTheFirstByteTurnsCommonAndRareAgain) {
  // Stretches of 100,000 bytes, each long enough for the filter to take the
  // first byte for rare or common anew: the needle's bytes '#' and '@' in
  // every 16th place, then nowhere, then again, with copies planted in each.
  std::string text;
  for (int stretch = 0; stretch < 3; ++stretch) {
    std::string part(100000, 'e');
    for (std::size_t at = 0; stretch != 1 && at + 5 < part.size(); at += 16) {
      part[at] = '#';
      part[at + 5] = '@';
    }
    for (std::size_t at = 777; at + 8 < part.size(); at += 9001) part.replace(at, 8, "#@needle");
    text += part;
  }
  ExpectAllMethodsFind("#@needle", text, text.size());
}

std::string Repeated(std::string_view period, std::size_t size) {
  std::string s;
  while (s.size() < size) s += period;
  s.resize(size);
  return s;
}

std::string Times(std::string_view unit, std::size_t times) {
  return Repeated(unit, unit.size() * times);
}

// Texts made of the needle's own bytes, so that the filter's candidates stop
// paying: one byte repeated with a long needle of it, a short period with a
// needle that differs in its middle byte, a period whose bytes are all equally
// common, and random text of two letters, where no byte and no pair of bytes
// of the needle is rare and the search must go on by several of its bytes at
// once, or by the period of a needle that repeats one; lines of seven qaz and
// a qbz, where every place starts a match of the repeated qaz of up to 21
// bytes; near copies of a needle of sixteen letters, each rare on its own but
// all of them together at every copy, with the pair the copy lacks beside it,
// so that the search by several bytes stops paying too and Two-Way takes
// over. Copies of the needle are planted
// near the start, across the place where the filter gives up, and at the end.
TEST(TextSearch, TextsMadeToDefeatTheFilter) {
  std::mt19937 rng(11);
  std::string binary(200000, 'a');
  for (char& c : binary) c = "ab"[rng() % 2];
  std::string lines;
  while (lines.size() < 200000) lines += Repeated(Times("qaz", 7) + "qbz", 239) + "\n";
  struct Case {
    std::string needle, text;
    std::optional<Method> after;  // the method the search ends with; none: the filter holds
  };
  const Case cases[] = {
      {std::string(77, 'z') + "az", Repeated("z", 200000), std::nullopt},
      {"qbz", Repeated("qaz", 200000), std::nullopt},
      {"qj" + std::string(49, 'a') + "z", Repeated("qjaz", 200000), std::nullopt},
      {"abbabaabbbabaaab", binary, TextSearch("ab", Method::kSpread).method()},
      {"aabbaabbaabbaabbaab", binary, Method::kPeriod},
      {Times("qaz", 8), lines, Method::kPeriod},
      {Times("qaz", 26), lines, Method::kPeriod},
      {"abcdefghijklmnop", Repeated("abcdefghXjklmnophij", 200000), Method::kTwoWay},
  };
  for (Case c : cases) {
    for (std::size_t at :
         {std::size_t{7}, std::size_t{4000}, std::size_t{70001}, c.text.size() - c.needle.size()})
      c.text.replace(at, c.needle.size(), c.needle);
    ExpectAllMethodsFind(c.needle, c.text, c.text.size());
    TextSearch again(c.needle);
    const char* end = c.text.data() + c.text.size();
    for (const char* p = c.text.data(); (p = again.Find(p, end)) != nullptr;) ++p;
    EXPECT_EQ(again.method(), c.after.value_or(TextSearch(c.needle).method())) << c.needle;
  }
}

// Needles that repeat a period (qaz, ab, one byte, a period of five) in texts
// that repeat a period of every length up to the needle's, taken from the
// needle turned by a place or two: as it is, which holds the needle wherever
// the lengths agree (not at the text's start when it is turned), and with
// its last byte changed, so that every place starts a long partial match.
// Copies of the needle are planted at the start, across blocks of 64 places
// and at the end; the block searched ends before the text does now and then.
TEST(TextSearch, PeriodicNeedlesInTextsOfEveryPeriod) {
  const std::string needles[] = {Times("qaz", 8), Times("qaz", 26), Times("ab", 10) + "a",
                                 std::string(30, 'z'), Repeated("qjaqz", 70)};
  for (const std::string& needle : needles) {
    for (std::size_t length = 1; length <= needle.size(); ++length) {
      for (std::size_t turn : {0, 1, 2}) {
        for (bool changed : {false, true}) {
          std::string period = (needle + needle).substr(turn, length);
          if (changed) period.back() = period.back() == 'b' ? 'c' : 'b';
          std::string text = Repeated(period, 1500);
          if (length % 3 == 0) {
            for (std::size_t at : {std::size_t{0}, std::size_t{100}, 700 - needle.size() / 2,
                                   text.size() - needle.size()})
              text.replace(at, needle.size(), needle);
          }
          const std::size_t upTo = length % 4 == 1 ? text.size() - 5 : text.size();
          ExpectAllMethodsFind(needle, text, upTo);
        }
      }
    }
  }
}

// A text that repeats the needle's period for far longer than the needle
// but never holds it, but in two places: the search by the period passes
// such a run once it has seen that it starts no needle, and finds both.
TEST(TextSearch, LongRunsOfThePeriodThatHoldNoNeedleArePassed) {
  const std::string needle = Times("qaz", 8);
  std::string text = Repeated("qza", 30000);
  for (std::size_t at : {std::size_t{9001}, text.size() - needle.size() - 1})
    text.replace(at, needle.size(), needle);
  ExpectAllMethodsFind(needle, text, text.size());
}

// The other way lasts a stretch: after text that defeats the filter comes
// plain text, and the filter takes over again, finding what the naive search
// finds.
// The text is searched window by window, as kelmith does.
TEST(TextSearch, TheFilterComesBackAfterTheDefeatingText) {
  const std::string needle = "abbabaabbbabaaab";
  std::mt19937 rng(5);
  std::string text(200000, 'a');
  for (char& c : text) c = "ab"[rng() % 2];
  while (text.size() < 2500000) text += "the plain text of a page, ";
  for (std::size_t at : {std::size_t{100}, text.size() - 1000, text.size() - needle.size()})
    text.replace(at, needle.size(), needle);
  const std::vector<std::size_t> want = Naive(needle, text);
  TextSearch search(needle);
  const Method first = search.method();
  std::vector<std::size_t> found;
  bool wentAnotherWay = false;
  const char* const end = text.data() + text.size();
  for (const char* p = text.data(); p + needle.size() <= end;) {
    const char* stop = std::min(p + 64000, end);
    const char* hit = search.Find(p, stop);
    wentAnotherWay = wentAnotherWay || search.method() != first;
    if (hit) found.push_back(static_cast<std::size_t>(hit - text.data()));
    if (!hit && stop == end) break;
    p = hit ? hit + 1 : stop - (needle.size() - 1);  // a hit across the window's end
  }
  EXPECT_EQ(found, want);
  EXPECT_TRUE(wentAnotherWay);
  EXPECT_EQ(search.method(), first);
}

}  // namespace
