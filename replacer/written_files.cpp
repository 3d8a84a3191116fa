// The files this run has written: a sorted array and its unsorted tail.
#include "replacer/written_files.h"

#include <algorithm>
#include <iterator>

void WrittenFiles::Insert(const platform::FileIdentity& id) {
  if (Contains(id)) return;
  tail_.push_back(id);
  if (tail_.size() < kTail) return;
  std::sort(tail_.begin(), tail_.end());
  // The old size marks where the two sorted runs meet, so it is taken before the insert: 512 old
  // and 256 new entries merge around index 512.
  const auto middle = static_cast<std::ptrdiff_t>(sorted_.size());
  sorted_.insert(sorted_.end(), tail_.begin(), tail_.end());
  std::inplace_merge(sorted_.begin(), sorted_.begin() + middle, sorted_.end());
  tail_.clear();
}

bool WrittenFiles::Contains(const platform::FileIdentity& id) const {
  // The tail is unsorted, so it needs a linear scan, over at most 255 entries.
  return std::binary_search(sorted_.begin(), sorted_.end(), id) ||
         std::find(tail_.begin(), tail_.end(), id) != tail_.end();
}
