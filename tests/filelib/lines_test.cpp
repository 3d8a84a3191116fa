// Line files on real files in a temporary directory, buffered and unbuffered.
#include "filelib/lines.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "filelib/ioerror.h"
#include "platform/dos/dos.h"
#include "platform/runtime/process.h"
#include "platform/testing/seams.h"
#include "tests/support/held_file.h"
#include "tests/support/library_globals.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using support::TempDir;

using Lines = std::vector<std::pair<std::string, int>>;

// Buffer sizes to try; 0 means no buffer. 1 and 3 split every terminator pair
// somewhere across two refills.
const std::uint32_t kSizes[] = {0, 1, 2, 3, 7, 256, 4096};

// A line file with an optional buffer of its own.
struct LineFile {
  DosFile f;
  FileBuffer b;
  // Backing bytes for b. They live in the same object as the file, so they last as long as the
  // file can use them.
  std::vector<char> block;

  // Opens the file and leaves the outcome in IoError for the caller to check. A size of 0 skips
  // AttachBuffer, which is how the tests get an unbuffered file.
  void Open(const std::string& path, std::uint8_t mode, std::uint32_t size) {
    InitFile(f, mode);
    SetFileName(f, path);
    OpenFile(f);
    // The block gets its full size before its address is handed over, because a later resize could
    // move the bytes away from under the buffer.
    block.assign(size, '\0');
    if (size) AttachBuffer(f, b, block.data(), size);
  }
  // Does nothing on a file that is not open, so it does not disturb IoError there.
  void Close() {
    if (f.IsOpen) CloseFile(f, 1);
  }
};

class LinesTest : public ::testing::Test {
 protected:
  // Injected faults and the last result outlive a single test, and many tests expect IoError to be
  // 0 without setting it first.
  void SetUp() override {
    platform::ClearFaults();
    support::LibraryGlobals::ResetResult();
    ASSERT_TRUE(tmp_.ok());
  }
  // A fault that was armed but never reached must not fire in the next test.
  void TearDown() override { platform::ClearFaults(); }
  std::string Path(const std::string& name) const { return tmp_.Path(name); }
  void Put(const std::string& name, const std::string& content) const { tmp_.Put(name, content); }
  std::string Get(const std::string& name) const { return tmp_.Get(name); }
  // Every line of name with its code, read the way the line mover reads.
  Lines ReadAll(const std::string& name, std::uint32_t size) {
    LineFile in;
    in.Open(Path(name), ModeRead, size);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(IoError, 0);
    Lines out;
    PString line;
    std::uint8_t code = 0;
    // The cap on the number of lines ends the loop even if the end of the file is never reported.
    while (!LinesAtEnd(in.f) && out.size() < 10000) {
      EXPECT_EQ(IoError, 0);
      ReadLine(in.f, line, code);
      EXPECT_EQ(IoError, 0);
      out.emplace_back(line.str(), code);
    }
    EXPECT_EQ(IoError, 0);
    in.Close();
    return out;
  }
  // Copies from to to line by line with the given buffer sizes.
  void Copy(const std::string& from, const std::string& to, std::uint32_t inSize,
            std::uint32_t outSize) {
    LineFile in, out;
    in.Open(Path(from), ModeRead, inSize);
    out.Open(Path(to), ModeWrite, outSize);
    PString line;
    while (!LinesAtEnd(in.f)) {
      ReadLine(in.f, line, LineEndCode);
      // A failed ASSERT leaves Copy only; the calling test goes on and then compares the output.
      ASSERT_EQ(IoError, 0);
      // The code just read goes straight into the write, so each line keeps its own kind of ending
      // instead of getting a uniform one.
      WriteLine(out.f, line, LineEndCode);
      ASSERT_EQ(IoError, 0);
    }
    in.Close();
    out.Close();
    // Checked after the close, because bytes still in the output buffer are written only then.
    ASSERT_EQ(IoError, 0);
  }
  TempDir tmp_;
  support::LibraryGlobals globals_;
};

// The code tells how a line ended: 0xAD for CR LF, 0xDA for LF CR, 0x0D or 0x0A for one byte
// alone, 0x00 for no terminator. Bytes pair from the left and only with the other kind: LF CR LF
// is one 0xDA and then an empty line ending in 0x0A, while CR CR is two line ends. A terminator at
// the end of the file starts no further line.
TEST_F(LinesTest, TerminatorTable) {
  struct Row {
    std::string bytes;
    Lines lines;
  };
  // 255 characters is the most one read returns. A line of exactly 255 still takes its terminator
  // with it; 300 characters and CR LF come back as 255 with code 0x00, then 45 with 0xAD.
  const std::string s255(255, 'x');
  const Row rows[] = {
      {"AB\r\nCD", {{"AB", 0xAD}, {"CD", 0x00}}},
      {"AB\n\rCD", {{"AB", 0xDA}, {"CD", 0x00}}},
      {"AB\r\rCD", {{"AB", 0x0D}, {"", 0x0D}, {"CD", 0x00}}},
      {"AB\n\n", {{"AB", 0x0A}, {"", 0x0A}}},
      {"\r\n", {{"", 0xAD}}},
      {"AB\r", {{"AB", 0x0D}}},
      {"", {}},
      {"AB\n\r\n", {{"AB", 0xDA}, {"", 0x0A}}},
      {"A\r\n\r", {{"A", 0xAD}, {"", 0x0D}}},
      {std::string("A\0\x1A\tB\r\n", 7), {{std::string("A\0\x1A\tB", 5), 0xAD}}},
      {s255 + "\r\n", {{s255, 0xAD}}},
      {s255, {{s255, 0x00}}},
      {s255 + "\n\r" + "z", {{s255, 0xDA}, {"z", 0x00}}},
      {std::string(300, 'y') + "\r\n",
       {{std::string(255, 'y'), 0x00}, {std::string(45, 'y'), 0xAD}}},
      {std::string(510, 'w') + "\r",
       {{std::string(255, 'w'), 0x00}, {std::string(255, 'w'), 0x0D}}},
  };
  for (const Row& row : rows) {
    Put("in", row.bytes);
    for (std::uint32_t size : kSizes) {
      SCOPED_TRACE(testing::Message() << "input " << testing::PrintToString(row.bytes.substr(0, 12))
                                      << " (" << row.bytes.size() << " bytes), buffer " << size);
      EXPECT_EQ(ReadAll("in", size), row.lines);
      // Written back with their codes the lines give the same bytes.
      Copy("in", "out", size, size);
      // Pieces of an overlong line carry code 0x00, which writes no terminator, so they join up
      // again in the output.
      EXPECT_EQ(Get("out"), row.bytes);
    }
  }
}

TEST_F(LinesTest, CrLfSplitAcrossTwoRefills) {
  Put("in", "AB\r\nCD\r\n");  // with 3 bytes a refill falls between CR and LF
  LineFile in;
  // The eight bytes arrive as AB CR, then LF CD, then CR LF. The first line needs a refill to see
  // its LF, and the second needs one before it sees its terminator at all.
  in.Open(Path("in"), ModeRead, 3);
  PString line;
  std::uint8_t code = 0;
  ReadLine(in.f, line, code);
  EXPECT_EQ(line.view(), "AB");
  EXPECT_EQ(code, 0xAD);
  EXPECT_EQ(in.b.Pos, 1u);  // the LF was the first byte of the second block
  ReadLine(in.f, line, code);
  EXPECT_EQ(line.view(), "CD");
  EXPECT_EQ(code, 0xAD);
  // The last LF used up both the block and the file, so the end must be seen without another line
  // being read.
  EXPECT_TRUE(LinesAtEnd(in.f));
  in.Close();
}

TEST_F(LinesTest, WriteLineCodes) {
  const std::pair<int, std::string> rows[] = {
      {0xAD, "AB\r\n"}, {0xDA, "AB\n\r"}, {0x0D, "AB\r"}, {0x0A, "AB\n"}, {0x00, "AB"}};
  // 0 writes directly, 2 is smaller than the four bytes of AB CR LF, and 64 holds the whole line
  // until the close.
  for (std::uint32_t size : {0u, 2u, 64u}) {
    for (const auto& [code, bytes] : rows) {
      LineFile out;
      // The same name is opened again for every row, so a longer result from the row before must
      // not show through.
      out.Open(Path("o"), ModeWrite, size);
      WriteLine(out.f, "AB", static_cast<std::uint8_t>(code));
      EXPECT_EQ(IoError, 0);
      out.Close();
      EXPECT_EQ(Get("o"), bytes) << size << " " << code;
    }
  }
}

// Any mixture of terminators and line lengths survives a copy byte for byte,
// whatever the buffers on either side.
TEST_F(LinesTest, CopyIsByteIdentical) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(11);
  for (int round = 0; round < 12; ++round) {
    std::string content;
    std::size_t target = rng() % 3000;
    // The last piece may overshoot the target, and a target of 0 gives an empty file.
    while (content.size() < target) {
      switch (rng() % 8) {
        case 0:
          content += '\r';
          break;
        case 1:
          content += '\n';
          break;
        case 2:
          // Runs of up to 399 characters, so some exceed the 255 one read can return.
          content += std::string(rng() % 400, 'a' + static_cast<char>(rng() % 26));
          break;
        case 3:
          content += '\0';
          break;
        default:
          content += static_cast<char>(rng());
          break;
      }
    }
    Put("in", content);
    for (std::uint32_t inSize : kSizes) {
      // Drawn separately from the input size, so that refills and flushes fall at unrelated
      // places.
      std::uint32_t outSize = kSizes[rng() % std::size(kSizes)];
      SCOPED_TRACE(testing::Message()
                   << "round " << round << " in " << inSize << " out " << outSize);
      Copy("in", "out", inSize, outSize);
      ASSERT_EQ(Get("out"), content);
    }
  }
}

TEST_F(LinesTest, BufferedReadsCostOneReadPerBlock) {
  std::string content;
  for (int i = 0; i < 20000; ++i) content += "line " + std::to_string(i) + "\r\n";
  Put("in", content);
  platform::ClearFaults();
  Copy("in", "out", 4096, 4096);
  EXPECT_EQ(Get("out"), content);
  // The content is 228890 bytes, or 55 full blocks and a partial one. The bound of 57 leaves room
  // for the 56 reads that bring data and one that finds the end.
  EXPECT_LE(platform::CallCount(platform::Service::Read), content.size() / 4096 + 2);
  EXPECT_LE(platform::CallCount(platform::Service::Write), content.size() / 4096 + 2);
}

TEST_F(LinesTest, TwoFilesShareOneBuffer) {
  std::string a, b;
  for (int i = 0; i < 200; ++i) {
    // Both files mix their terminators, so a code carried over from the other file would show.
    // File a is 2023 bytes and fits in a 4096 byte block; b is 4190 bytes and does not.
    a += "alpha " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
    b += "beta line number " + std::to_string(i) + (i % 2 ? "\r" : "\n\r");
  }
  Put("a", a);
  Put("b", b);
  // The expected lines come from reading each file alone through a buffer of its own.
  const Lines la = ReadAll("a", 4096), lb = ReadAll("b", 4096);
  for (std::uint32_t size : {7u, 64u, 4096u}) {
    for (bool copy : {false, true}) {
      SCOPED_TRACE(testing::Message() << size << (copy ? " copying" : " reading"));
      std::vector<char> block(size);
      // The block and the shared buffer are declared before the files, so they are destroyed after
      // them.
      FileBuffer shared;
      LineFile fa, fb, oa, ob;
      fa.Open(Path("a"), ModeRead, 0);
      fb.Open(Path("b"), ModeRead, 0);
      oa.Open(Path("oa"), ModeWrite, 0);
      ob.Open(Path("ob"), ModeWrite, 0);
      // The files were opened with size 0, so this shared buffer is the only one they have. Each
      // change of file must keep the reader's place and the writer's pending bytes.
      for (LineFile* f : {&fa, &fb, &oa, &ob}) AttachBuffer(f->f, shared, block.data(), size);
      Lines ga, gb;
      PString line;
      std::uint8_t code;
      // Read alternately, and (copying) write each line out at once, all through one buffer.
      while (!LinesAtEnd(fa.f) || !LinesAtEnd(fb.f)) {
        if (!LinesAtEnd(fa.f)) {
          ReadLine(fa.f, line, code);
          ASSERT_EQ(IoError, 0);
          ga.emplace_back(line.str(), code);
          if (copy) WriteLine(oa.f, line, code);
          ASSERT_EQ(IoError, 0);
        }
        if (!LinesAtEnd(fb.f)) {
          ReadLine(fb.f, line, code);
          ASSERT_EQ(IoError, 0);
          gb.emplace_back(line.str(), code);
          if (copy) WriteLine(ob.f, line, code);
          ASSERT_EQ(IoError, 0);
        }
      }
      EXPECT_EQ(ga, la);
      EXPECT_EQ(gb, lb);
      for (LineFile* f : {&fa, &fb, &oa, &ob}) f->Close();
      // When only reading, the output files share the buffer too but must stay empty: no bytes
      // read from a or b may be flushed into them.
      EXPECT_EQ(Get("oa"), copy ? a : "");
      EXPECT_EQ(Get("ob"), copy ? b : "");
    }
  }
}

TEST_F(LinesTest, FailedReadGivesAnEmptyLine) {
  Put("in", "first\r\nsecond\r\n");
  for (std::uint32_t size : {0u, 4u}) {
    LineFile in;
    in.Open(Path("in"), ModeRead, size);
    PString line;
    std::uint8_t code = 0;
    // Armed after Open, so it is the first read made for ReadLine that fails.
    platform::InjectFault(platform::Service::Read, 1, EIO);
    ReadLine(in.f, line, code);
    EXPECT_EQ(IoError, 162);
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(code, 0);
    // The fault is used up, and the failed read moved nothing: the retry starts at the first byte
    // and sets IoError back to 0 by itself.
    ReadLine(in.f, line, code);
    EXPECT_EQ(IoError, 0);
    EXPECT_EQ(line.view(), "first");
    in.Close();
  }
}

// A short write inside WriteLine: 14, and what reaches the file is the line
// stream without any byte repeated, also after the forced flush of CloseFile.
TEST_F(LinesTest, ShortWriteNeverRepeatsBytes) {
  for (std::uint32_t size : {0u, 16u, 100u}) {
    SCOPED_TRACE(size);
    LineFile out;
    out.Open(Path("o"), ModeWrite, size);
    // Made from the handle while the file is still open; its content is read after the close.
    support::HeldFile written(out.f.Handle);
    std::string stream, accepted;
    for (int i = 0; i < 50; ++i) stream += "line " + std::to_string(i) + "\r\n";
    bool failed = false;
    for (int i = 0; i < 50 && !failed; ++i) {
      std::string text = "line " + std::to_string(i);
      if (i == 20) platform::InjectShortWrite(1, 5);
      WriteLine(out.f, text, 0xAD);
      failed = IoError == 14;
      if (!failed) {
        ASSERT_EQ(IoError, 0);
        accepted += text + "\r\n";
      }
    }
    EXPECT_TRUE(failed);
    out.Close();
    EXPECT_EQ(IoError, 0);
    // Every line accepted before the failure is there, once, in order.
    std::string got = written.Content();
    EXPECT_GE(got.size(), accepted.size());
    // Being a prefix of the stream rules out repeated and missing bytes. With the length check
    // above it also proves that the accepted lines are all there; part of the failed line may
    // follow them.
    EXPECT_EQ(got, stream.substr(0, got.size()));
    platform::ClearFaults();
  }
}

TEST_F(LinesTest, EndTests) {
  Put("e", "");
  LineFile in;
  in.Open(Path("e"), ModeRead, 64);
  // The end must be known before any line is read, or an empty file would give one empty line.
  EXPECT_TRUE(LinesAtEnd(in.f));
  EXPECT_EQ(IoError, 0);
  in.Close();

  LineFile out;
  out.Open(Path("o"), ModeWrite, 64);
  EXPECT_FALSE(DeviceAtEnd(out.f));  // a file being written is never at its end
  EXPECT_EQ(IoError, 0);
  // A failing status query ends a reading loop rather than spinning.
  platform::InjectFault(platform::Service::Ioctl, 1, EIO);
  // True here means an error, not a real end, so a caller has to look at IoError to tell the two
  // apart.
  EXPECT_TRUE(DeviceAtEnd(out.f));
  EXPECT_EQ(IoError, 162);
  out.Close();
}

TEST_F(LinesTest, CommandTail) {
  char prog[] = "kelmith";
  char* none[] = {prog, nullptr};
  platform::SetArguments(1, none);
  EXPECT_EQ(CommandTail(), "");
  std::string longArg(300, 'q');
  char* one[] = {prog, longArg.data(), nullptr};
  platform::SetArguments(2, one);
  // The program name is not part of the tail, and an argument longer than 255 characters is not
  // cut.
  EXPECT_EQ(CommandTail(), longArg);
}

}  // namespace
