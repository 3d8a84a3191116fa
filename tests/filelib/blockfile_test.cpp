// Block files on real files in a temporary directory.
#include "filelib/blockfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "filelib/ioerror.h"
#include "platform/testing/seams.h"
#include "tests/support/held_file.h"
#include "tests/support/library_globals.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using support::HeldFile;
using support::TempDir;

class BlockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearFaults();
    support::LibraryGlobals::ResetResult();
    ASSERT_TRUE(tmp_.ok());
  }
  void TearDown() override {
    platform::ClearFaults();
    for (DosFile* f : {&a_, &b_})
      if (f->IsOpen) CloseFile(*f, 1);
  }
  std::string Path(const std::string& name) const { return tmp_.Path(name); }
  void Put(const std::string& name, const std::string& content) const { tmp_.Put(name, content); }
  std::string Get(const std::string& name) const { return tmp_.Get(name); }
  // Opens f on name in mode, with a buffer of size bytes (none for 0).
  void Open(DosFile& f, const std::string& name, std::uint8_t mode, FileBuffer& buf,
            std::vector<char>& block, std::uint32_t size) {
    InitFile(f, mode);
    SetFileName(f, Path(name));
    OpenFile(f);
    ASSERT_EQ(IoError, 0) << name;
    block.assign(size, '\0');
    if (size) AttachBuffer(f, buf, block.data(), size);
  }

  TempDir tmp_;
  support::LibraryGlobals globals_;
  DosFile a_, b_;
  FileBuffer ba_, bb_;
  std::vector<char> blockA_, blockB_;
};

std::string Pattern(std::size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  std::mt19937 rng(seed);
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST_F(BlockFileTest, RecordLifecycle) {
  DosFile f;
  InitFile(f, ModeRead);
  EXPECT_EQ(f.Handle, 0);
  InitFile(f, ModeWrite);
  EXPECT_EQ(f.Handle, 1);
  InitFile(f, ModeUpdate);
  EXPECT_EQ(f.Handle, 2);
  EXPECT_EQ(f.Buffer, nullptr);
  EXPECT_FALSE(f.IsOpen);

  IoError = 77;
  CloseFile(f, 1);  // not open
  EXPECT_EQ(IoError, 0);

  Put("one", "1");
  InitFile(f, ModeRead);
  SetFileName(f, Path("one"));
  OpenFile(f);
  ASSERT_EQ(IoError, 0);
  EXPECT_TRUE(f.IsOpen);
  SetFileName(f, Path("other"));  // ignored while open
  EXPECT_EQ(f.Name.view(), Path("one"));
  CloseFile(f, 1);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(f.Handle, 0);
  EXPECT_FALSE(f.IsOpen);

  f.Mode = 3;  // passed to DOS as an access code
  OpenFile(f);
  EXPECT_EQ(IoError, 12);
  EXPECT_FALSE(f.IsOpen);
  InitFile(f, ModeRead);
  SetFileName(f, Path("missing"));
  OpenFile(f);
  EXPECT_EQ(IoError, 2);
  EXPECT_EQ(f.Handle, 0);
}

TEST_F(BlockFileTest, ALongNameIsRefusedNotCut) {
  // Cut to 255 characters this name would be that of an existing file.
  std::string stem = Path(std::string(255 - tmp_.path().size() - 1, 'n'));
  Put(fs::path(stem).filename().string(), "precious");
  DosFile f;
  InitFile(f, ModeWrite);
  SetFileName(f, stem + ".longer");
  EXPECT_TRUE(f.NameTooLong);
  OpenFile(f);
  EXPECT_EQ(IoError, 3);
  EXPECT_FALSE(f.IsOpen);
  EXPECT_EQ(Get(fs::path(stem).filename().string()), "precious");
  // 255 characters fit as they are.
  SetFileName(f, stem);
  EXPECT_FALSE(f.NameTooLong);
  EXPECT_EQ(f.Name.size(), 255u);
}

// A file opened for writing starts empty; the old file of its name stays as
// it was until the new one is closed whole, and is then replaced by it.
TEST_F(BlockFileTest, WriteModeTruncates) {
  Put("t", "old old old");
  Open(a_, "t", ModeWrite, ba_, blockA_, 16);
  HeldFile written(a_.Handle);
  EXPECT_EQ(written.Size(), 0u);
  WriteBlock(a_, 3, "new");
  EXPECT_EQ(Get("t"), "old old old");
  CloseFile(a_, 1);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(Get("t"), "new");
}

TEST_F(BlockFileTest, EmptyFileIsAtEndAtOnce) {
  Put("e", "");
  Open(a_, "e", ModeRead, ba_, blockA_, 64);
  EXPECT_TRUE(FileAtEnd(a_));
  EXPECT_EQ(PeekBlock(a_, 1), nullptr);
  EXPECT_EQ(IoError, 0);
}

// Walks a file with PeekBlock(n), consuming one byte at a time: every window
// holds the file's bytes, a window across a refill is read again from its
// first byte, and the last n-1 bytes come back as the remainder.
// Where the first unconsumed byte stands in the file, and the way back to the
// file's start: within the buffer while it holds the start, else by a seek.
TEST_F(BlockFileTest, UnconsumedPositionAndRewindToStart) {
  const std::string content = Pattern(100);
  Put("r", content);
  Open(a_, "r", ModeRead, ba_, blockA_, 32);
  ASSERT_NE(PeekBlock(a_, 4), nullptr);
  ConsumeTo(a_, Unconsumed(a_).data() + 10);
  EXPECT_EQ(UnconsumedPosition(a_), 10u);
  RewindToStart(a_);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(Unconsumed(a_).substr(0, 32), content.substr(0, 32));  // the same window
  // Past the first window: read again from the start.
  ConsumeTo(a_, Unconsumed(a_).data() + 30);
  ASSERT_NE(PeekBlock(a_, 4), nullptr);
  EXPECT_EQ(UnconsumedPosition(a_), 30u);
  EXPECT_FALSE(WindowShort(a_));
  RewindToStart(a_);
  EXPECT_EQ(IoError, 0);
  ASSERT_NE(PeekBlock(a_, 4), nullptr);
  EXPECT_EQ(UnconsumedPosition(a_), 0u);
  EXPECT_EQ(std::string(Unconsumed(a_)), content.substr(0, 32));
}

TEST_F(BlockFileTest, PeekBlockAtBufferBoundaries) {
  struct Case {
    std::size_t fileSize;
    std::uint32_t bufSize, n;
  };
  for (Case c : {Case{64, 64, 1}, Case{100, 16, 5}, Case{33, 16, 16}, Case{15, 16, 16},
                 Case{1000, 512, 79}, Case{7, 4, 3}}) {
    SCOPED_TRACE(testing::Message() << c.fileSize << "/" << c.bufSize << "/" << c.n);
    std::string content = Pattern(c.fileSize, static_cast<unsigned>(c.fileSize));
    Put("p", content);
    Open(a_, "p", ModeRead, ba_, blockA_, c.bufSize);
    platform::ClearFaults();
    std::size_t offset = 0;
    while (!FileAtEnd(a_)) {
      char* p = PeekBlock(a_, c.n);
      ASSERT_EQ(IoError, 0);
      if (!p) {
        // Fewer than n bytes remain: they are the rest of the window.
        std::string rest(ba_.Data + ba_.Pos, ba_.Count - ba_.Pos);
        EXPECT_EQ(rest, content.substr(offset));
        EXPECT_LT(rest.size(), c.n);
        offset += rest.size();
        ba_.Pos = ba_.Count;
        continue;
      }
      ASSERT_EQ(std::memcmp(p, content.data() + offset, c.n), 0) << offset;
      ++ba_.Pos;
      ++offset;
    }
    EXPECT_EQ(offset, c.fileSize);
    EXPECT_EQ(PeekBlock(a_, c.n), nullptr);
    EXPECT_EQ(IoError, 0);
    // One read per refill, and a refill only when a window is used up.
    std::size_t step = c.bufSize - c.n + 1;
    EXPECT_LE(platform::CallCount(platform::Service::Read), c.fileSize / step + 2);
    CloseFile(a_, 1);
  }
}

TEST_F(BlockFileTest, StraddlingWindowStartsAtTheBufferStart) {
  Put("s", "0123456789abcdefghij");
  Open(a_, "s", ModeRead, ba_, blockA_, 8);
  ASSERT_NE(PeekBlock(a_, 3), nullptr);
  ba_.Pos = 6;  // "67" left in the window
  char* p = PeekBlock(a_, 3);
  ASSERT_EQ(p, ba_.Data);
  EXPECT_EQ(std::string(p, 3), "678");
  EXPECT_EQ(ba_.Count, 8u);
}

TEST_F(BlockFileTest, FailedReadEmptiesTheBuffer) {
  Put("f", Pattern(100));
  Open(a_, "f", ModeRead, ba_, blockA_, 32);
  ASSERT_NE(PeekBlock(a_, 4), nullptr);
  ba_.Pos = 30;
  platform::InjectFault(platform::Service::Read, 1, EIO);
  EXPECT_EQ(PeekBlock(a_, 4), nullptr);
  EXPECT_EQ(IoError, 162);
  EXPECT_EQ(ba_.Pos, 0u);
  EXPECT_EQ(ba_.Count, 0u);
}

TEST_F(BlockFileTest, FullBufferThenOneMoreByte) {
  const std::uint32_t size = 32;
  std::string content = Pattern(size + 1);
  Open(a_, "w", ModeWrite, ba_, blockA_, size);
  HeldFile written(a_.Handle);
  WriteBlock(a_, size, content.data());
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(ba_.Pos, size);
  EXPECT_EQ(written.Size(), 0u);
  WriteBlock(a_, 1, content.data() + size);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(written.Size(), size);
  EXPECT_EQ(ba_.Pos, 1u);
  EXPECT_EQ(ba_.Writing, 1);
  CloseFile(a_, 1);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(Get("w"), content);
}

TEST_F(BlockFileTest, FlushClearsWritingAndEmptiesTheBuffer) {
  Open(a_, "w", ModeWrite, ba_, blockA_, 16);
  HeldFile written(a_.Handle);
  WriteBlock(a_, 5, "hello");
  EXPECT_EQ(FlushBuffer(ba_), 0);
  EXPECT_EQ(ba_.Writing, 0);
  EXPECT_EQ(ba_.Pos, 0u);
  EXPECT_EQ(written.Content(), "hello");
}

// A short write keeps what did not go out, and only that: the forced flush
// of CloseFile must not write the first part again. A file whose write came
// up short is never named: the old file of its name stays.
TEST_F(BlockFileTest, ShortWriteReportsAndKeepsOnlyTheRest) {
  const std::uint32_t size = 32;
  std::string content = Pattern(size + 1);
  Put("w", "old");
  Open(a_, "w", ModeWrite, ba_, blockA_, size);
  HeldFile written(a_.Handle);
  WriteBlock(a_, size, content.data());
  platform::InjectShortWrite(1, 10);
  WriteBlock(a_, 1, content.data() + size);
  EXPECT_EQ(IoError, 14);
  EXPECT_EQ(ba_.Pos, size - 10);
  EXPECT_EQ(std::string(ba_.Data, ba_.Pos), content.substr(10, size - 10));
  CloseFile(a_, 1);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(written.Content(), content.substr(0, size));
  EXPECT_EQ(Get("w"), "old");

  // A hard failure writes nothing and keeps everything.
  Open(b_, "v", ModeWrite, bb_, blockB_, 8);
  HeldFile second(b_.Handle);
  WriteBlock(b_, 8, "abcdefgh");
  platform::InjectFault(platform::Service::Write, 1, EIO);
  WriteBlock(b_, 1, "i");
  EXPECT_EQ(IoError, 162);
  EXPECT_EQ(bb_.Pos, 8u);
  CloseFile(b_, 1);
  EXPECT_EQ(second.Content(), "abcdefgh");
  EXPECT_FALSE(fs::exists(Path("v")));
}

// The replacer's in-place case: reader and writer on the same file, the
// writer in update mode. A short write must not shift the rest of the file.
TEST_F(BlockFileTest, ShortWriteInUpdateModeDoesNotShiftTheFile) {
  std::string original = Pattern(100);
  Put("u", original);
  Open(a_, "u", ModeUpdate, ba_, blockA_, 32);
  std::string x(40, 'X');
  WriteBlock(a_, 32, x.data());
  platform::InjectShortWrite(1, 10);
  WriteBlock(a_, 8, x.data());
  EXPECT_EQ(IoError, 14);
  CloseFile(a_, 1);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(Get("u"), std::string(32, 'X') + original.substr(32));
}

TEST_F(BlockFileTest, FailedCloseStillClosesWithForce) {
  Open(a_, "w", ModeWrite, ba_, blockA_, 16);
  WriteBlock(a_, 4, "data");
  // Without force a failed write-out leaves the file open, its bytes kept.
  platform::InjectFault(platform::Service::Write, 1, ENOSPC);
  CloseFile(a_, 0);
  EXPECT_EQ(IoError, 14);
  EXPECT_TRUE(a_.IsOpen);
  EXPECT_EQ(ba_.Pos, 4u);
  // With force the handle goes even though the write-out fails again.
  platform::InjectFault(platform::Service::Write, 1, ENOSPC);
  std::uint16_t h = a_.Handle;
  CloseFile(a_, 1);
  EXPECT_EQ(IoError, 14);
  EXPECT_FALSE(a_.IsOpen);
  EXPECT_EQ(::fcntl(h, F_GETFD), -1);  // the handle is gone
  EXPECT_EQ(Get("w"), "");

  // Without force and nothing failing, a file with its archive bit closes.
  Open(b_, "v", ModeWrite, bb_, blockB_, 16);
  WriteBlock(b_, 2, "ok");
  CloseFile(b_, 0);
  EXPECT_EQ(IoError, 0);
  EXPECT_FALSE(b_.IsOpen);
  EXPECT_EQ(Get("v"), "ok");
}

// Update mode: windows changed in place go back where they were read from.
TEST_F(BlockFileTest, UpdateModeWritesWindowsBack) {
  std::string original;
  for (int i = 0; i < 300; ++i) original += static_cast<char>('a' + i % 26);
  Put("u", original);
  Open(a_, "u", ModeUpdate, ba_, blockA_, 64);
  while (char* p = PeekBlock(a_, 1)) {
    for (std::uint32_t i = ba_.Pos; i < ba_.Count; ++i) ba_.Data[i] -= 'a' - 'A';
    (void)p;
    ba_.Writing = 1;
    ba_.Pos = ba_.Count;
  }
  ASSERT_EQ(IoError, 0);
  CloseFile(a_, 1);
  ASSERT_EQ(IoError, 0);
  std::string upper = original;
  for (char& c : upper) c = static_cast<char>(c - ('a' - 'A'));
  EXPECT_EQ(Get("u"), upper);

  // SeekFile writes a changed window back before it moves.
  Open(a_, "u", ModeUpdate, ba_, blockA_, 64);
  ASSERT_NE(PeekBlock(a_, 1), nullptr);
  ba_.Data[0] = '#';
  ba_.Writing = 1;
  SeekFile(a_, 200);
  ASSERT_EQ(IoError, 0);
  EXPECT_EQ(FilePosition(a_), 200u);
  char* p = PeekBlock(a_, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, upper[200]);
  CloseFile(a_, 1);
  EXPECT_EQ(Get("u"), "#" + upper.substr(1));
}

// WriteAt: bytes that follow on join those held and go out in one write at
// the place of the first; bytes elsewhere, a seek and the close write out
// what is held; a run longer than the buffer goes straight to its place;
// nothing between two places is written, so the holes of a sparse file stay.
TEST_F(BlockFileTest, WriteAtWritesEachRunAtItsPlaceInOneWrite) {
  const off_t size = 16 << 20;
  {
    int fd = ::open(Path("s").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    for (off_t at : {off_t{0}, off_t{1} << 20, off_t{9} << 20})
      ASSERT_EQ(::pwrite(fd, std::string(4096, '.').data(), 4096, at), 4096);
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
  }
  struct stat before;
  ASSERT_EQ(::stat(Path("s").c_str(), &before), 0);
  Open(a_, "s", ModeUpdate, ba_, blockA_, 64);
  platform::ClearFaults();
  const std::string longRun(100, 'L');
  WriteAt(a_, 10, "ab", 2);
  WriteAt(a_, 12, "cd", 2);  // joins ab
  EXPECT_EQ(platform::CallCount(platform::Service::Write), 0u);
  WriteAt(a_, (1 << 20) + 7, "ef", 2);                           // abcd goes out
  WriteAt(a_, (9 << 20) + 100, longRun.data(), longRun.size());  // ef, then the run itself
  WriteAt(a_, 300, "gh", 2);
  SeekFile(a_, 0);  // gh goes out
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(platform::CallCount(platform::Service::Write), 4u);
  WriteAt(a_, 4000, "ij", 2);
  CloseFile(a_, 1);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(platform::CallCount(platform::Service::Write), 5u);

  std::string want(4096, '.');
  want.replace(10, 4, "abcd").replace(300, 2, "gh").replace(4000, 2, "ij");
  const std::string got = Get("s");
  ASSERT_EQ(got.size(), static_cast<std::size_t>(size));
  EXPECT_EQ(got.substr(0, 4096), want);
  EXPECT_EQ(got.substr((1 << 20) + 5, 6), "..ef..");
  EXPECT_EQ(got.substr((9 << 20) + 99, 102), "." + longRun + ".");
  struct stat after;
  ASSERT_EQ(::stat(Path("s").c_str(), &after), 0);
  EXPECT_EQ(after.st_blocks, before.st_blocks);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// A short write while WriteAt's bytes go out: the rest stays held and goes
// to its own place at the close; the bytes held are known to start after
// those written, so later bytes join them only where they follow on.
TEST_F(BlockFileTest, ShortWriteAtKeepsTheRestInItsPlace) {
  Put("u", std::string(200, '.'));
  Open(a_, "u", ModeUpdate, ba_, blockA_, 16);
  WriteAt(a_, 20, "0123456789", 10);
  platform::InjectShortWrite(1, 4);
  WriteAt(a_, 100, "xy", 2);
  EXPECT_EQ(IoError, 14);
  WriteAt(a_, 26, "AB", 2);  // not after 456789, held from 24 on
  EXPECT_EQ(IoError, 0);
  WriteAt(a_, 28, "CD", 2);  // after AB
  CloseFile(a_, 1);
  EXPECT_EQ(IoError, 0);
  std::string want(200, '.');
  want.replace(20, 10, "012345ABCD");
  EXPECT_EQ(Get("u"), want);
}

TEST_F(BlockFileTest, SeekDropsReadData) {
  std::string content = Pattern(200);
  Put("r", content);
  Open(a_, "r", ModeRead, ba_, blockA_, 64);
  ASSERT_NE(PeekBlock(a_, 1), nullptr);
  ba_.Pos = 50;
  SeekFile(a_, 10);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(ba_.Count, 0u);
  char* p = PeekBlock(a_, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 4), content.substr(10, 4));

  std::uint32_t got = 0;
  char raw[8];
  SeekFile(a_, 196);
  ReadBlock(a_, raw, 8, got);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(std::string(raw, got), content.substr(196));
  ReadBlock(a_, raw, 8, got);
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(HandleAtEnd(a_));
}

// Many small writes cost one DOS write per buffer, and runs of any length
// through WriteBytes give the same file.
TEST_F(BlockFileTest, WriteBytesAndSmallWritesBatch) {
  const std::uint32_t size = 1000;
  std::string content = Pattern(200000, 7);
  Open(a_, "w", ModeWrite, ba_, blockA_, size);
  platform::ClearFaults();
  for (char c : content) WriteBlock(a_, 1, &c);
  CloseFile(a_, 1);
  EXPECT_EQ(Get("w"), content);
  EXPECT_LE(platform::CallCount(platform::Service::Write), content.size() / size + 1);

  std::mt19937 rng(3);
  Open(a_, "w2", ModeWrite, ba_, blockA_, size);
  for (std::size_t at = 0; at < content.size();) {
    std::size_t n = std::min<std::size_t>(rng() % (3 * size), content.size() - at);
    if (n <= size && rng() % 2)
      WriteBlock(a_, static_cast<std::uint32_t>(n), content.data() + at);
    else
      WriteBytes(a_, content.data() + at, n);
    ASSERT_EQ(IoError, 0);
    at += n;
  }
  CloseFile(a_, 1);
  EXPECT_EQ(Get("w2"), content);

  // A short write in a run reports 14 and never writes a byte twice.
  Open(a_, "w3", ModeWrite, ba_, blockA_, size);
  WriteBytes(a_, content.data(), 10);
  platform::InjectShortWrite(1, 3);
  WriteBytes(a_, content.data() + 10, 5000);
  EXPECT_EQ(IoError, 14);
  CloseFile(a_, 1);
  std::string got = Get("w3");
  EXPECT_EQ(got, content.substr(0, got.size()));
}

// Bytes put in the reserved room count only once committed, then go out as
// if WriteBlock had put them there: behind what the buffer held, before what
// follows, also after a write-out left the buffer empty. Bytes beyond the
// committed ones are never written.
TEST_F(BlockFileTest, ReservedRoomGoesOutAsWriteBlockWouldWriteIt) {
  Open(b_, "none", ModeWrite, bb_, blockB_, 0);
  EXPECT_TRUE(ReserveOut(b_, 0).empty());  // no buffer: nothing to reserve

  Open(a_, "w", ModeWrite, ba_, blockA_, 16);
  HeldFile written(a_.Handle);
  EXPECT_EQ(ReserveOut(a_, 16).size(), 16u);
  EXPECT_TRUE(ReserveOut(a_, 17).empty());
  WriteBlock(a_, 3, "abc");
  std::span<char> room = ReserveOut(a_, 4);
  ASSERT_EQ(room.size(), 13u);
  std::memcpy(room.data(), "defgh####", 9);
  CommitOut(a_, 5);
  EXPECT_EQ(written.Size(), 0u);
  EXPECT_TRUE(ReserveOut(a_, 9).empty());  // 8 bytes free
  WriteBlock(a_, 9, "ijklmnopq");          // writes the 8 held bytes out first
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(written.Content(), "abcdefgh");

  EXPECT_EQ(FlushBuffer(ba_), 0);
  room = ReserveOut(a_, 1);
  ASSERT_EQ(room.size(), 16u);
  std::memcpy(room.data(), "rs##", 4);
  CommitOut(a_, 2);
  CloseFile(a_, 1);
  EXPECT_EQ(IoError, 0);
  EXPECT_EQ(Get("w"), "abcdefghijklmnopqrs");
}

TEST_F(BlockFileTest, SparseFileBeyondFourGiB) {
  const std::uint64_t size = (5ull << 30) + 3;
  {
    int fd = ::open(Path("big").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(fd, 0);
    bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
              ::pwrite(fd, "end", 3, static_cast<off_t>(size - 3)) == 3;
    ::close(fd);
    if (!ok) GTEST_SKIP() << "no room for a sparse 5 GiB file here";
  }
  Open(a_, "big", ModeRead, ba_, blockA_, 64);
  SeekFile(a_, size - 5);
  ASSERT_EQ(IoError, 0);
  EXPECT_EQ(FilePosition(a_), size - 5);
  EXPECT_FALSE(HandleAtEnd(a_));
  EXPECT_FALSE(FileAtEnd(a_));
  char* p = PeekBlock(a_, 5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 5), std::string("\0\0end", 5));
  ba_.Pos += 5;
  EXPECT_TRUE(FileAtEnd(a_));
  // Just past 4 GiB is not the end (a 32-bit position would say it is).
  SeekFile(a_, (4ull << 30) + 1);
  EXPECT_EQ(FilePosition(a_), (4ull << 30) + 1);
  EXPECT_FALSE(HandleAtEnd(a_));
  SeekFile(a_, size);
  EXPECT_TRUE(HandleAtEnd(a_));
}

}  // namespace
