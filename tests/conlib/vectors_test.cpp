// Interrupt vectors and the block copy.
#include "conlib/vectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Handlers leave their number in called, which shows whether raising an interrupt reached the one
// last set. The vectors outlive a test, so the old 0x23 handler is saved first and put back at the
// end.
int called = 0;
void HandlerA() {
  called = 1;
}
void HandlerB() {
  called = 2;
}

TEST(Vectors, GetReturnsWhatSetWroteAndRaiseCallsIt) {
  const InterruptHandler saved = GetVector(0x23);
  EXPECT_EQ(saved, &platform::DefaultBreakHandler);  // the runtime's own at start
  SetVector(0x23, &HandlerA);
  EXPECT_EQ(GetVector(0x23), &HandlerA);
  SetVector(0x60, &HandlerB);
  EXPECT_EQ(GetVector(0x60), &HandlerB);
  // Setting one vector must not disturb another.
  EXPECT_EQ(GetVector(0x23), &HandlerA);
  called = 0;
  platform::RaiseInterrupt(0x23);
  EXPECT_EQ(called, 1);
  SetVector(0x23, saved);  // putting the old one back
  SetVector(0x60, nullptr);
  EXPECT_EQ(GetVector(0x23), saved);
}

TEST(MoveBytes, CountsAndOddLengths) {
  // 65535 is the largest count that the 16-bit parameter can hold.
  for (unsigned count : {0u, 1u, 2u, 7u, 64u, 65535u}) {
    // Both buffers have two extra bytes, so copying too far replaces the ## with letters.
    std::string src(count + 2, '\0'), dst(count + 2, '#');
    for (unsigned i = 0; i < src.size(); ++i) src[i] = static_cast<char>('a' + i % 26);
    MoveBytes(src.data(), dst.data(), static_cast<std::uint16_t>(count));
    EXPECT_EQ(dst.substr(0, count), src.substr(0, count)) << count;
    EXPECT_EQ(dst.substr(count), "##") << "copied past the count " << count;
  }
}

}  // namespace
