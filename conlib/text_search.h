// Finding a fixed text in a block of memory (kelmith's context, zorvane's
// search text): memchr for one byte, else a filter on its two rarest bytes
// (by a table of how common each byte is in text), 16, 32 or 64 places to a
// compare, each hit confirmed whole; a skip loop for long texts where there is
// no such filter. Where the filter's candidates stop paying (texts made of the
// needle's own bytes), the search goes on by a filter on the needle's period
// when it repeats itself, else by several of its bytes rare together in the
// text at hand, else by Two-Way: linear at worst whichever way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

class TextSearch {
 public:
  enum class Method {
    kByte,        // memchr on the one byte
    kPair,        // places holding two chosen bytes of the needle, each confirmed whole
    kWidePair,    // the same, 32 places to a compare where the processor has AVX2 (else kPair)
    kWidestPair,  // 64 places to a compare where it has AVX-512BW (else kWidePair)
    kSkip,        // Horspool: the window's last byte says how far the needle may move on
    kTwoWay,      // Two-Way, led by the needle's byte rarest in the text or by the skip table
    kPeriod,      // Two-Way only where the text repeats at the needle's period for as long as
                  // the needle does, those places found 64 at a time (else kTwoWay)
    kSpread,      // places holding several chosen bytes of the needle, the rarest in the text
                  // at hand, each confirmed whole: 16, 32 or 64 to a step (else kTwoWay)
  };
  // The method a needle of this length gets.
  static Method MethodFor(std::size_t length);

  // The searcher keeps a view of needle: it must outlive the searcher.
  explicit TextSearch(std::string_view needle) : TextSearch(needle, MethodFor(needle.size())) {}
  // With a chosen method (kByte only for a needle of one byte).
  TextSearch(std::string_view needle, Method method);

  // The first occurrence of the needle that lies wholly inside [from, end),
  // or null. An empty needle is never found.
  const char* Find(const char* from, const char* end);
  Method method() const { return method_; }

 private:
  const char* FindPair(const char* from, const char* end);
  const char* FindWidePair(const char* from, const char* end);
  const char* FindWidestPair(const char* from, const char* end);
  const char* FindSkip(const char* from, const char* end);
  // Adds the bytes from from to reached to the tally; answers result.
  const char* Passed(const char* from, const char* reached, const char* result);
  const char* FindTwoWay(const char* from, const char* end) const;
  const char* FindPeriod(const char* from, const char* end) const;
  const char* FindSpread(const char* from, const char* end);
  // kSpread's bytes: up to kMostSpread places of the needle, the bytes there
  // rarest by count (of a sample of the text; without one, by the table),
  // until the share of places that hold them all is one in 2^10 by the
  // counts. Answers that share.
  double ChooseSpread(const std::uint32_t* count, std::size_t sample);
  // Find's work, without counting the bytes passed.
  const char* Search(const char* from, const char* end);
  void PrepareTwoWay();
  // Where the filter's candidates stop paying: a needle that repeats itself
  // goes on by kPeriod for the next stretch of text. Else two neighbouring
  // bytes of the needle that the text at hand rarely holds together are
  // filtered for instead, if there are such and the bytes were not chosen so
  // in the last kStretch bytes; else kSpread for the stretch, where a few of
  // the needle's bytes together are rare in the text (at most one place in
  // 256 holds them all), else Two-Way, led by the needle's byte rarest in
  // the text if it is rare there; kSpread's candidates that stop paying too
  // leave the rest of the stretch to that Two-Way. Then the filter again. A stretch of text that
  // defeats the filter costs it a few hundred candidates, so the search stays linear at worst; a
  // stretch twice as long follows a give-up that came before the filter had passed a stretch, so
  // that a long defeating text pays for them less and less often.
  const char* GiveUpFilter(const char* from, const char* end);
  // Goes on by method for the next stretch, the filter's method kept.
  void BeginStretch(Method method);

  std::string_view needle_;
  Method method_;
  // kPair: the offsets in the needle of the two bytes looked for.
  std::size_t firstAt_ = 0;
  std::size_t secondAt_ = 0;
  // kWidePair, kWidestPair: whether the first byte is rare in the text. A
  // step where it is rare and absent costs one test; where it is common that
  // test would be a branch taken at random, so every step is confirmed.
  // Decided every kBatch steps: rare when fewer than one step in 8 held it.
  struct Rarity {
    static constexpr std::uint32_t kBatch = 1024;
    bool rare = true;
    std::uint32_t steps = 0;
    std::uint32_t busy = 0;  // of the steps, those that held the first byte
    void Count(std::uint32_t n, std::uint32_t held) {
      busy += held;
      if ((steps += n) >= kBatch) {
        rare = busy * 8 < kBatch;
        steps = busy = 0;
      }
    }
  };
  Rarity rarity_;
  // The filter's candidates that the needle did not confirm, against the bytes
  // passed since the last look: more than one false one in kFalseEvery bytes,
  // over kTally of them, and the filter is given up for Two-Way.
  struct Tally {
    static constexpr std::uint64_t kTally = 256;
    static constexpr std::uint64_t kFalseEvery = 32;
    std::uint64_t falses = 0;
    std::uint64_t bytes = 0;
    // Adds the false candidates of one compare; true once they stop paying,
    // with at the place the filter has reached.
    bool Adds(std::uint64_t n, std::uint64_t passed) {
      if ((falses += n) < kTally) return false;
      const bool gaveUp = falses * kFalseEvery > bytes + passed;
      falses = 0;
      bytes = 0 - passed;
      return gaveUp;
    }
  };
  Tally tally_;
  static constexpr std::uint64_t kStretch = 1 << 20;
  static constexpr std::uint64_t kLongestStretch = std::uint64_t{1} << 30;
  std::uint64_t seen_ = 0;            // the bytes passed, in all calls
  std::uint64_t stretch_ = kStretch;  // the length of the next stretch after a give-up
  std::uint64_t filterFrom_ = 0;      // seen_ when the filter last took over
  bool rechosen_ = false;             // the filter's bytes were chosen again by the text,
  std::uint64_t rechosenAt_ = 0;      // ... when seen_ was this
  std::uint64_t stretchUntil_ = 0;    // a stretch after a give-up ends here
  Method filter_ = Method::kPair;     // the method given up (method_ unless in a stretch)
  // kTwoWay: the critical place (the left part is needle[0, split_)), the
  // period, whether the needle is periodic in that sense, and the place of
  // the byte that leads the search (npos: the table of pair shifts leads).
  std::size_t split_ = 0;
  std::size_t period_ = 1;
  bool periodic_ = false;
  std::size_t leadAt_ = std::string_view::npos;
  // kPeriod: the places at which the text must repeat itself period_ places
  // on for the needle to start there (the needle's length less its period),
  // 0 where the needle does not repeat itself enough for it.
  std::size_t run_ = 0;
  // kSpread: the places of the needle whose bytes are looked for, rarest
  // first.
  static constexpr std::size_t kMostSpread = 12;
  std::uint32_t spreadAt_[kMostSpread] = {};
  std::size_t spread_ = 0;
  // kSkip: how far the needle may move on when the byte under its last place
  // is the index (no further than the needle's length, at most 255).
  std::uint8_t shift_[256] = {};
  // kTwoWay without a lead byte: the same for the window's last two bytes,
  // by the slot of the pair (0: compare the window).
  std::uint8_t pairShift_[256] = {};
};
