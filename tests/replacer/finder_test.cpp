// The replacer's searcher against a naive left-to-right search, on both of
// its paths: texts of one, two and more bytes, occurrences that follow close
// on each other or overlap, that straddle a 64-place block or the ends of the
// stretch, and a take that stops the search.
#include "replacer/finder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Offsets of the occurrences of text wholly inside hay[first, last), left to
// right and without overlap, at most limit of them.
std::vector<std::size_t> Naive(std::string_view hay, std::size_t first, std::size_t last,
                               std::string_view text, std::size_t limit) {
  std::vector<std::size_t> at;
  for (std::size_t i = first; i + text.size() <= last && at.size() < limit;) {
    if (hay.substr(i, text.size()) == text) {
      at.push_back(i);
      i += text.size();
    } else {
      ++i;
    }
  }
  return at;
}

template <bool kWide>
std::vector<std::size_t> Found(const BasicFinder<kWide>& f, std::string_view hay, std::size_t first,
                               std::size_t last, std::size_t limit, bool& finished) {
  std::vector<std::size_t> at;
  finished = f.Each(hay.data() + first, hay.data() + last, [&](const char* p) {
    at.push_back(static_cast<std::size_t>(p - hay.data()));
    return at.size() < limit;
  });
  return at;
}

// A stretch of filler with text planted at the given offsets (later ones
// overwrite earlier ones where they meet).
std::string Plant(std::size_t size, char filler, std::string_view text,
                  const std::vector<std::size_t>& offsets) {
  std::string s(size, filler);
  for (std::size_t o : offsets) s.replace(o, text.size(), text);
  return s;
}

struct FinderCase {
  const char* title;
  std::string hay;
  std::string text;
  std::size_t first = 0;
  std::size_t last = std::string::npos;  // npos: the end of hay
  std::size_t limit = 1000000;           // take stops after this many
};

std::vector<FinderCase> Cases() {
  std::string dense(300, 'a');
  std::string pairs;
  for (int i = 0; i < 150; ++i) pairs += "ab";
  // Texts made of the text's own bytes, where the search goes on without its
  // filter: one byte repeated, and random text of two letters.
  const std::string longZ = std::string(77, 'z') + "az";
  std::string binary(20000, 'a');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = "ab"[(i * 2654435761u >> 7) & 1];
  std::string noise;
  for (int i = 0; i < 1000; ++i)
    noise.push_back(static_cast<char>("abcab\r\n"[(i * 7 + i / 3) % 7]));
  return {
      {"one byte, none", std::string(200, 'x'), "y"},
      {"one byte, every place", dense, "a"},
      {"two bytes overlapping in a run of one byte", dense, "aa"},
      {"two bytes, back to back", pairs, "ab"},
      {"two bytes across the 64-place blocks", Plant(400, '.', "\r\n", {0, 63, 64, 127, 190, 398}),
       "\r\n"},
      {"two bytes, the first byte alone everywhere", Plant(300, '\r', "\r\n", {70, 200}), "\r\n"},
      {"two equal bytes, odd run", Plant(200, '.', "aaa", {10, 64, 127}), "aa"},
      {"three bytes and more", Plant(500, 'a', "abc", {0, 62, 63 + 3, 250, 497}), "abc"},
      {"a long text overlapping itself", Plant(400, 'x', "abab", {5, 7, 100, 102}), "ababab"},
      {"mixed text, one byte", noise, "\n"},
      {"mixed text, two bytes", noise, "\r\n"},
      {"mixed text, three bytes", noise, "ab\r"},
      {"an occurrence cut by the end of the stretch", Plant(200, '.', "xy", {10, 150}), "xy", 0,
       151},
      {"an occurrence cut by the start of the stretch", Plant(200, '.', "xy", {10, 150}), "xy", 11},
      {"a stretch shorter than the text", "abc", "abcd"},
      {"a stretch of nothing", "", "a"},
      {"take stops after the third", dense, "aa", 0, std::string::npos, 3},
      {"take stops at once, three bytes", Plant(300, '.', "xyz", {5, 80}), "xyz", 0,
       std::string::npos, 1},
      {"a long text in a run of its own byte", Plant(40000, 'z', longZ, {3, 9000, 39921}), longZ},
      {"random text of two letters, planted", binary, "abbabaabbbabaaab"},
  };
}

TEST(Finder, BothPathsAgreeWithANaiveSearch) {
  for (const FinderCase& c : Cases()) {
    const std::size_t last = c.last == std::string::npos ? c.hay.size() : c.last;
    const std::vector<std::size_t> want = Naive(c.hay, c.first, last, c.text, c.limit);
    auto check = [&](const auto& f, const char* path) {
      SCOPED_TRACE(std::string(c.title) + path);
      bool finished = false;
      EXPECT_EQ(Found(f, c.hay, c.first, last, c.limit, finished), want);
      EXPECT_EQ(finished, want.size() < c.limit);
    };
    check(Finder(c.text), " (best path)");
    check(BasicFinder<false>(c.text), " (portable path)");
  }
}

// Every offset of a short text in a stretch that starts anywhere within a
// block, so that each place of the 64-place compare holds the first byte once.
TEST(Finder, EveryPlaceOfABlock) {
  for (std::string_view text : {"q", "qz", "qzq"}) {
    for (std::size_t at = 0; at < 140; ++at) {
      const std::string hay = Plant(200, 'z', text, {at});
      const std::vector<std::size_t> want = Naive(hay, 0, hay.size(), text, 100);
      SCOPED_TRACE(std::string(text) + " at " + std::to_string(at));
      bool finished = false;
      EXPECT_EQ(Found(Finder(text), hay, 0, hay.size(), 100, finished), want);
      EXPECT_EQ(Found(BasicFinder<false>(text), hay, 0, hay.size(), 100, finished), want);
    }
  }
}

}  // namespace
