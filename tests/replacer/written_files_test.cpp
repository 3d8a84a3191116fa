// The run's record of the files it wrote: every identity put in is found,
// across the batches in which the tail is merged, and no other is.
#include "replacer/written_files.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::FileIdentity;

FileIdentity Id(std::uint64_t n) {
  // Inodes out of order and on two devices, as a walk meets them.
  return {n % 2, (n * 7919) % 100003};
}

TEST(WrittenFilesTest, FindsEveryFilePutInAndNoOther) {
  for (const std::uint64_t count : {0u, 1u, 255u, 256u, 257u, 5000u}) {
    SCOPED_TRACE(count);
    WrittenFiles written;
    for (std::uint64_t i = 0; i < count; ++i) written.Insert(Id(i));
    // Put in twice, counted once.
    for (std::uint64_t i = 0; i < count; i += 3) written.Insert(Id(i));
    EXPECT_EQ(written.size(), count);
    for (std::uint64_t i = 0; i < count; ++i) ASSERT_TRUE(written.Contains(Id(i))) << i;
    for (std::uint64_t i = count; i < count + 300; ++i) ASSERT_FALSE(written.Contains(Id(i))) << i;
  }
}

}  // namespace
