// Whole runs where the way a file is rewritten matters: the fall-back from the
// work file to in place (seen in the files' identities), Esc in the middle of
// an in-place pass, what in place writes and what a kill leaves of it, and the
// program's own file behind a link; and the choice of the way by a file's
// size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <string>
#include <vector>

#include "platform/runtime/heap.h"
#include "platform/testing/fake_terminal.h"
#include "platform/testing/seams.h"
#include "replacer/pass.h"
#include "replacer/state.h"
#include "tests/replacer/zorvane_harness.h"

namespace {

using ztest::Answers;
using ztest::RunZorvane;
using ztest::TempDir;

ino_t Inode(const TempDir& dir, const std::string& name) {
  struct stat st;
  return ::stat(dir.Path(name).c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string Progress(const std::string& name, long count) {
  std::string digits = std::to_string(count);
  return "Count of replace in " + name + ": " + std::string(11 - digits.size(), '.') + " " + digits;
}

std::string Totals(long read, long modified, long replaced) {
  return "\n      Files is readied : " + std::to_string(read) +
         "\n      Files is modified: " + std::to_string(modified) +
         "\n      Count of replace : " + std::to_string(replaced);
}

// The disk fills while the work file of an equal-length file is written: the
// file is redone in place, and every later file at least that large goes in
// place at once, while smaller ones still use the work file.
TEST(FallBackTest, WorkFileFailureRedoesInPlaceAndLowersTheLimit) {
  struct Variant {
    const char* title;
    std::size_t firstSize;  // size of A.TXT
    std::uint32_t budget;   // heap budget (buffer size = half)
    std::uint32_t shortTo;  // the first write transfers only this many bytes
  };
  const Variant variants[] = {
      {"final write-out fails", 10, platform::kDefaultHeapBudget, 0},
      {"a write during the scan fails part-way", 5000, 2048, 100},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.title);
    TempDir dir;
    std::string a = "ab" + std::string(v.firstSize - 2, '-');
    std::string b = "ab" + std::string(v.firstSize * 2, '=');
    dir.Put("A.TXT", a, 0640);
    dir.Put("B.TXT", b);
    dir.Put("C.TXT", "ab---");
    const ino_t ia = Inode(dir, "A.TXT"), ib = Inode(dir, "B.TXT"), ic = Inode(dir, "C.TXT");

    ztest::RunResult r = RunZorvane(dir.path(), {Answers("ab", "cd", "*.TXT", "*.TXT")}, [v] {
      platform::SetHeapBudget(v.budget);
      platform::InjectShortWrite(1, v.shortTo);
    });

    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ztest::AfterDialogue(r.screen), "\n" + Progress("A.TXT", 1) + "\n" +
                                                  Progress("B.TXT", 1) + "\n" +
                                                  Progress("C.TXT", 1) + "\n" + Totals(3, 3, 3))
        << r.screen;
    EXPECT_EQ(dir.Get("A.TXT"), "cd" + a.substr(2));
    EXPECT_EQ(dir.Get("B.TXT"), "cd" + b.substr(2));
    EXPECT_EQ(dir.Get("C.TXT"), "cd---");
    EXPECT_EQ(Inode(dir, "A.TXT"), ia) << "A.TXT was not redone in place";
    EXPECT_EQ(Inode(dir, "B.TXT"), ib) << "B.TXT, as large as A.TXT, did not go in place";
    EXPECT_NE(Inode(dir, "C.TXT"), ic) << "C.TXT, smaller than A.TXT, did not use the work file";
    EXPECT_EQ(dir.Mode("A.TXT"), 0640u);
    EXPECT_FALSE(dir.Exists("ZORVANE.TMP"));
  }
}

// A same-name, equal-length file goes in place at once from 2147483647 bytes
// on (no work file of that size is needed), and through the work file below;
// sizes past 4 GiB compare as the 64-bit figures they are.
TEST(ChooseOutputTest, FilesOf2GiBAndMoreGoInPlaceAtOnce) {
  struct Case {
    std::int64_t size;
    std::uint8_t mode;
  };
  const Case cases[] = {
      {0, omWorkFileOrInPlace},
      {2147483646, omWorkFileOrInPlace},
      {2147483647, omInPlace},
      {std::int64_t{5} << 30, omInPlace},
      {(std::int64_t{4} << 30) + 10, omInPlace},  // 10 once cut to 32 bits
  };
  for (const Case& c : cases) {
    platform::InstallFakeTerminal(80, 25);
    ResetReplacerState();
    Replacer.SearchText = "ab";
    Replacer.ReplaceText = "cd";
    Replacer.SourceName = "C:\\DATA\\BIG.BIN";
    Replacer.TargetName = Replacer.SourceName;
    Replacer.CurrentSize = c.size;
    ChooseOutput();
    EXPECT_EQ(Replacer.OutputMode, c.mode) << c.size;
    EXPECT_EQ(Replacer.WorkName.view(),
              c.mode == omInPlace ? "C:\\DATA\\BIG.BIN" : "C:\\DATA\\ZORVANE.TMP")
        << c.size;
  }
}

// Esc in the middle of an in-place pass: the file keeps the replacements made
// so far and the rest of it unchanged; the totals leave the file out.
TEST(InPlaceTest, EscKeepsTheReplacementsMadeSoFar) {
  TempDir dir;
  const std::string unit = "ab........";
  std::string content;
  for (int i = 0; i < 10000; ++i) content += unit;
  dir.Put("B.TXT", content);
  const ino_t ib = Inode(dir, "B.TXT");

  // A failing first write sends the file in place; each poll of the keyboard
  // then drops one x, and the Esc behind them comes some windows later.
  ztest::RunResult r = RunZorvane(
      dir.path(), {Answers("ab", "cd", "*.TXT", "*.TXT"), std::string(10, 'x'), "\x1b"}, [] {
        platform::SetHeapBudget(2048);
        platform::InjectShortWrite(1, 0);
      });

  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ztest::AfterDialogue(r.screen), "\n   Work is terminated!\n" + Totals(0, 0, 0))
      << r.screen;
  const std::string result = dir.Get("B.TXT");
  ASSERT_EQ(result.size(), content.size());
  std::size_t done = 0;
  while (done < 10000 && result.compare(done * unit.size(), 2, "cd") == 0) ++done;
  EXPECT_GT(done, 0u);
  EXPECT_LT(done, 10000u);
  std::string expected;
  for (std::size_t i = 0; i < 10000; ++i) expected += i < done ? "cd........" : unit;
  EXPECT_EQ(result, expected);
  EXPECT_EQ(Inode(dir, "B.TXT"), ib);
  EXPECT_FALSE(dir.Exists("ZORVANE.TMP"));
}

// The file the hooks below work on, as the host names it.
std::string hookedFile;

void PutAt(const std::string& path, off_t at, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0 || ::pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  ::fsync(fd);
  ::close(fd);
}

std::string GetAt(const std::string& path, off_t at, std::size_t n) {
  std::string bytes(n, '\0');
  const int fd = ::open(path.c_str(), O_RDONLY);
  const ssize_t got = fd < 0 ? -1 : ::pread(fd, bytes.data(), n, at);
  ::close(fd);
  bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return bytes;
}

// In place only the bytes an occurrence changes are written: another program
// that changes the file after zorvane has read it (at zorvane's first write)
// keeps its change to the first byte of an occurrence, which the replacement
// leaves as it was, and to the bytes between two occurrences; the hole
// between them stays a hole (the blocks on disk are as many as before), and
// the file keeps its inode. Texts that are the same write nothing at all.
TEST(InPlaceTest, OnlyTheBytesThatChangeAreWritten) {
  TempDir dir;
  const off_t second = 5 << 20;
  {
    const int fd = ::open(dir.Path("BIG.BIN").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 8 << 20), 0);
    ::close(fd);
  }
  hookedFile = dir.Path("BIG.BIN");
  PutAt(hookedFile, 1000, "abcde");
  PutAt(hookedFile, 3000, "0123456789");
  PutAt(hookedFile, second, "abcde");
  struct stat before;
  ASSERT_EQ(::stat(hookedFile.c_str(), &before), 0);

  ztest::RunResult r = RunZorvane(dir.path(), {Answers("abcde", "abXde", "*.BIN", "*.BIN")}, [] {
    platform::InjectPersistentFault(platform::Service::Create, 1, ENOSPC);
    platform::InjectHook(platform::Service::Write, 1, [] {
      PutAt(hookedFile, 1000, "Q");
      PutAt(hookedFile, 3000, "other text");
    });
  });

  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ztest::AfterDialogue(r.screen), "\n" + Progress("BIG.BIN", 2) + "\n" + Totals(1, 1, 2))
      << r.screen;
  EXPECT_EQ(GetAt(hookedFile, 1000, 5), "QbXde");
  EXPECT_EQ(GetAt(hookedFile, 3000, 10), "other text");
  EXPECT_EQ(GetAt(hookedFile, second - 1, 7), std::string("\0abXde\0", 7));
  struct stat after;
  ASSERT_EQ(::stat(hookedFile.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_blocks, before.st_blocks);
  EXPECT_EQ(dir.List(), std::vector<std::string>{"BIG.BIN"});

  const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimes(hookedFile.c_str(), past), 0);
  r = RunZorvane(dir.path(), {Answers("abXde", "abXde", "*.BIN", "*.BIN")},
                 [] { platform::InjectPersistentFault(platform::Service::Create, 1, ENOSPC); });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ztest::AfterDialogue(r.screen), "\n" + Progress("BIG.BIN", 1) + "\n" + Totals(1, 1, 1))
      << r.screen;
  ASSERT_EQ(::stat(hookedFile.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, 1000000000);
}

// A kill before any write of an in-place pass leaves every occurrence
// replaced or as it was, never part of one, and the replaced ones before the
// others: with small buffers the changes near each other fill them many
// times over, and each write takes whole replacements only.
TEST(InPlaceTest, AKillAtAnyWriteLeavesEachOccurrenceWholeOrAsItWas) {
  const std::string search = "quartz-flint-basalt-slate-granite-marble";
  const std::string replacement = "QUARTZ-FLINT-BASALT-SLATE-GRANITE-MARBLE";
  const std::string gap(20, '.');
  const std::size_t units = 300;
  std::string before;
  for (std::size_t i = 0; i < units; ++i) before += search + gap;
  bool finished = false;
  for (unsigned nth = 1; nth <= 100 && !finished; ++nth) {
    SCOPED_TRACE("killed at write " + std::to_string(nth));
    TempDir dir;
    dir.Put("A.TXT", before);
    static unsigned killAt;
    killAt = nth;
    ztest::RunResult r =
        RunZorvane(dir.path(), {Answers(search, replacement, "*.TXT", "*.TXT")}, [] {
          platform::SetHeapBudget(2048);
          platform::InjectPersistentFault(platform::Service::Create, 1, ENOSPC);
          platform::InjectHook(platform::Service::Write, killAt, [] { ::raise(SIGKILL); });
        });
    finished = r.exitCode == 0;
    if (!finished) {
      ASSERT_EQ(r.exitCode, 128 + SIGKILL);
    }
    const std::string after = dir.Get("A.TXT");
    ASSERT_EQ(after.size(), before.size());
    std::size_t replaced = 0;
    while (replaced < units && after.compare(replaced * 60, 40, replacement) == 0) ++replaced;
    std::string want;
    for (std::size_t i = 0; i < units; ++i) want += (i < replaced ? replacement : search) + gap;
    ASSERT_EQ(after, want);
    EXPECT_EQ(replaced == units, finished);
  }
  EXPECT_TRUE(finished);
}

// A mask that reaches the program's own file through a link, whose name
// differs from the program's, still leaves the program alone.
TEST(OwnFileTest, TheProgramsOwnFileIsSkipped) {
  char self[PATH_MAX] = {};
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  TempDir dir;
  ASSERT_EQ(::symlink(self, dir.Path("SELF.BIN").c_str()), 0);
  dir.Put("A.BIN", "xELFx");

  ztest::RunResult r = RunZorvane(dir.path(), {Answers("ELF", "ELG", "*.BIN", "*.BIN")});

  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ztest::AfterDialogue(r.screen), "\n" + Progress("A.BIN", 1) + "\n" + Totals(1, 1, 1))
      << r.screen;
  EXPECT_EQ(dir.Get("A.BIN"), "xELGx");
  struct stat st;
  ASSERT_EQ(::lstat(dir.Path("SELF.BIN").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Only an 80-column text screen will do: a narrower terminal that cannot be
// switched ends the program with the message alone; one that follows the
// request to become 80 columns wide is used without a word.
TEST(ScreenModeTest, NarrowTerminal) {
  TempDir dir;
  ztest::RunResult r = RunZorvane(dir.path(), {"\x1b"}, {}, 40);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.screen, "\nScreen mode 2, 3 or 7 expected!");

  r = RunZorvane(
      dir.path(), {"\x1b"}, [] { platform::FakeHonourResize(true); }, 40);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.screen.rfind("Zorvane version 1.00\nReplace of characters in files\n", 0), 0u)
      << r.screen;
  EXPECT_NE(r.screen.find(Totals(0, 0, 0)), std::string::npos) << r.screen;
}

// A source that is a symbolic link is read through it; the commit through
// the work file replaces the file it points to, and the link stays a link.
TEST(LinkTest, CommitReplacesTheFileALinkPointsToAndKeepsTheLink) {
  TempDir dir;
  dir.Put("target.dat", "xxabyyab");
  ASSERT_EQ(::symlink("target.dat", dir.Path("L.TXT").c_str()), 0);

  ztest::RunResult r = RunZorvane(dir.path(), {Answers("ab", "xyz", "*.TXT", "*.TXT")});

  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ztest::AfterDialogue(r.screen), "\n" + Progress("L.TXT", 2) + "\n" + Totals(1, 1, 2))
      << r.screen;
  struct stat st;
  ASSERT_EQ(::lstat(dir.Path("L.TXT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.Get("target.dat"), "xxxyzyyxyz");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"L.TXT", "target.dat"}));
}

// Source and target named differently but one file (a hard link, or a link
// and the file it points to) go through the work file, and the result takes
// the name given as the target.
TEST(LinkTest, OneFileUnderTwoNamesGetsTheResultUnderTheTargetName) {
  struct Case {
    const char* title;
    bool hardLink;          // else B.TXT is a symbolic link to A.TXT
    const char* source;     // the name the source mask gives
    const char* target;     // the name that gets the result
    const char* unchanged;  // the other name: its old bytes (a hard link), or its link
  };
  const Case cases[] = {
      {"a hard link as the target", true, "A.TXT", "B.TXT", "A.TXT"},
      {"a link's file as the target", false, "B.TXT", "A.TXT", "B.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TempDir dir;
    dir.Put("A.TXT", "xxabyyab");
    if (c.hardLink)
      ASSERT_EQ(::link(dir.Path("A.TXT").c_str(), dir.Path("B.TXT").c_str()), 0);
    else
      ASSERT_EQ(::symlink("A.TXT", dir.Path("B.TXT").c_str()), 0);

    ztest::RunResult r = RunZorvane(dir.path(), {Answers("ab", "xyz", c.source, c.target)});

    EXPECT_EQ(r.exitCode, 0) << r.screen;
    struct stat st;
    ASSERT_EQ(::lstat(dir.Path(c.target).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(dir.Get(c.target), "xxxyzyyxyz");
    ASSERT_EQ(::lstat(dir.Path(c.unchanged).c_str(), &st), 0);
    if (c.hardLink) {
      EXPECT_EQ(dir.Get(c.unchanged), "xxabyyab");
    } else {
      EXPECT_TRUE(S_ISLNK(st.st_mode));  // and so reads the result
    }
    EXPECT_FALSE(dir.Exists("ZORVANE.TMP"));
  }
}

}  // namespace
