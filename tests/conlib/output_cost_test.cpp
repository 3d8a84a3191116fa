// What screen output costs on the terminal: a counter redrawn a million times
// in place goes out as a few frames, not as a million rewrites.
#include "platform/bios/bios.h"
#include "tests/conlib/fake_console.h"

using platform::FakeOutputBytes;

namespace {

std::string ProgressField(long n) {
  const std::string digits = std::to_string(n);
  std::string field(digits.size() < 11 ? 11 - digits.size() : 0, '.');
  field += ' ';
  field += digits;
  return field + std::string(field.size(), '\b');
}

TEST_F(FakeConsole, MillionCounterRedrawsCostKilobytes) {
  WriteZ("Count of replace in A.TXT: ");
  platform::ScreenFlush();
  const std::size_t before = FakeOutputBytes().size();
  // A second of fake time: a redraw every microsecond, a key poll every 64.
  for (long i = 1; i <= 1000000; ++i) {
    WriteStr(ProgressField(i));
    if (i % 64 == 0) KeyWaiting();
    if (i % 1000 == 0) platform::FakeAdvanceMs(1);
  }
  platform::ScreenFlush();
  const std::string sent = FakeOutputBytes().substr(before);
  EXPECT_LT(sent.size(), 4096u);
  EXPECT_GT(sent.size(), 20u * 10);  // frames did go out while it ran (about 30 a second)
  EXPECT_EQ(platform::FakeScreenRow(1), "Count of replace in A.TXT: .... 1000000");
  EXPECT_NE(sent.rfind("1000000"), std::string::npos);
}

TEST_F(FakeConsole, OutputWithoutKeyPollsStillGoesOutAtFrameRate) {
  WriteZ("n=");
  platform::ScreenFlush();
  const std::size_t before = FakeOutputBytes().size();
  for (long i = 1; i <= 100000; ++i) {
    WriteStr(std::to_string(i) + "\r");
    WriteStr("n=");
    if (i % 1000 == 0) platform::FakeAdvanceMs(10);  // one second in all
  }
  const std::string sent = FakeOutputBytes().substr(before);
  // About 30 frames in the second, each a few digits and cursor moves.
  EXPECT_GT(sent.size(), 20u * 5);
  EXPECT_LT(sent.size(), 40u * 40);
}

}  // namespace
