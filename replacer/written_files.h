// The files this run has written, by identity, so that the walk never takes
// a result for a source: a sorted array with a short unsorted tail merged
// into it in batches, 16 bytes a file where a tree would take some 64.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/runtime/file_identity.h"

class WrittenFiles {
 public:
  void Insert(const platform::FileIdentity& id);
  bool Contains(const platform::FileIdentity& id) const;
  std::size_t size() const { return sorted_.size() + tail_.size(); }

 private:
  // Past this many, the tail is sorted and merged into the array.
  static constexpr std::size_t kTail = 256;
  std::vector<platform::FileIdentity> sorted_;
  std::vector<platform::FileIdentity> tail_;
};
