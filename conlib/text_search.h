// Finding a fixed text in a block of memory (kelmith's context, zorvane's
// search text): memchr for one byte, else a filter on two of its bytes, 16,
// 32 or 64 places to a compare, each hit confirmed whole; a skip loop for
// long texts where there is no such filter.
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
  const char* FindPair(const char* from, const char* end) const;
  const char* FindWidePair(const char* from, const char* end);
  const char* FindWidestPair(const char* from, const char* end);
  const char* FindSkip(const char* from, const char* end) const;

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
  // kSkip: how far the needle may move on when the byte under its last place
  // is the index (no further than the needle's length, at most 255).
  std::uint8_t shift_[256] = {};
};
