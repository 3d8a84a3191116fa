// The context searcher: the rare-character scan and its fallback to memmem.
#include "linemover/context_search.h"

#include <cstring>

namespace {

// Characters of ordinary text, most common first; the others (punctuation,
// control characters) are rare. The upper half of the code page holds the
// letters of the second alphabet, taken as common as capitals.
constexpr std::string_view kCommonFirst =
    " etaoinshrdlcumwfgypbvkjxqz0123456789ETAOINSHRDLCUMWFGYPBVKJXQZ.,\t-'\"";
constexpr std::size_t kUpperHalfRank = 40;

// How common c is in text: higher is more common, 0 is rare.
std::size_t Commonness(unsigned char c) {
  if (c >= 0x80) return kCommonFirst.size() - kUpperHalfRank;
  std::size_t at = kCommonFirst.find(static_cast<char>(c));
  return at == std::string_view::npos ? 0 : kCommonFirst.size() - at;
}

// Candidates that are no match closer than this many bytes apart on average
// cost more than memmem spends on those bytes.
constexpr std::uint64_t kMinGap = 64;

}  // namespace

ContextSearch::ContextSearch(std::string_view needle) : needle_(needle) {
  for (std::size_t i = 0; i < needle.size(); ++i) {
    if (Commonness(static_cast<unsigned char>(needle[i])) <
        Commonness(static_cast<unsigned char>(needle[rareAt_])))
      rareAt_ = i;
  }
  if (needle.empty()) return;
  rare_ = needle[rareAt_];
  // The needle's other end tells most candidates apart without a call.
  otherAt_ = rareAt_ == 0 ? needle.size() - 1 : 0;
}

const char* ContextSearch::FindMemmem(const char* from, const char* end) const {
  if (needle_.empty() || from >= end) return nullptr;
  return static_cast<const char*>(memmem(from, end - from, needle_.data(), needle_.size()));
}

bool ContextSearch::GiveUpRare() {
  if (scanned_ < kMissBatch * kMinGap) {
    useMemmem_ = true;
    return true;
  }
  misses_ = 0;
  scanned_ = 0;
  return false;
}
