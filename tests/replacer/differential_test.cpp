// The pass against a plain reference replacement: random files (many larger
// than two buffers), random search texts of 1 to 79 bytes and replacements of
// 0 to 79 bytes, in every way the pass writes its output.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "conlib/screen.h"
#include "filelib/dosnames.h"
#include "filelib/ioerror.h"
#include "platform/dos/erase_hold.h"
#include "platform/runtime/heap.h"
#include "platform/testing/fake_terminal.h"
#include "platform/testing/seams.h"
#include "replacer/pass.h"
#include "replacer/startup.h"
#include "replacer/state.h"
#include "replacer/zorvane.h"
#include "tests/replacer/zorvane_harness.h"

namespace {

using ztest::TempDir;

// How the result reaches the disk in one case.
enum class Way { SeparateTarget, WorkFile, WorkFileOrInPlace, InPlace };

class DifferentialTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::InstallFakeTerminal(80, 25);
    ConsoleInit();
    InitFileLibrary();
  }

  // Allocates the two buffers as start-up does for a largest free block of budget bytes.
  static void UseBudget(std::uint32_t budget) {
    platform::HeapFree(Replacer.ReaderBlock);
    platform::HeapFree(Replacer.WriterBlock);
    platform::SetHeapBudget(budget);
    AllocateBuffers();
    platform::SetHeapBudget(platform::kDefaultHeapBudget);
  }

  // Builds content from a small alphabet, so that partial matches abound, and
  // plants the search text (also overlapping copies of it) here and there.
  static std::string MakeContent(std::mt19937& rng, std::size_t size, const std::string& search) {
    const std::string alphabet = rng() % 2 ? "ab" : "abc\r\n";
    std::string s(size, 'a');
    for (char& c : s)
      c = rng() % 50 == 0 ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
    std::size_t plants = size / (search.size() * 8 + 1) + rng() % 4;
    for (std::size_t i = 0; i < plants && size >= search.size(); ++i) {
      std::size_t at = rng() % (size - search.size() + 1);
      s.replace(at, search.size(), search);
    }
    return s;
  }

  static std::string RandomText(std::mt19937& rng, std::size_t len) {
    const std::string alphabet = "abc";
    std::string t(len, 'a');
    for (char& c : t) c = rng() % 20 == 0 ? static_cast<char>(rng()) : alphabet[rng() % 3];
    return t;
  }

  TempDir dir_;
};

TEST_F(DifferentialTest, OutputAndCountEqualThePlainReplacement) {
  std::mt19937 rng(20240611);
  const std::uint32_t budgets[] = {1024, 5000, platform::kDefaultHeapBudget};
  const Way ways[] = {Way::SeparateTarget, Way::WorkFile, Way::WorkFileOrInPlace, Way::InPlace};
  int cases = 0;
  for (std::uint32_t budget : budgets) {
    UseBudget(budget);
    const std::size_t buffer = Replacer.BufferSize;
    for (Way way : ways) {
      for (int round = 0; round < 30; ++round, ++cases) {
        // Mostly short texts, which match often; now and then long ones.
        std::size_t n = rng() % 4 == 0 ? 1 + rng() % 79 : 1 + rng() % 6;
        std::string search = RandomText(rng, n);
        std::size_t m = way == Way::WorkFileOrInPlace || way == Way::InPlace ? n : rng() % 80;
        if (way == Way::WorkFile && m == n) m = n == 79 ? 78 : n + 1;
        std::string replacement = RandomText(rng, m);
        std::size_t size = rng() % 3 == 0 ? rng() % (n + 2) : rng() % (buffer * 3 + 200);
        std::string content = MakeContent(rng, size, search);

        std::int64_t expectedCount = 0;
        std::string expected = ztest::ReferenceReplace(content, search, replacement, expectedCount);

        dir_.Put("SRC.BIN", content);
        std::remove(dir_.Path("DST.BIN").c_str());
        ResetReplacerState();
        Replacer.SearchText.assign(search);
        Replacer.ReplaceText.assign(replacement);
        Replacer.SourceName.assign(dir_.Dos("SRC.BIN"));
        Replacer.TargetName.assign(dir_.Dos(way == Way::SeparateTarget ? "DST.BIN" : "SRC.BIN"));
        Replacer.CurrentSize = static_cast<std::int64_t>(content.size());
        Replacer.OutputMode = omWorkFile;
        if (way == Way::InPlace) Replacer.InPlaceSizeLimit = 0;

        ReplaceFile();

        SCOPED_TRACE(::testing::Message() << "case " << cases << ", buffer " << buffer << ", size "
                                          << size << ", search " << n << ", replacement " << m);
        std::uint8_t wantMode = way == Way::SeparateTarget      ? omSeparateTarget
                                : way == Way::WorkFile          ? omWorkFile
                                : way == Way::WorkFileOrInPlace ? omWorkFileOrInPlace
                                                                : omInPlace;
        ASSERT_EQ(Replacer.OutputMode, wantMode);
        ASSERT_EQ(Replacer.FileReplaced, expectedCount);
        ASSERT_EQ(Replacer.TotalReplaced, expectedCount);
        ASSERT_EQ(Replacer.FilesRead, 1);
        ASSERT_EQ(Replacer.FilesModified, expectedCount > 0 ? 1 : 0);
        ASSERT_EQ(dir_.Get(way == Way::SeparateTarget ? "DST.BIN" : "SRC.BIN"), expected);
        if (way == Way::SeparateTarget) {
          ASSERT_EQ(dir_.Get("SRC.BIN"), content);
        }
        platform::CarryOutHeldErase();  // as the next file or the end of the run does
        ASSERT_FALSE(dir_.Exists("ZORVANE.TMP"));
      }
    }
  }
}

}  // namespace
