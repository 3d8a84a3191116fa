// String operations: the edge cases as tables, and a randomized comparison of
// the range and search operations with plain reference versions.
#include "conlib/strings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Positions are 1-based throughout, ranges include both ends, and a search that finds nothing
// gives 0. The tables pin what happens at the limits: empty input, positions of 0 or past the end,
// and the 255 characters a PString is filled to. The Ref functions then work on std::string
// without calling the tested routines, so the last test can compare the two on random input. Each
// case builds its own PString, because the routines change it in place.
std::string S(const PString& p) {
  return p.str();
}

TEST(UpperStr, CodePageModes) {
  // Mode 1 moves A0-AF down by 20h but E0-EF by 50h, so E0 becomes 90. Mode 0 changes only the
  // ASCII letters, and mode 2 takes F1 to F0.
  struct Row {
    std::uint8_t mode;
    std::string in, out;
  } rows[] = {
      {1, "abc", "ABC"},
      {1, "\xA0\xAF\xE0\xEF", "\x80\x8F\x90\x9F"},
      {1, "\xB0\xDF\xF0\xF1\xFF", "\xB0\xDF\xF0\xF1\xFF"},
      {0, "a\xA0\xE0z", "A\xA0\xE0Z"},
      {2, "\xD0\xEF\xF1\xA0", "\xB0\xCF\xF0\xA0"},
  };
  for (const Row& r : rows) {
    CodePageMode = r.mode;
    PString s(r.in);
    UpperStr(s);
    EXPECT_EQ(S(s), r.out) << int(r.mode);
  }
  // The mode is a global, so without this later tests in the same process would run in mode 2.
  CodePageMode = 1;
}

TEST(Strings, RepeatAndCopyRange) {
  EXPECT_EQ(S(RepeatChar('.', 0)), "");
  EXPECT_EQ(S(RepeatChar('.', 3)), "...");
  EXPECT_EQ(RepeatChar(' ', 255).size(), 255u);
  struct Row {
    unsigned from, to, max;
    std::string out;
  } rows[] = {{2, 4, 80, "ell"}, {2, 255, 80, "ello"}, {6, 9, 80, ""},
              {2, 4, 1, "e"},    {3, 2, 80, ""},       {1, 255, 255, "hello"}};
  for (const Row& r : rows) {
    // The old content shows up in the result if an empty range leaves d untouched.
    PString d("junk");
    EXPECT_EQ(S(CopyRange("hello", r.from, r.to, d, r.max)), r.out) << r.from << "," << r.to;
  }
}

TEST(Strings, InsertAt) {
  // The insertion comes first and the cut to max after it: XY at 3 in abc gives abXYc, which max 3
  // cuts to abX. A position past max changes nothing.
  struct Row {
    std::string src;
    unsigned pos, max;
    std::string out;
  } rows[] = {{"XY", 2, 80, "aXYbc"}, {"XY", 9, 80, "abcXY"}, {"XY", 2, 4, "aXYb"},
              {"XY", 3, 3, "abX"},    {"XY", 4, 3, "abc"},    {"XY", 0, 80, "XYabc"},
              {"", 2, 80, "abc"}};
  for (const Row& r : rows) {
    PString d("abc");
    EXPECT_EQ(S(InsertAt(r.src, r.pos, d, r.max)), r.out) << r.pos << "," << r.max;
  }
  // Inserting into a full string pushes its last two characters out.
  PString full(std::string(255, 'a'));
  InsertAt("bb", 1, full, 255);
  EXPECT_EQ(full.size(), 255u);
  EXPECT_EQ(full.view().substr(0, 3), "bba");
}

TEST(Strings, DeleteRange) {
  struct Row {
    unsigned from, to;
    std::string out;
  } rows[] = {{2, 3, "hlo"}, {2, 255, "h"}, {0, 2, "llo"}, {4, 2, "hello"}, {6, 9, "hello"}};
  for (const Row& r : rows) {
    PString s("hello");
    EXPECT_EQ(S(DeleteRange(s, r.from, r.to)), r.out) << r.from << "," << r.to;
  }
  PString e;
  EXPECT_EQ(S(DeleteRange(e, 1, 1)), "");
}

TEST(Strings, PosFromAndPosBack) {
  EXPECT_EQ(PosFrom("c", "abcbc", 1), 3u);
  // The result counts from the start of the string, not from the start position.
  EXPECT_EQ(PosFrom("c", "abcbc", 4), 5u);
  EXPECT_EQ(PosFrom("ab", "abab", 2), 3u);
  EXPECT_EQ(PosFrom("x", "abc", 1), 0u);
  EXPECT_EQ(PosFrom("", "abc", 1), 0u);
  // The first a is a false start, so the search must try again at the second one.
  EXPECT_EQ(PosFrom("ab", "aab", 1), 2u);
  EXPECT_EQ(PosFrom("abc", "ababc", 1), 3u);
  EXPECT_EQ(PosFrom("lo", "hello", 1), 4u);
  EXPECT_EQ(PosFrom("abcd", "abc", 1), 0u);
  EXPECT_EQ(PosFrom("c", "abc", 4), 0u);
  // PosBack returns where the match ends, not where it begins: the last bc fills 5 and 6. The
  // start position limits that end.
  EXPECT_EQ(PosBack("bc", "abcabc", 255), 6u);
  EXPECT_EQ(PosBack("\\", "C:\\A\\B", 255), 5u);
  EXPECT_EQ(PosBack("\\", "C:\\A\\B", 0), 0u);
  EXPECT_EQ(PosBack("bc", "abcac", 255), 3u);
  EXPECT_EQ(PosBack("", "abc", 255), 0u);
  EXPECT_EQ(PosBack("abc", "abc", 2), 0u);
}

TEST(Strings, ReplaceAll) {
  // Replaced text is not searched again, or a to aa would never finish. Likewise aabb keeps the ab
  // that forms when the inner one is removed.
  struct Row {
    std::string oldT, newT, in, out;
  } rows[] = {{" ", "", " a b  c ", "abc"}, {"a", "aa", "aXa", "aaXaa"}, {"ab", "X", "abab", "XX"},
              {"ab", "", "aabb", "ab"},     {"", "x", "abc", "abc"},     {"a", "b", "", ""}};
  for (const Row& r : rows) {
    PString s(r.in);
    EXPECT_EQ(S(ReplaceAll(r.oldT, r.newT, s)), r.out) << r.in;
  }
  PString big(std::string(200, 'a'));
  ReplaceAll("a", "bb", big);
  EXPECT_EQ(big.size(), 255u);
}

TEST(Strings, AsciizAndWords) {
  // There is no zero after the x, so the conversion has to stop at the one inside.
  const char dos[] = {'C', ':', '\\', 'D', 'O', 'S', 0, 'x'};
  EXPECT_EQ(S(AsciizToStr(dos)), "C:\\DOS");
  EXPECT_EQ(S(AsciizToStr("")), "");
  std::string line = "  src.txt  m ";
  unsigned st, ln;
  WordBounds(line, 1, st, ln);
  EXPECT_EQ(st, 3u);
  EXPECT_EQ(ln, 7u);
  WordBounds(line, 2, st, ln);
  EXPECT_EQ(st, 12u);
  EXPECT_EQ(ln, 1u);
  WordBounds(line, 3, st, ln);
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(ln, 0u);
  WordBounds(line, 0, st, ln);
  EXPECT_EQ(st, 0u);
  // A tab does not separate words.
  EXPECT_EQ(S(GetWord("a\tb c", 1)), "a\tb");
  EXPECT_EQ(S(GetWord("a\tb c", 2)), "c");
  EXPECT_EQ(S(GetWord("a b", 5)), "");
  EXPECT_EQ(IsDelimiter(' '), 1);
  EXPECT_EQ(IsDelimiter('\t'), 0);
}

// Plain reference versions written from the rules, position by position.
unsigned RefPosFrom(const std::string& p, const std::string& s, unsigned start) {
  if (p.empty() || p.size() > s.size()) return 0;
  for (unsigned q = std::max(start, 1u); q + p.size() - 1 <= s.size(); ++q)
    if (s.compare(q - 1, p.size(), p) == 0) return q;
  return 0;
}
unsigned RefPosBack(const std::string& p, const std::string& s, unsigned start) {
  start = std::min<unsigned>(start, s.size());
  // An empty p has to leave here, or the loop would match it at once and return start.
  if (p.empty() || p.size() > s.size() || start < p.size()) return 0;
  for (unsigned q = start; q >= p.size(); --q)
    if (s.compare(q - p.size(), p.size(), p) == 0) return q;
  return 0;
}
std::string RefCopy(const std::string& s, unsigned from, unsigned to, unsigned max) {
  std::string r;
  // from must be at least 1, since 0 would index before the first character.
  for (unsigned i = from; i <= to && i <= s.size() && r.size() < max; ++i) r += s[i - 1];
  return r;
}
std::string RefInsert(const std::string& src, unsigned pos, std::string d, unsigned max) {
  if (pos == 0) pos = 1;
  if (pos > d.size() + 1) pos = d.size() + 1;
  // pos is already clamped here, so 9 on abc counts as 4. When nothing is inserted, d comes back
  // whole even if it is longer than max.
  if (src.empty() || pos > max) return d;
  std::string r = d.substr(0, pos - 1) + src + d.substr(pos - 1);
  return r.substr(0, std::min<std::size_t>(max, 255));
}
std::string RefDelete(std::string s, unsigned from, unsigned to) {
  if (from == 0) from = 1;
  std::string r;
  if (s.empty() || to < from || from > s.size()) return s;
  for (unsigned i = 1; i <= s.size(); ++i)
    if (i < from || i > to) r += s[i - 1];
  return r;
}
std::string RefReplace(const std::string& o, const std::string& n, std::string s) {
  unsigned p = RefPosFrom(o, s, 1);
  while (p > 0) {
    s = s.substr(0, p - 1) + n + s.substr(p - 1 + o.size());
    if (s.size() > 255) s.resize(255);
    // The search resumes behind the inserted text, and the cut to 255 may have removed that place.
    unsigned next = p + n.size();
    p = next > s.size() ? 0 : RefPosFrom(o, s, next);
  }
  return s;
}

TEST(Strings, RandomAgreesWithReference) {
  std::mt19937 rng(12345);
  auto text = [&](unsigned maxLen) {
    std::string s(rng() % (maxLen + 1), 'a');
    // Two letters and short lengths make matches, overlaps and near misses frequent.
    for (char& c : s) c = "ab"[rng() % 2];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string s = text(12), p = text(3);
    // Values run from 0 to 15 while s has at most 12 characters, so positions past the end come up
    // too.
    unsigned a = rng() % 16, b = rng() % 16, m = rng() % 16;
    ASSERT_EQ(PosFrom(p, s, a), RefPosFrom(p, s, a)) << p << " in " << s << " from " << a;
    ASSERT_EQ(PosBack(p, s, a), RefPosBack(p, s, a)) << p << " in " << s << " from " << a;
    PString d("zz");
    ASSERT_EQ(S(CopyRange(s, a ? a : 1, b, d, m)), RefCopy(s, a ? a : 1, b, m));
    PString ins(s);
    ASSERT_EQ(S(InsertAt(p, a, ins, m)), RefInsert(p, a, s, m)) << p << " into " << s;
    PString del(s);
    ASSERT_EQ(S(DeleteRange(del, a, b)), RefDelete(s, a, b));
    PString rep(s);
    std::string n = text(3);
    ASSERT_EQ(S(ReplaceAll(p, n, rep)), RefReplace(p, n, s)) << p << "->" << n << " in " << s;
  }
}

}  // namespace
