// The text searcher: the choice of method and of the bytes the pair
// filter looks for, the filter itself, the skip loop, Two-Way, and the
// filters on the needle's period and on several of its bytes at once.
#include "conlib/text_search.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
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

// How common each byte is in text, as its rank from 0 (the rarest) to 255
// (the blank): counted in 512 MiB of a system's C headers, manual pages,
// package documentation and service logs. The letters of code page 866 and
// the lead bytes of Cyrillic in UTF-8 count as common as capitals, so that
// Russian text does not make them look rare.
constexpr std::uint8_t kByteRank[256] = {
    0,   1,   2,   3,   4,   5,   6,   51,  7,   189, 246, 8,   73,  72,  9,   10,   // 00
    11,  12,  13,  14,  15,  16,  17,  18,  64,  19,  41,  20,  21,  22,  23,  24,   // 10
    255, 149, 196, 187, 168, 151, 172, 188, 210, 208, 209, 173, 213, 242, 235, 202,  // 20
    241, 232, 237, 226, 229, 218, 221, 203, 204, 206, 230, 191, 181, 190, 179, 125,  // 30
    167, 211, 200, 207, 198, 223, 199, 195, 185, 222, 165, 182, 205, 194, 216, 217,  // 40
    212, 161, 228, 227, 215, 193, 184, 183, 186, 178, 163, 175, 231, 174, 137, 240,  // 50
    156, 247, 219, 244, 243, 254, 239, 224, 234, 248, 176, 225, 245, 233, 249, 250,  // 60
    236, 192, 251, 252, 253, 238, 201, 214, 197, 220, 177, 171, 164, 170, 166, 25,   // 70
    194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194,  // 80
    194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194,  // 90
    194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194,  // A0
    157, 135, 145, 128, 143, 148, 120, 136, 152, 108, 144, 142, 147, 150, 158, 141,  // B0
    44,  26,  110, 154, 134, 98,  53,  27,  78,  48,  28,  63,  49,  42,  69,  68,   // C0
    233, 233, 54,  29,  58,  70,  57,  67,  65,  66,  45,  30,  31,  32,  33,  34,   // D0
    194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194, 194,  // E0
    194, 194, 50,  60,  62,  61,  46,  37,  38,  52,  43,  47,  56,  59,  39,  40,   // F0
};

std::uint8_t Commonness(char c) {
  return kByteRank[static_cast<unsigned char>(c)];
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

// The 64 places from at where the text differs from itself lag places on,
// a bit for each: 16 bytes to a compare where the machine has them.
struct Breaks16 {
  static std::uint64_t Of(const char* at, std::size_t lag) {
    std::uint64_t same = 0;
#ifdef __SSE2__
    for (int i = 0; i < 4; ++i) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i + lag));
      same |= static_cast<std::uint64_t>(
                  static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))))
              << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i) same |= static_cast<std::uint64_t>(at[i] == at[i + lag]) << i;
#endif
    return ~same;
  }
};

#ifdef ZK_WIDE_PAIR
struct Breaks32 {
  __attribute__((target("avx2"))) static std::uint64_t Of(const char* at, std::size_t lag) {
    const std::uint64_t low =
        Mask32(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + lag))));
    const std::uint64_t high = Mask32(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 + lag))));
    return ~(low | high << 32);
  }
};

struct Breaks64 {
  __attribute__((target("avx512bw"))) static std::uint64_t Of(const char* at, std::size_t lag) {
    return _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(at), _mm512_loadu_si512(at + lag));
  }
};
#endif

// Where the places of a run without a break start when the run is known to
// hold no start of the needle: far beyond any text, so that no run counts as
// long enough until a break starts the next one.
constexpr std::ptrdiff_t kSpentRun = PTRDIFF_MAX / 2;

// Where ScanBreaksIn stopped: the block, where the run since the last break
// starts, and the block's breaks.
struct BreakScan {
  std::ptrdiff_t block;
  std::ptrdiff_t runFrom;
  std::uint64_t breaks;
};

// Goes through the blocks of 64 places at offsets k to last from `from`
// while none may start the needle: the needle starts only where the text
// repeats itself `lag` places on (no break) for `run` places in a row.
// Answers the first block that may, with its breaks (0: the run since the
// last break has grown to run + lag - 1 places, so that its first lag
// places may start the needle), or last. runFrom is the offset where the
// places since the last break start (kSpentRun: none of them can), kept up
// to the block answered. A run inside the block is found by halving: the
// places without a break, then those followed by as many, up to kPower
// places (0: a run that long cannot lie inside 64 places), then by the
// rest. Makes no calls, so that what it needs stays in registers.
template <typename Breaks, unsigned kPower>
[[gnu::always_inline]] inline BreakScan ScanBreaksIn(const char* from, std::ptrdiff_t k,
                                                     std::ptrdiff_t last, std::ptrdiff_t runFrom,
                                                     std::size_t lag, std::size_t run) {
  const std::ptrdiff_t length = static_cast<std::ptrdiff_t>(run);
  const std::ptrdiff_t firstStarts = static_cast<std::ptrdiff_t>(run + lag - 1);
  const unsigned rest = static_cast<unsigned>(run - kPower);
  for (; k < last; k += 64) {
    const std::uint64_t breaks = Breaks::Of(from + k, lag);
    if (breaks == 0) {
      if (k + 64 - runFrom >= firstStarts) return {k, runFrom, 0};
      continue;
    }
    if (k + std::countr_zero(breaks) - runFrom >= length) return {k, runFrom, breaks};
    if constexpr (kPower != 0) {
      std::uint64_t clear = ~breaks;
      clear &= clear >> 1;
      clear &= clear >> 2;
      clear &= clear >> 4;
      if constexpr (kPower >= 16) clear &= clear >> 8;
      if constexpr (kPower >= 32) clear &= clear >> 16;
      clear &= clear >> rest;
      if (clear != 0) return {k, runFrom, breaks};
    }
    runFrom = k + 64 - std::countl_zero(breaks);
  }
  return {last, runFrom, 0};
}

using ScanFunction = BreakScan(const char*, std::ptrdiff_t, std::ptrdiff_t, std::ptrdiff_t,
                               std::size_t, std::size_t);

template <unsigned kPower>
BreakScan ScanBreaks16(const char* from, std::ptrdiff_t k, std::ptrdiff_t last,
                       std::ptrdiff_t runFrom, std::size_t lag, std::size_t run) {
  return ScanBreaksIn<Breaks16, kPower>(from, k, last, runFrom, lag, run);
}

#ifdef ZK_WIDE_PAIR
template <unsigned kPower>
__attribute__((target("avx2,bmi,bmi2"))) BreakScan ScanBreaks32(const char* from, std::ptrdiff_t k,
                                                                std::ptrdiff_t last,
                                                                std::ptrdiff_t runFrom,
                                                                std::size_t lag, std::size_t run) {
  return ScanBreaksIn<Breaks32, kPower>(from, k, last, runFrom, lag, run);
}

template <unsigned kPower>
__attribute__((target("avx512bw,bmi,bmi2"))) BreakScan ScanBreaks64(
    const char* from, std::ptrdiff_t k, std::ptrdiff_t last, std::ptrdiff_t runFrom,
    std::size_t lag, std::size_t run) {
  return ScanBreaksIn<Breaks64, kPower>(from, k, last, runFrom, lag, run);
}
#endif

// The scan for runs of this length: by the greatest power of two not above
// it, where that is below 64.
ScanFunction* ScanFor(std::size_t run) {
  const std::size_t power = run >= 64 ? 0 : run >= 32 ? 32 : run >= 16 ? 16 : 8;
#ifdef ZK_WIDE_PAIR
  if (HasWidestPair() && __builtin_cpu_supports("bmi2"))
    return power == 0    ? &ScanBreaks64<0>
           : power == 32 ? &ScanBreaks64<32>
           : power == 16 ? &ScanBreaks64<16>
                         : &ScanBreaks64<8>;
  if (HasWidePair() && __builtin_cpu_supports("bmi2"))
    return power == 0    ? &ScanBreaks32<0>
           : power == 32 ? &ScanBreaks32<32>
           : power == 16 ? &ScanBreaks32<16>
                         : &ScanBreaks32<8>;
#endif
  return power == 0    ? &ScanBreaks16<0>
         : power == 32 ? &ScanBreaks16<32>
         : power == 16 ? &ScanBreaks16<16>
                       : &ScanBreaks16<8>;
}

#ifdef __SSE2__
// The places from at, a bit for each, whose byte is c: 16, 32 or 64 of them.
struct Lanes16 {
  static constexpr std::size_t kWidth = 16;
  static std::uint64_t Equal(const char* at, char c) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi8(c))));
  }
  // Of places, those whose byte at `at` is c.
  static std::uint64_t And(std::uint64_t places, const char* at, char c) {
    return places & Equal(at, c);
  }
};
#endif

#ifdef ZK_WIDE_PAIR
struct Lanes32 {
  static constexpr std::size_t kWidth = 32;
  __attribute__((target("avx2"))) static std::uint64_t Equal(const char* at, char c) {
    return Mask32(Equal32(at, _mm256_set1_epi8(c)));
  }
  __attribute__((target("avx2"))) static std::uint64_t And(std::uint64_t places, const char* at,
                                                           char c) {
    return places & Equal(at, c);
  }
};

struct Lanes64 {
  static constexpr std::size_t kWidth = 64;
  __attribute__((target("avx512bw"))) static std::uint64_t Equal(const char* at, char c) {
    return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(at), _mm512_set1_epi8(c));
  }
  // The compare takes only the places still in: they stay in a mask register.
  __attribute__((target("avx512bw"))) static std::uint64_t And(std::uint64_t places, const char* at,
                                                               char c) {
    return _mm512_mask_cmpeq_epi8_mask(places, _mm512_loadu_si512(at), _mm512_set1_epi8(c));
  }
};
#endif

// Where ScanSpreadIn stopped: the step, and its places that hold every
// chosen byte (0: none, at the last whole step).
struct SpreadScan {
  const char* step;
  std::uint64_t places;
};

// Goes through the steps of Lanes::kWidth places from p while they end by
// stop, up to the first with a place that holds needle[at[j]] at its at[j]
// for each of the k chosen places. Makes no calls.
template <typename Lanes>
[[gnu::always_inline]] inline SpreadScan ScanSpreadIn(const char* p, const char* stop,
                                                      const char* needle, const std::uint32_t* at,
                                                      std::size_t k) {
  // The bytes looked for, and their places, in locals: a step is a row of
  // compares, as many as there are chosen places.
  char c[12] = {};
  std::uint32_t o[12] = {};
  for (std::size_t j = 0; j < k; ++j) {
    o[j] = at[j];
    c[j] = needle[at[j]];
  }
  for (; static_cast<std::size_t>(stop - p) >= Lanes::kWidth; p += Lanes::kWidth) {
    std::uint64_t places = Lanes::Equal(p + o[0], c[0]);
    switch (k) {
      case 12:
        places = Lanes::And(places, p + o[11], c[11]);
        [[fallthrough]];
      case 11:
        places = Lanes::And(places, p + o[10], c[10]);
        [[fallthrough]];
      case 10:
        places = Lanes::And(places, p + o[9], c[9]);
        [[fallthrough]];
      case 9:
        places = Lanes::And(places, p + o[8], c[8]);
        [[fallthrough]];
      case 8:
        places = Lanes::And(places, p + o[7], c[7]);
        [[fallthrough]];
      case 7:
        places = Lanes::And(places, p + o[6], c[6]);
        [[fallthrough]];
      case 6:
        places = Lanes::And(places, p + o[5], c[5]);
        [[fallthrough]];
      case 5:
        places = Lanes::And(places, p + o[4], c[4]);
        [[fallthrough]];
      case 4:
        places = Lanes::And(places, p + o[3], c[3]);
        [[fallthrough]];
      case 3:
        places = Lanes::And(places, p + o[2], c[2]);
        [[fallthrough]];
      case 2:
        places = Lanes::And(places, p + o[1], c[1]);
        [[fallthrough]];
      default:
        break;
    }
    if (places != 0) return {p, places};
  }
  return {p, 0};
}

using SpreadFunction = SpreadScan(const char*, const char*, const char*, const std::uint32_t*,
                                  std::size_t);

#ifdef __SSE2__
SpreadScan ScanSpread16(const char* p, const char* stop, const char* needle,
                        const std::uint32_t* at, std::size_t k) {
  return ScanSpreadIn<Lanes16>(p, stop, needle, at, k);
}
#endif

#ifdef ZK_WIDE_PAIR
__attribute__((target("avx2"))) SpreadScan ScanSpread32(const char* p, const char* stop,
                                                        const char* needle, const std::uint32_t* at,
                                                        std::size_t k) {
  return ScanSpreadIn<Lanes32>(p, stop, needle, at, k);
}

__attribute__((target("avx512bw"))) SpreadScan ScanSpread64(const char* p, const char* stop,
                                                            const char* needle,
                                                            const std::uint32_t* at,
                                                            std::size_t k) {
  return ScanSpreadIn<Lanes64>(p, stop, needle, at, k);
}
#endif

// The slot of a pair of bytes in the table of pair shifts: pairs that share a
// slot share the shortest shift, which is always safe.
std::size_t PairSlot(char a, char b) {
  return ((static_cast<unsigned char>(a) << 3) ^ static_cast<unsigned char>(b)) & 0xFF;
}

// The start of the needle's greatest suffix in the byte order (turned round
// when reversed), and that suffix's period: one half of the critical
// factorization that Two-Way needs.
std::size_t GreatestSuffix(std::string_view x, bool reversed, std::size_t& period) {
  std::size_t start = 0;  // of the greatest suffix so far
  std::size_t j = 1;      // of the suffix compared with it
  std::size_t k = 0;      // bytes of the two found equal
  period = 1;
  while (j + k < x.size()) {
    const auto a = static_cast<unsigned char>(x[j + k]);
    const auto b = static_cast<unsigned char>(x[start + k]);
    if (a == b) {
      if (++k == period) {
        j += period;
        k = 0;
      }
    } else if (reversed ? a > b : a < b) {
      j += k + 1;
      k = 0;
      period = j - start;
    } else {
      start = j++;
      k = 0;
      period = 1;
    }
  }
  return start;
}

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
  // How far the needle may move on when the window ends in a pair of bytes
  // of the given slot: to the last such pair before its own last one. The
  // slot of its own last pair says 0: the window is compared.
  std::fill(std::begin(pairShift_), std::end(pairShift_),
            static_cast<std::uint8_t>(std::min<std::size_t>(n - 1, 255)));
  for (std::size_t i = 0; i + 2 < n; ++i)
    pairShift_[PairSlot(needle[i], needle[i + 1])] =
        static_cast<std::uint8_t>(std::min<std::size_t>(n - 2 - i, 255));
  pairShift_[PairSlot(needle[n - 2], needle[n - 1])] = 0;
  PrepareTwoWay();
  if (method_ == Method::kPeriod && run_ == 0) method_ = Method::kTwoWay;
  if (method_ == Method::kSpread) {
#ifdef __SSE2__
    // Asked for without a text at hand: the bytes rarest by the table.
    std::uint32_t rank[256];
    for (int c = 0; c < 256; ++c) rank[c] = 1u + Commonness(static_cast<char>(c));
    ChooseSpread(rank, 256);
#else
    method_ = Method::kTwoWay;
#endif
  }
  filter_ = method_;
}

double TextSearch::ChooseSpread(const std::uint32_t* count, std::size_t sample) {
  const std::size_t n = needle_.size();
  auto countAt = [&](std::size_t i) { return count[static_cast<unsigned char>(needle_[i])]; };
  auto taken = [&](std::size_t i) {
    return std::find(spreadAt_, spreadAt_ + spread_, i) != spreadAt_ + spread_;
  };
  double share = 1;
  spread_ = 0;
  while (spread_ < kMostSpread && spread_ < n && share > 1.0 / 1024) {
    std::size_t best = n;
    for (std::size_t i = 0; i < n; ++i)
      if (!taken(i) && (best == n || countAt(i) < countAt(best))) best = i;
    spreadAt_[spread_++] = static_cast<std::uint32_t>(best);
    share *= (countAt(best) + 1.0) / static_cast<double>(sample);
  }
  return share;
}

// The critical factorization: the later of the two greatest suffixes starts
// the right part. When the left part recurs one period on, the needle is
// periodic and a match that fails after a whole right part keeps what it
// knows of the next window; else the needle moves on by more than either part.
void TextSearch::PrepareTwoWay() {
  const std::size_t n = needle_.size();
  std::size_t period = 1;
  std::size_t reversedPeriod = 1;
  const std::size_t a = GreatestSuffix(needle_, false, period);
  const std::size_t b = GreatestSuffix(needle_, true, reversedPeriod);
  split_ = std::max(a, b);
  period_ = a > b ? period : reversedPeriod;
  periodic_ = std::memcmp(needle_.data(), needle_.data() + period_, split_) == 0;
  if (!periodic_) period_ = std::max(split_, n - split_) + 1;
  // A periodic needle has period_ as its period: wherever it starts, the text
  // repeats itself period_ places on for its length less the period. Worth
  // filtering for when that length is a few places at least.
  constexpr std::size_t kShortestRun = 8;
  if (periodic_ && 2 * period_ <= n && n - period_ >= kShortestRun) run_ = n - period_;
}

const char* TextSearch::Find(const char* from, const char* end) {
  const std::size_t n = needle_.size();
  if (n == 0 || end - from < static_cast<std::ptrdiff_t>(n)) return nullptr;
  // A stretch of another method after a give-up ends after stretch_ bytes.
  if (method_ != filter_ && seen_ >= stretchUntil_) {
    method_ = filter_;
    rarity_ = Rarity{};
    tally_ = Tally{};
    filterFrom_ = seen_;
  }
  const char* found = Search(from, end);
  seen_ += static_cast<std::uint64_t>((found ? found : end) - from);
  return found;
}

const char* TextSearch::Search(const char* from, const char* end) {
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
    case Method::kTwoWay:
      return FindTwoWay(from, end);
    case Method::kPeriod:
      return FindPeriod(from, end);
    case Method::kSpread:
      return FindSpread(from, end);
  }
  return nullptr;
}

void TextSearch::BeginStretch(Method method) {
  // Twice the last stretch when the filter has not passed that many bytes
  // since it took over again.
  if (stretchUntil_ != 0 && seen_ - filterFrom_ < stretch_)
    stretch_ = std::min(stretch_ * 2, kLongestStretch);
  else
    stretch_ = kStretch;
  filter_ = method_;
  method_ = method;
  stretchUntil_ = seen_ + stretch_;
}

const char* TextSearch::GiveUpFilter(const char* from, const char* end) {
  if (run_ != 0) {
    BeginStretch(Method::kPeriod);
    return FindPeriod(from, end);
  }
  // What the next stretch of text holds: its bytes, and its pairs of
  // neighbouring bytes by slot.
  constexpr std::size_t kSample = 64 << 10;
  const std::size_t sample = std::min<std::size_t>(kSample, end - from);
  const std::size_t n = needle_.size();
  std::uint32_t count[256] = {};
  std::uint32_t pairs[4096] = {};
  auto pairSlot = [](char a, char b) {
    return ((static_cast<unsigned>(static_cast<unsigned char>(a)) << 4) ^
            static_cast<unsigned char>(b)) &
           0xFFF;
  };
  if (sample >= 4096) {
    for (std::size_t i = 0; i < sample; ++i) ++count[static_cast<unsigned char>(from[i])];
    for (std::size_t i = 0; i + 1 < sample; ++i) ++pairs[pairSlot(from[i], from[i + 1])];
  }
  auto countOf = [&](std::size_t at) { return count[static_cast<unsigned char>(needle_[at])]; };
  // The filter goes on with two neighbouring bytes of the needle that rarely
  // stand together in this text, at most once in 64 places; not twice in a
  // stretch.
  if ((!rechosen_ || seen_ - rechosenAt_ >= kStretch) && sample >= 4096 &&
      method_ != Method::kSkip) {
    std::size_t best = 0;
    for (std::size_t i = 1; i + 1 < n; ++i)
      if (pairs[pairSlot(needle_[i], needle_[i + 1])] <
          pairs[pairSlot(needle_[best], needle_[best + 1])])
        best = i;
    if (pairs[pairSlot(needle_[best], needle_[best + 1])] * 64 <= sample) {
      rechosen_ = true;
      rechosenAt_ = seen_;
      const bool laterRarer = countOf(best + 1) < countOf(best);
      firstAt_ = laterRarer ? best + 1 : best;
      secondAt_ = laterRarer ? best : best + 1;
      rarity_ = Rarity{};
      tally_ = Tally{};
      return Search(from, end);
    }
  }
  // Else for a stretch kSpread, where some of the needle's bytes together
  // are rare in this text, or Two-Way, led by the needle's byte rarest in
  // the text when it is rare there, at most one byte in 64; else by the pair
  // shifts. Two-Way also takes over from kSpread when that stops paying.
  leadAt_ = std::string_view::npos;
  if (sample >= 4096) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < n; ++i)
      if (countOf(i) < countOf(best)) best = i;
    if (countOf(best) * 64 <= sample) leadAt_ = best;
  }
#ifdef __SSE2__
  if (sample >= 4096 && ChooseSpread(count, sample) <= 1.0 / 256) {
    BeginStretch(Method::kSpread);
    tally_ = Tally{};
    return FindSpread(from, end);
  }
#endif
  BeginStretch(Method::kTwoWay);
  return FindTwoWay(from, end);
}

const char* TextSearch::FindSpread(const char* from, const char* end) {
  const char* p = from;
  const char* const stop = end - (needle_.size() - 1);  // matches start before this
#ifdef __SSE2__
  SpreadFunction* scan = &ScanSpread16;
  std::size_t width = 16;
#ifdef ZK_WIDE_PAIR
  if (HasWidestPair()) {
    scan = &ScanSpread64;
    width = 64;
  } else if (HasWidePair()) {
    scan = &ScanSpread32;
    width = 32;
  }
#endif
  for (;;) {
    const SpreadScan at = scan(p, stop, needle_.data(), spreadAt_, spread_);
    p = at.step;
    if (at.places == 0) break;
    if (const char* found = Confirm(p, at.places, needle_)) return Passed(from, found, found);
    if (tally_.Adds(std::popcount(at.places), p - from)) {
      method_ = Method::kTwoWay;
      return FindTwoWay(p, end);
    }
    p += width;
  }
#endif
  // The last places, fewer than a step.
  for (; p < stop; ++p)
    if (SameAsNeedle(p, needle_)) return Passed(from, p, p);
  return Passed(from, stop, nullptr);
}

const char* TextSearch::Passed(const char* from, const char* reached, const char* result) {
  tally_.bytes += static_cast<std::uint64_t>(reached - from);
  return result;
}

const char* TextSearch::FindPair(const char* from, const char* end) {
  const char a = needle_[firstAt_];
  const char b = needle_[secondAt_];
  const char* p = from;                                 // the next place a match may start
  const char* const stop = end - (needle_.size() - 1);  // matches start before this
  const char* found = nullptr;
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
  for (; stop - p >= 32; p += 32) {
    const std::uint32_t bits = places(p) | places(p + 16) << 16;
    if (bits == 0) continue;
    if ((found = Confirm(p, bits, needle_))) return Passed(from, found, found);
    if (tally_.Adds(std::popcount(bits), p - from)) return GiveUpFilter(p, end);
  }
  if (stop - p >= 16) {
    if ((found = Confirm(p, places(p), needle_))) return Passed(from, found, found);
    p += 16;
  }
#endif
  // From one first byte to the next: a place q holds it at q + firstAt_.
  while (p < stop) {
    const char* c = static_cast<const char*>(std::memchr(p + firstAt_, a, stop - p));
    if (!c) break;
    const char* start = c - firstAt_;
    p = start + 1;
    if (start[secondAt_] != b) continue;
    if (SameAsNeedle(start, needle_)) return Passed(from, start, start);
    if (tally_.Adds(1, p - from)) return GiveUpFilter(p, end);
  }
  return Passed(from, stop, nullptr);
}

#ifdef ZK_WIDE_PAIR
__attribute__((target("avx2"))) const char* TextSearch::FindWidePair(const char* from,
                                                                     const char* end) {
  const __m256i a = _mm256_set1_epi8(needle_[firstAt_]);
  const __m256i b = _mm256_set1_epi8(needle_[secondAt_]);
  const char* p = from;
  const char* const stop = end - (needle_.size() - 1);
  // 64 places to a step; the last few go to the 16-place filter. The
  // rarity and the tally are kept in locals in the loop, since the text's
  // bytes could alias the members.
  Rarity r = rarity_;
  Tally t = tally_;
  const char* found = nullptr;
  bool gaveUp = false;
  while (stop - p >= 64 && !found && !gaveUp) {
    // Where the first byte is rare, runs of places without it go four
    // compares to a test.
    if (r.rare) {
      for (; stop - p >= 128; p += 128) {
        const char* f = p + firstAt_;
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(Equal32(f, a), Equal32(f + 32, a)),
                            _mm256_or_si256(Equal32(f + 64, a), Equal32(f + 96, a)));
        if (!_mm256_testz_si256(any, any)) break;
        r.Count(2, 0);
      }
      if (stop - p < 64) break;
    }
    // Then one step where it is rare, else the rest of a batch of steps,
    // each confirmed without a test of the first byte alone: where it is
    // common that test would be a branch taken at random.
    const std::uint32_t steps = r.rare ? 1 : Rarity::kBatch - r.steps;
    std::uint32_t done = 0;
    std::uint32_t busy = 0;
    for (; done < steps && stop - p >= 64; ++done, p += 64) {
      const __m256i x0 = Equal32(p + firstAt_, a);
      const __m256i x1 = Equal32(p + firstAt_ + 32, a);
      const __m256i any = _mm256_or_si256(x0, x1);
      busy += !_mm256_testz_si256(any, any);
      const std::uint64_t bits = Mask32(_mm256_and_si256(x0, Equal32(p + secondAt_, b))) |
                                 Mask32(_mm256_and_si256(x1, Equal32(p + secondAt_ + 32, b))) << 32;
      if (bits == 0) continue;
      if ((found = Confirm(p, bits, needle_))) break;
      if ((gaveUp = t.Adds(std::popcount(bits), p - from))) break;
    }
    r.Count(done + (found || gaveUp), busy);
  }
  rarity_ = r;
  tally_ = t;
  if (found) return Passed(from, found, found);
  if (gaveUp) return GiveUpFilter(p, end);
  tally_.bytes += p - from;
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
  Tally t = tally_;
  const char* found = nullptr;
  bool gaveUp = false;
  while (stop - p >= 128 && !found && !gaveUp) {
    if (r.rare) {
      for (; stop - p >= 256; p += 256) {
        const char* f = p + firstAt_;
        if (_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(f), a) |
            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(f + 64), a) |
            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(f + 128), a) |
            _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(f + 192), a))
          break;
        r.Count(2, 0);
      }
      if (stop - p < 128) break;
    }
    const std::uint32_t steps = r.rare ? 1 : Rarity::kBatch - r.steps;
    std::uint32_t done = 0;
    std::uint32_t busy = 0;
    for (; done < steps && stop - p >= 128; ++done, p += 128) {
      const std::uint64_t x0 = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + firstAt_), a);
      const std::uint64_t x1 = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + firstAt_ + 64), a);
      busy += (x0 | x1) != 0;
      const std::uint64_t bits0 =
          _mm512_mask_cmpeq_epi8_mask(x0, _mm512_loadu_si512(p + secondAt_), b);
      const std::uint64_t bits1 =
          _mm512_mask_cmpeq_epi8_mask(x1, _mm512_loadu_si512(p + secondAt_ + 64), b);
      if ((bits0 | bits1) == 0) continue;
      if ((found = Confirm(p, bits0, needle_)) || (found = Confirm(p + 64, bits1, needle_))) break;
      if ((gaveUp = t.Adds(std::popcount(bits0) + std::popcount(bits1), p - from))) break;
    }
    r.Count(done + (found || gaveUp), busy);
  }
  rarity_ = r;
  tally_ = t;
  if (found) return Passed(from, found, found);
  if (gaveUp) return GiveUpFilter(p, end);
  tally_.bytes += p - from;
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

const char* TextSearch::FindSkip(const char* from, const char* end) {
  const std::size_t n = needle_.size();
  const char last = needle_[n - 1];
  for (const char* p = from; p <= end - n;) {
    const char c = p[n - 1];
    if (c == last) {
      if (std::memcmp(p, needle_.data(), n - 1) == 0) return Passed(from, p, p);
      if (tally_.Adds(1, p - from)) return GiveUpFilter(p + 1, end);
    }
    p += shift_[static_cast<unsigned char>(c)];
  }
  return Passed(from, end, nullptr);
}

// Two-Way: each window is compared on the right part from the critical place
// on, then on the left part backwards. A mismatch in the right part moves the
// needle past it; a whole right part moves it by the period (remembering, for
// a periodic needle, that the next window's first bytes match). Between
// windows with nothing remembered, the lead byte found by memchr, or the skip
// table on the window's last two bytes, moves on further. Linear at worst.
const char* TextSearch::FindTwoWay(const char* from, const char* end) const {
  const std::size_t n = needle_.size();
  const char* x = needle_.data();
  const char* const last = end - n;  // the last window starts here
  const char* y = from;              // the window
  std::size_t known = 0;             // of the window's first bytes, those known to match
  while (y <= last) {
    if (known == 0) {
      if (leadAt_ != std::string_view::npos) {
        const char* c = static_cast<const char*>(
            std::memchr(y + leadAt_, x[leadAt_], static_cast<std::size_t>(last - y) + 1));
        if (!c) return nullptr;
        y = c - leadAt_;
      } else if (const std::uint8_t step = pairShift_[PairSlot(y[n - 2], y[n - 1])]) {
        y += step;
        continue;
      }
    }
    std::size_t i = std::max(split_, known);
    while (i < n && x[i] == y[i]) ++i;
    if (i < n) {
      y += i - split_ + 1;
      known = 0;
      continue;
    }
    std::size_t k = split_;
    while (k > known && x[k - 1] == y[k - 1]) --k;
    if (k <= known) return y;
    y += period_;
    known = periodic_ ? n - period_ : 0;
  }
  return nullptr;
}

// Where the needle starts, the text repeats itself period_ places on for
// run_ places: a place where it does not (a break) rules out every start in
// the run_ places before it and at it. So the breaks are found 64 places at
// a time (ScanBreaks), and only runs without one long enough are searched,
// by Two-Way. Of such a run only the first period_ starts need be: the text
// repeats itself throughout the run, so a needle that starts later in it
// starts period_ places earlier too. After them the run is spent.
const char* TextSearch::FindPeriod(const char* from, const char* end) const {
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(needle_.size());
  const std::ptrdiff_t lag = static_cast<std::ptrdiff_t>(period_);
  const std::ptrdiff_t run = static_cast<std::ptrdiff_t>(run_);
  std::ptrdiff_t runFrom = 0;  // the offset where the places since the last break start
  std::ptrdiff_t last = 0;     // and where the blocks looked through end
  // The starts of the run that need searching: its first lag ones, up to
  // those whose places reach the break at `until`.
  auto searchRun = [&](std::ptrdiff_t until) {
    return FindTwoWay(from + runFrom, from + std::min(runFrom + lag - 1 + n, until + lag));
  };
  if (end - from >= 64 + lag) {
    ScanFunction* const scan = ScanFor(run_);
    last = (end - from - lag) / 64 * 64;
    for (std::ptrdiff_t k = 0; k < last; k += 64) {
      const BreakScan at = scan(from, k, last, runFrom, period_, run_);
      k = at.block;
      runFrom = at.runFrom;
      if (k == last) break;
      if (at.breaks == 0) {
        if (const char* found = searchRun(k + 64)) return found;
        runFrom = kSpentRun;
        continue;
      }
      for (std::uint64_t bits = at.breaks; bits != 0; bits &= bits - 1) {
        const std::ptrdiff_t place = k + std::countr_zero(bits);
        if (place - runFrom >= run)
          if (const char* found = searchRun(place)) return found;
        runFrom = place + 1;
      }
    }
  }
  // The places after the blocks: their breaks are not known.
  return FindTwoWay(from + (runFrom == kSpentRun ? last : runFrom), end);
}
