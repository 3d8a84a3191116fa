// The text searcher: the choice of method and of the bytes the pair
// filter looks for, the filter itself and the skip loop.
#include "conlib/text_search.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
// The AVX2 filter is built for any x86-64 and used where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
#define ZK_WIDE_PAIR 1
#include <immintrin.h>
#endif

namespace {

// Characters of ordinary text, most common first; the others (punctuation,
// control characters) are rare. The upper half of the code page holds the
// letters of the second alphabet, taken as common as capitals.
constexpr std::string_view kCommonFirst =
    " etaoinshrdlcumwfgypbvkjxqz0123456789ETAOINSHRDLCUMWFGYPBVKJXQZ.,\t-'\"";
constexpr std::size_t kUpperHalfRank = 40;

// How common c is in text: higher is more common, 0 is rare.
std::size_t Commonness(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return kCommonFirst.size() - kUpperHalfRank;
  std::size_t at = kCommonFirst.find(c);
  return at == std::string_view::npos ? 0 : kCommonFirst.size() - at;
}

// Without 16-byte compares the pair filter goes from one first byte to the
// next with memchr, and needles longer than this are searched with the skip
// loop, which moves on by up to the needle's length. With them the filter
// passes 16 places in a few instructions and is the faster at every length
// (on 256 MiB of text: 20-25 GB/s against 3-10 GB/s for the skip loop).
[[maybe_unused]] constexpr std::size_t kLongestPair = 32;

bool SameAsNeedle(const char* at, std::string_view needle) {
  return std::memcmp(at, needle.data(), needle.size()) == 0;
}

// The first of the places at + i, for the bits i set, that holds the
// needle, or null.
const char* Confirm(const char* at, std::uint64_t bits, std::string_view needle) {
  for (; bits != 0; bits &= bits - 1) {
    const char* start = at + std::countr_zero(bits);
    if (SameAsNeedle(start, needle)) return start;
  }
  return nullptr;
}

bool HasWidePair() {
#ifdef ZK_WIDE_PAIR
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

bool HasWidestPair() {
#ifdef ZK_WIDE_PAIR
  static const bool has = __builtin_cpu_supports("avx512bw");
  return has;
#else
  return false;
#endif
}

#ifdef ZK_WIDE_PAIR
// Bytes equal to those of c at the 32 bytes from at: all ones where they are.
__attribute__((target("avx2"))) inline __m256i Equal32(const char* at, __m256i c) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), c);
}

__attribute__((target("avx2"))) inline std::uint64_t Mask32(__m256i x) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(x));
}
#endif

}  // namespace

TextSearch::Method TextSearch::MethodFor(std::size_t length) {
  if (length == 1) return Method::kByte;
#ifdef __SSE2__
  if (HasWidestPair()) return Method::kWidestPair;
  return HasWidePair() ? Method::kWidePair : Method::kPair;
#else
  return length <= kLongestPair ? Method::kPair : Method::kSkip;
#endif
}

TextSearch::TextSearch(std::string_view needle, Method method) : needle_(needle), method_(method) {
  const std::size_t n = needle.size();
  if (n < 2) {
    method_ = Method::kByte;
    return;
  }
  if (method_ == Method::kWidestPair && !HasWidestPair()) method_ = Method::kWidePair;
  if (method_ == Method::kByte || (method_ == Method::kWidePair && !HasWidePair()))
    method_ = Method::kPair;
  // The two rarest bytes of the needle, at two different places: of equally
  // rare ones the last for the first byte and the first for the second, so
  // that a needle of like letters is tested on its two ends.
  firstAt_ = n - 1;
  for (std::size_t i = n - 1; i-- > 0;)
    if (Commonness(needle[i]) < Commonness(needle[firstAt_])) firstAt_ = i;
  secondAt_ = firstAt_ == 0 ? n - 1 : 0;
  for (std::size_t i = 0; i < n; ++i)
    if (i != firstAt_ && Commonness(needle[i]) < Commonness(needle[secondAt_])) secondAt_ = i;
  const std::size_t longest = std::min<std::size_t>(n, 255);
  std::fill(std::begin(shift_), std::end(shift_), static_cast<std::uint8_t>(longest));
  for (std::size_t i = 0; i + 1 < n; ++i)
    shift_[static_cast<unsigned char>(needle[i])] =
        static_cast<std::uint8_t>(std::min(n - 1 - i, longest));
}

const char* TextSearch::Find(const char* from, const char* end) {
  const std::size_t n = needle_.size();
  if (n == 0 || end - from < static_cast<std::ptrdiff_t>(n)) return nullptr;
  switch (method_) {
    case Method::kByte:
      return static_cast<const char*>(std::memchr(from, needle_[0], end - from));
    case Method::kPair:
      return FindPair(from, end);
    case Method::kWidePair:
      return FindWidePair(from, end);
    case Method::kWidestPair:
      return FindWidestPair(from, end);
    case Method::kSkip:
      return FindSkip(from, end);
  }
  return nullptr;
}

const char* TextSearch::FindPair(const char* from, const char* end) const {
  const char a = needle_[firstAt_];
  const char b = needle_[secondAt_];
  const char* p = from;                                 // the next place a match may start
  const char* const stop = end - (needle_.size() - 1);  // matches start before this
#ifdef __SSE2__
  // 32 places at a time, then 16: the bit of a place is set when both bytes
  // are where the needle has them. Every load ends before end, since a
  // place before stop has the needle's length before end.
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  auto places = [&](const char* at) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + firstAt_));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + secondAt_));
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(y, vb))));
  };
  while (stop - p >= 32) {
    const std::uint32_t bits = places(p) | places(p + 16) << 16;
    if (bits != 0)
      if (const char* found = Confirm(p, bits, needle_)) return found;
    p += 32;
  }
  if (stop - p >= 16) {
    if (const char* found = Confirm(p, places(p), needle_)) return found;
    p += 16;
  }
#endif
  // From one first byte to the next: a place q holds it at q + firstAt_.
  while (p < stop) {
    const char* c = static_cast<const char*>(std::memchr(p + firstAt_, a, stop - p));
    if (!c) return nullptr;
    const char* start = c - firstAt_;
    if (start[secondAt_] == b && SameAsNeedle(start, needle_)) return start;
    p = start + 1;
  }
  return nullptr;
}

#ifdef ZK_WIDE_PAIR
__attribute__((target("avx2"))) const char* TextSearch::FindWidePair(const char* from,
                                                                     const char* end) {
  const __m256i a = _mm256_set1_epi8(needle_[firstAt_]);
  const __m256i b = _mm256_set1_epi8(needle_[secondAt_]);
  const char* p = from;
  const char* const stop = end - (needle_.size() - 1);
  // 64 places to a step; the last few go to the 16-place filter. The
  // rarity is kept in a local in the loop, since the text's bytes could
  // alias the member.
  Rarity r = rarity_;
  const char* found = nullptr;
  for (; stop - p >= 64 && !found; p += 64) {
    // Where the first byte is rare, runs of places without it go four
    // compares to a test.
    for (; r.rare && stop - p >= 128; p += 128) {
      const char* f = p + firstAt_;
      const __m256i any = _mm256_or_si256(_mm256_or_si256(Equal32(f, a), Equal32(f + 32, a)),
                                          _mm256_or_si256(Equal32(f + 64, a), Equal32(f + 96, a)));
      if (!_mm256_testz_si256(any, any)) break;
      r.Count(2, 0);
    }
    if (stop - p < 64) break;
    const __m256i x0 = Equal32(p + firstAt_, a);
    const __m256i x1 = Equal32(p + firstAt_ + 32, a);
    const __m256i any = _mm256_or_si256(x0, x1);
    const bool hasFirst = !_mm256_testz_si256(any, any);
    r.Count(1, hasFirst);
    if (hasFirst || !r.rare)
      found = Confirm(p,
                      Mask32(_mm256_and_si256(x0, Equal32(p + secondAt_, b))) |
                          Mask32(_mm256_and_si256(x1, Equal32(p + secondAt_ + 32, b))) << 32,
                      needle_);
  }
  rarity_ = r;
  if (found) return found;
  return FindPair(p, end);
}

// As the AVX2 filter, with 128 places to a step and the compares giving
// their masks at once.
__attribute__((target("avx512bw"))) const char* TextSearch::FindWidestPair(const char* from,
                                                                           const char* end) {
  const __m512i a = _mm512_set1_epi8(needle_[firstAt_]);
  const __m512i b = _mm512_set1_epi8(needle_[secondAt_]);
  const char* p = from;
  const char* const stop = end - (needle_.size() - 1);
  Rarity r = rarity_;
  const char* found = nullptr;
  for (; stop - p >= 128 && !found; p += 128) {
    for (; r.rare && stop - p >= 256; p += 256) {
      const char* f = p + firstAt_;
      if (_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(f), a) |
          _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(f + 64), a) |
          _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(f + 128), a) |
          _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(f + 192), a))
        break;
      r.Count(2, 0);
    }
    if (stop - p < 128) break;
    const std::uint64_t x0 = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + firstAt_), a);
    const std::uint64_t x1 = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + firstAt_ + 64), a);
    const bool hasFirst = (x0 | x1) != 0;
    r.Count(1, hasFirst);
    if (!hasFirst && r.rare) continue;
    found =
        Confirm(p, _mm512_mask_cmpeq_epi8_mask(x0, _mm512_loadu_si512(p + secondAt_), b), needle_);
    if (!found)
      found = Confirm(p + 64,
                      _mm512_mask_cmpeq_epi8_mask(x1, _mm512_loadu_si512(p + secondAt_ + 64), b),
                      needle_);
  }
  rarity_ = r;
  if (found) return found;
  return FindWidePair(p, end);
}

#else
const char* TextSearch::FindWidePair(const char* from, const char* end) {
  return FindPair(from, end);
}
const char* TextSearch::FindWidestPair(const char* from, const char* end) {
  return FindPair(from, end);
}
#endif

const char* TextSearch::FindSkip(const char* from, const char* end) const {
  const std::size_t n = needle_.size();
  const char last = needle_[n - 1];
  for (const char* p = from; p <= end - n;) {
    const char c = p[n - 1];
    if (c == last && std::memcmp(p, needle_.data(), n - 1) == 0) return p;
    p += shift_[static_cast<unsigned char>(c)];
  }
  return nullptr;
}
