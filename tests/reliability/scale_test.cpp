// Scale: 20,000 files in one directory through zorvane (every one processed,
// memory bounded), lines of 100,000 characters through kelmith, and a 5 GiB
// sparse file through both programs (positions beyond 4 GiB); the 5 GiB runs
// are disabled tests that `make stress` runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/testing/seams.h"
#include "tests/linemover/kelmith_harness.h"
#include "tests/reliability/rel_util.h"
#include "tests/replacer/zorvane_harness.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace {

// Peak resident memory of this process above what it had at Mark(), in KiB,
// reported at exit: a forked child starts with the parent's pages.
char peakPath[512];
long markKiB = 0;

long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
  return -1;
}

void WritePeak() {
  FILE* f = std::fopen(peakPath, "w");
  if (!f) return;
  std::fprintf(f, "%ld\n", StatusKiB("VmHWM:") - markKiB);
  std::fclose(f);
}

void ReportPeakGrowthAtExit(const std::string& path) {
  std::snprintf(peakPath, sizeof peakPath, "%s", path.c_str());
  markKiB = StatusKiB("VmRSS:");
  platform::AddExitProc(&WritePeak);
}

TEST(Scale, TwentyThousandFilesInOneDirectory) {
  constexpr int kFiles = 20000;
  ztest::TempDir dir;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.TXT", i);
    kt::WriteFile(dir.Path(name), "file ab " + std::to_string(i) + "\r\n");
  }
  kt::WriteFile(dir.Path("OTHER.DAT"), "ab");
  const std::string peak = dir.path() + ".peak";
  ztest::RunResult r =
      ztest::RunZorvane(dir.path(), {ztest::Answers("ab", "xyz", "*.TXT", "*.TXT")},
                        [&] { ReportPeakGrowthAtExit(peak); });
  EXPECT_EQ(r.exitCode, 0);
  const std::string totals =
      "\n      Files is readied : 20000\n      Files is modified: 20000\n"
      "      Count of replace : 20000";
  EXPECT_NE(r.screen.find(totals), std::string::npos) << r.screen.substr(r.screen.size() - 300);
  rel::Files files = rel::ReadDir(dir.path());
  EXPECT_EQ(files.size(), kFiles + 1u);
  int wrong = 0;
  for (int i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.TXT", i);
    if (files[name] != "file xyz " + std::to_string(i) + "\r\n") ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(files["OTHER.DAT"], "ab");
  std::ifstream in(peak);
  long grownKiB = -1;
  in >> grownKiB;
  ::unlink(peak.c_str());
  ASSERT_GE(grownKiB, 0);
#if !defined(__SANITIZE_ADDRESS__)
  // The buffers and the list of 20,000 names are a few MiB at most. (The
  // address sanitizer's own bookkeeping is far larger, so not there.)
  EXPECT_LT(grownKiB, 32 * 1024) << "peak memory grew by " << grownKiB << " KiB";
#endif
}

// kelmith in a directory too big to be listed into a table reads its entries
// once, however many names it looks for there (the source's, the work
// files', the .MST file's, each once or more), as one listing of it does.
TEST(Scale, KelmithReadsABigDirectoryOnce) {
  if (::access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  support::TempDir dir;
  for (int i = 0; i < 6000; ++i) {
    char name[80];
    std::snprintf(name, sizeof name, "a padding name of some length, number %05d.dat", i);
    dir.Put(name, "");
  }
  struct stat st;
  ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
  if (st.st_size < 256 * 1024) GTEST_SKIP() << "this file system tells no directory size";
  dir.Put("notes.txt", "take one\nleave two\n");
  // Changed an hour ago, not in the clock tick of a listing that may miss a
  // change made in the same tick (the program would then read it again).
  const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), old, 0), 0);
  auto reads = [&](const std::string& command) {
    const std::string log = dir.path() + ".trace";
    support::RunShell("cd '" + dir.path() + "' && strace -f -qq -e trace=getdents64 -o '" + log +
                      "' " + command + " >/dev/null 2>&1 </dev/null");
    std::ifstream in(log);
    unsigned n = 0;
    for (std::string line; std::getline(in, line);) n += line.find("getdents64(") != line.npos;
    std::filesystem::remove(log);
    return n;
  };
  const unsigned listing = reads("ls -U");
  ASSERT_GT(listing, 2u);
  EXPECT_LE(reads("'" ZK_BUILD_DIR "/linemover/kelmith' notes.txt m take"), listing);
  EXPECT_EQ(dir.Get("notes.txt"), "leave two\n");
  EXPECT_EQ(dir.Get("notes.MST"), "take one\n");
}

TEST(Scale, LinesOfAHundredThousandCharacters) {
  std::string src;
  for (int i = 0; i < 40; ++i) {
    std::string line(100000, static_cast<char>('a' + i % 20));
    // Inside one of the line reader's 255-character pieces, across two, or nowhere.
    if (i % 3 == 0) line.replace(static_cast<std::size_t>(1000 + i * 255), 4, "take");
    if (i % 3 == 1) line.replace(255 * 7 - 2, 4, "take");
    src += line + (i % 2 ? "\r\n" : "\n");
    src += "short take " + std::to_string(i) + "\r\n";
  }
  src += std::string(100000, 'z');  // the last line has no terminator
  std::string kept, moved;
  rel::SplitRecords(src, "take", kept, moved);
  kt::TempDir dir;
  kt::WriteFile(dir / "long.txt", src);
  kt::RunResult r = kt::RunKelmith(dir.path(), {"long.txt", "m", "take"});
  EXPECT_EQ(r.code, 0) << r.out;
  // To a pipe: the plain report, names as given.
  EXPECT_NE(r.out.find("Strings with context is writed to long.MST\n"), std::string::npos) << r.out;
  rel::Files files = rel::ReadDir(dir.path());
  EXPECT_EQ(files.size(), 2u);
  EXPECT_TRUE(files["long.txt"] == kept) << "kept lines differ";
  EXPECT_TRUE(files["long.MST"] == moved) << "moved lines differ";
  // Every line went whole to one file: nothing was cut or joined.
  EXPECT_EQ(files["long.txt"].size() + files["long.MST"].size(), src.size());
}

// --- 5 GiB sparse files ------------------------------------------------------

std::uint64_t Huge() {
  return std::uint64_t{rel::Opts().hugeGiB} << 30;
}

bool MakeSparse(const std::string& path, std::uint64_t size,
                const std::vector<std::pair<std::uint64_t, std::string>>& pieces) {
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  for (const auto& [at, text] : pieces)
    ok = ok && ::pwrite(fd, text.data(), text.size(), static_cast<off_t>(at)) ==
                   static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

std::uint64_t FreeBytes(const std::string& dir) {
  struct statvfs v;
  if (::statvfs(dir.c_str(), &v) != 0) return 0;
  return std::uint64_t{v.f_bavail} * v.f_frsize;
}

// The offsets of every byte that is not zero, with the text found there.
std::vector<std::pair<std::uint64_t, std::string>> NonZero(const std::string& path) {
  std::vector<std::pair<std::uint64_t, std::string>> found;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return found;
  std::vector<char> buf(1 << 20);
  std::uint64_t at = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[static_cast<std::size_t>(i)] == 0) continue;
      if (!found.empty() && found.back().first + found.back().second.size() == at + i)
        found.back().second += buf[static_cast<std::size_t>(i)];
      else
        found.push_back(
            {at + static_cast<std::uint64_t>(i), std::string(1, buf[static_cast<std::size_t>(i)])});
    }
    at += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  return found;
}

// zorvane rewrites a 5 GiB file in place (files of 2 GiB and more never
// need room for a work file): the occurrences beyond 4 GiB are replaced,
// every other byte kept, and no work file is made.
TEST(Scale, DISABLED_StressFiveGiBSparseFileInPlace) {
  ztest::TempDir dir;
  const std::uint64_t size = Huge();
  if (FreeBytes(dir.path()) < size + (2ull << 30)) GTEST_SKIP() << "not enough free disk";
  const std::uint64_t at = size - size / 10;  // 4.5 GiB into a 5 GiB file
  ASSERT_TRUE(MakeSparse(dir.Path("BIG.BIN"), size,
                         {{12, "needle"}, {at, "needle"}, {size - 6, "needle"}}));
  ztest::RunResult r =
      ztest::RunZorvane(dir.path(), {ztest::Answers("needle", "NEEDLE", "*.BIN", "*.BIN")},
                        [] { platform::ClearFaults(); });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.screen.find("      Count of replace : 3"), std::string::npos) << r.screen;
  EXPECT_EQ(dir.List(), std::vector<std::string>{"BIG.BIN"});
  struct stat st;
  ASSERT_EQ(::stat(dir.Path("BIG.BIN").c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), size);
  using Found = std::vector<std::pair<std::uint64_t, std::string>>;
  EXPECT_EQ(NonZero(dir.Path("BIG.BIN")),
            (Found{{12, "NEEDLE"}, {at, "NEEDLE"}, {size - 6, "NEEDLE"}}));
}

// kelmith finds the one line beyond 4 GiB of a 5 GiB sparse file.
TEST(Scale, DISABLED_StressFiveGiBSparseFileLineMover) {
  kt::TempDir dir;
  const std::uint64_t size = Huge();
  const std::uint64_t at = size - size / 10;
  ASSERT_TRUE(MakeSparse(dir / "big.txt", size, {{at, "\nneedle line\r\n"}, {size - 4, "\nend"}}));
  kt::RunResult r = kt::RunKelmith(dir.path(), {"big.txt", "needle"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("\n1 string(s) is searched\n"), std::string::npos) << r.out;
  EXPECT_EQ(kt::ReadFile(dir / "big.MST"), "needle line\r\n");
  struct stat st;
  ASSERT_EQ(::stat((dir / "big.txt").c_str(), &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), size);
  EXPECT_TRUE(std::filesystem::exists(dir / "big.txt"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace
