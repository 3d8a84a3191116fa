// The replacer's searcher: the occurrences of a fixed text in a stretch of
// memory, left to right and without overlap, 64 places at a time where the
// machine compares 16 bytes at once.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "conlib/text_search.h"

// Finds the occurrences of a fixed text in a stretch of memory, left to
// right and without overlap. A text of three bytes or more is looked for with
// TextSearch, at about three times memmem's pace on the bench text. For one or
// two bytes the
// places where the first and the last byte both match are looked for 64
// places at a time where the machine compares 16 bytes at once (else from one
// first byte to the next with memchr): one mask says which of the 64 places
// hold an occurrence, so the search keeps its pace however close occurrences
// follow on each other, and stretches without the first byte are passed with
// memchr. BasicFinder<false> is the portable path alone (what a machine
// without those compares runs), which only tests make, to hold both to the
// same answers; the programs use Finder.
template <bool kWide>
class BasicFinder {
 public:
  // text must not be empty.
  explicit BasicFinder(std::string_view text) : text_(text), search_(text, MethodFor(text)) {
#ifdef __SSE2__
    leads_ = _mm_set1_epi8(text[0]);
    tails_ = _mm_set1_epi8(text[text.size() - 1]);
#endif
  }

  // Calls take(at) for each occurrence that lies wholly inside [first, last);
  // the search goes on behind it. Stops and answers false when take does.
  template <typename Take>
  bool Each(const char* first, const char* last, Take take) const {
    const std::size_t n = text_.size();
    if (static_cast<std::size_t>(last - first) < n) return true;
    const char* const stop = last - (n - 1);  // occurrences start before it
    const char* from = first;                 // ... and at or after it
    const char* p = first;
#ifdef __SSE2__
    while (kWide && n <= 2 && stop - p >= static_cast<std::ptrdiff_t>(kPlaces)) {
      const std::uint64_t leads = Matches(p, leads_);
      if (leads == 0) {
        // No first byte in these places: on to the next one, however far.
        p = static_cast<const char*>(std::memchr(p + kPlaces, static_cast<unsigned char>(text_[0]),
                                                 static_cast<std::size_t>(stop - p) - kPlaces));
        if (!p) return true;  // no first byte before stop
        continue;
      }
      for (std::uint64_t places = leads & Matches(p + n - 1, tails_); places != 0;
           places &= places - 1) {
        const char* at = p + std::countr_zero(places);
        if (at < from) continue;
        if (!take(at)) return false;
        from = at + n;
      }
      p += kPlaces;
      if (p < from) p = from;
    }
#endif
    for (p = p < from ? from : p; p < stop;) {
      if (n > 2) {
        p = search_.Find(p, last);
      } else {
        p = static_cast<const char*>(std::memchr(p, static_cast<unsigned char>(text_[0]),
                                                 static_cast<std::size_t>(stop - p)));
        if (p && p[n - 1] != text_.back()) {
          ++p;
          continue;
        }
      }
      if (!p) break;
      if (!take(p)) return false;
      p += n;
    }
    return true;
  }

 private:
  static constexpr std::size_t kPlaces = 64;

  // The portable path looks for longer texts with the skip loop, as a
  // machine without wide compares does.
  static TextSearch::Method MethodFor(std::string_view text) {
    if (kWide) return TextSearch::MethodFor(text.size());
    return text.size() == 1 ? TextSearch::Method::kByte : TextSearch::Method::kSkip;
  }

#ifdef __SSE2__
  // Bit i set where p[i] is the byte of every lane of `byte`, for i < 64.
  static std::uint64_t Matches(const char* p, __m128i byte) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      mask |= static_cast<std::uint64_t>(
                  static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, byte))))
              << (16 * i);
    }
    return mask;
  }

  __m128i leads_, tails_;  // the first and the last byte in every lane
#endif
  std::string_view text_;
  mutable TextSearch search_;  // keeps what it learns of the text between calls
};

using Finder = BasicFinder<true>;
