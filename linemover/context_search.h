// Finding the context in a block of the source: memchr on the context's
// rarest character with a compare at each candidate, and memmem instead once
// that character turns out to be common in the text searched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

class ContextSearch {
 public:
  // The searcher keeps a view of needle: it must outlive the searcher.
  explicit ContextSearch(std::string_view needle);
  // The first occurrence of the needle that lies wholly inside [from, end),
  // or null. An empty needle is never found. Inline: the line mover calls it
  // for every line of dense text.
  const char* Find(const char* from, const char* end);
  // True once the searcher has given up on its rare character.
  bool UsesMemmem() const { return useMemmem_; }

 private:
  // After kMissBatch candidates that were no match: true (and memmem from
  // now on) when they lay so close that memmem is the cheaper search.
  bool GiveUpRare();
  const char* FindMemmem(const char* from, const char* end) const;

  static constexpr std::uint32_t kMissBatch = 64;

  std::string_view needle_;
  std::size_t rareAt_ = 0;   // offset of the rare character in the needle
  std::size_t otherAt_ = 0;  // offset of the character checked next
  char rare_ = 0;
  bool useMemmem_ = false;
  std::uint32_t misses_ = 0;   // candidates that were no match, in this batch
  std::uint64_t scanned_ = 0;  // bytes passed over in this batch
};

inline const char* ContextSearch::Find(const char* from, const char* end) {
  const std::size_t n = needle_.size();
  if (n == 0 || end - from < static_cast<std::ptrdiff_t>(n)) return nullptr;
  if (useMemmem_) return FindMemmem(from, end);
  // Where the rare character of a match can lie.
  const char* p = from + rareAt_;
  const char* const last = end - (n - 1 - rareAt_);
  for (;;) {
    const char* c = static_cast<const char*>(std::memchr(p, rare_, last - p));
    if (!c) {
      scanned_ += last - p;
      return nullptr;
    }
    const char* start = c - rareAt_;
    if (start[otherAt_] == needle_[otherAt_] &&
        (n <= 2 || std::memcmp(start, needle_.data(), n) == 0)) {
      scanned_ += c - p;
      return start;
    }
    scanned_ += c + 1 - p;
    p = c + 1;
    if (++misses_ == kMissBatch && GiveUpRare()) return FindMemmem(start + 1, end);
  }
}
