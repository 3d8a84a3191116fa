// The context searcher against std::string_view::find: rare and common
// characters, needles at the ends of the block, and the switch to memmem when
// the rare character keeps turning up without the rest of the needle.
#include "linemover/context_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Every occurrence the searcher finds when it is called again after each
// hit, as offsets, the way the line mover calls it.
std::vector<std::size_t> AllFound(ContextSearch& search, std::string_view text) {
  std::vector<std::size_t> found;
  const char* from = text.data();
  const char* end = text.data() + text.size();
  while (const char* p = search.Find(from, end)) {
    found.push_back(static_cast<std::size_t>(p - text.data()));
    from = p + 1;
  }
  return found;
}

std::vector<std::size_t> Expected(std::string_view needle, std::string_view text) {
  std::vector<std::size_t> found;
  if (needle.empty()) return found;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + 1))
    found.push_back(at);
  return found;
}

TEST(ContextSearch, FindsWhatFindFinds) {
  std::mt19937 rng(7);
  // Alphabets with common letters and rare punctuation, so that the rare
  // character of a needle is sometimes frequent in the text.
  const std::string alphabets[] = {"ab#", "e t#@", "~^x", "\r\na#", "\x80\x81z"};
  for (int round = 0; round < 2000; ++round) {
    const std::string& abc = alphabets[round % 5];
    std::uniform_int_distribution<std::size_t> pick(0, abc.size() - 1);
    std::string text(std::uniform_int_distribution<int>(0, 400)(rng), ' ');
    for (char& c : text) c = abc[pick(rng)];
    std::string needle(std::uniform_int_distribution<int>(1, round % 7 == 0 ? 40 : 4)(rng), ' ');
    for (char& c : needle) c = abc[pick(rng)];
    ContextSearch search(needle);
    ASSERT_EQ(AllFound(search, text), Expected(needle, text))
        << "round " << round << " needle " << needle << " text " << text;
  }
}

TEST(ContextSearch, NeedleAtTheEndsAndNowhere) {
  struct Case {
    std::string needle, text;
  };
  const Case cases[] = {
      {"#@", "#@"},          {"#@", "#@xxxxxx#@"}, {"#@", "xxxxxxx#"}, {"#@", "@xxxxxxx"},
      {"#@", "#"},           {"x#@", "x#@"},       {"@#", "@@##@#"},   {"abc", "ab"},
      {"q", "aaaaaaaaaaaq"}, {"", "abc"},          {"abc", ""},
  };
  for (const Case& c : cases) {
    ContextSearch search(c.needle);
    EXPECT_EQ(AllFound(search, c.text), Expected(c.needle, c.text)) << c.needle << " in " << c.text;
  }
}

TEST(ContextSearch, CommonRareCharacterSwitchesToMemmemAndStillFinds) {
  // '#' is taken for rare, but here it is on every other byte.
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "#a";
  text += "#@";
  text += text;
  ContextSearch search("#@");
  EXPECT_EQ(AllFound(search, text), Expected("#@", text));
  EXPECT_TRUE(search.UsesMemmem());

  // A rare character that stays rare keeps the scan.
  std::string plain(20000, 'e');
  plain += "#@";
  ContextSearch rare("#@");
  EXPECT_EQ(AllFound(rare, plain), Expected("#@", plain));
  EXPECT_FALSE(rare.UsesMemmem());
}

}  // namespace
