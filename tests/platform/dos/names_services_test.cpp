// The DOS name, search and process services on real files: attributes, the
// failures DOS has and POSIX lacks, the errno mapping, directory searches,
// the current directory, the program path and the command tail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/identity.h"
#include "platform/runtime/interrupts.h"
#include "platform/runtime/process.h"
#include "platform/testing/seams.h"
#include "tests/support/names_temp.h"

using namespace platform;

namespace {

// Builds host files in a temporary directory, calls the DOS services on them by DOS path, and
// checks both the DOS code returned and what the host then holds. The helpers Attr and Find leave
// the service's code in the shared field code, so a test calls the helper first and reads code in
// a later statement. Injected faults could reach the next test, so they are cleared on both sides
// of each one. Tests that change the umask, the break vector or standard output put them back
// themselves.
class NamesServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFaults();
    ASSERT_TRUE(d.ok());
  }
  void TearDown() override { ClearFaults(); }
  // Returns 0xFFFF when the service fails, a value the tests expect for no real entry; the reason
  // is then in code.
  std::uint16_t Attr(const std::string& dosName) {
    std::uint16_t a = 0;
    code = DosGetAttr(dosName.c_str(), a);
    return code ? 0xFFFF : a;
  }
  // Keeps in code what DosFindFirst returned. The code that ends the listing stays in the loop's
  // own c, so after a search with matches code is 0, not 18.
  std::vector<std::string> Find(const std::string& mask, std::uint8_t attrs) {
    std::vector<std::string> names;
    FindData fd;
    code = DosFindFirst(mask.c_str(), attrs, fd);
    for (std::uint8_t c = code; c == 0; c = DosFindNext(fd)) names.emplace_back(fd.name);
    return names;
  }
  NamesTempDir d;
  std::uint8_t code = 0;
};

TEST_F(NamesServicesTest, AttributesFollowTheHostEntry) {
  d.put("plain.txt");
  d.put("ro.txt", "x", 0444);
  d.put(".hidden");
  d.mkdir("sub");
  ASSERT_EQ(::symlink(d.host("sub").c_str(), d.host("link").c_str()), 0);
  ASSERT_EQ(::symlink(d.host("gone").c_str(), d.host("broken").c_str()), 0);
  ASSERT_EQ(::mkfifo(d.host("pipe").c_str(), 0644), 0);
  // The attributes are sums of DOS bits: 0x21 is archive 0x20 plus read-only 0x01, 0x22 is archive
  // plus hidden 0x02. Links are followed, so LINK reads as the directory it leads to and BROKEN as
  // missing. A missing last name gives 2, a missing directory on the way 3.
  struct Case {
    std::string name;
    std::uint16_t attr;
    std::uint8_t code;
  } cases[] = {
      {"PLAIN.TXT", 0x20, 0}, {"RO.TXT", 0x21, 0},    {".hidden", 0x22, 0},
      {"SUB", 0x10, 0},       {"LINK", 0x10, 0},      {"BROKEN", 0xFFFF, 2},
      {"PIPE", 0xFFFF, 5},    {"MISSING", 0xFFFF, 2}, {"NODIR\\X", 0xFFFF, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Attr(d.dos(c.name)), c.attr) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
}

TEST_F(NamesServicesTest, SetAttrMapsReadOnlyOntoTheWriteBits) {
  d.put("f.txt", "x", 0664);
  ASSERT_EQ(DosSetAttr(d.dos("F.TXT").c_str(), 0x21), 0);
  // Read-only takes away the write bits of owner, group and others and leaves the read bits: 0664
  // becomes 0444.
  EXPECT_EQ(d.mode("f.txt"), 0444u);
  EXPECT_EQ(Attr(d.dos("F.TXT")), 0x21);
  // The umask decides which write bits come back: 0222 without 022 is 0200, and 0444 with 0200 is
  // 0644. The group's write bit of the first mode 0664 is not restored.
  mode_t mask = ::umask(022);
  ASSERT_EQ(DosSetAttr(d.dos("F.TXT").c_str(), 0x20), 0);
  ::umask(mask);
  EXPECT_EQ(d.mode("f.txt"), 0644u);
  // Hidden, system and archive bits are not the host's to keep.
  ASSERT_EQ(DosSetAttr(d.dos("F.TXT").c_str(), 0x06), 0);
  // 0x06 asks for hidden and system without archive. The call succeeds, yet the file still reads
  // as a plain archive file.
  EXPECT_EQ(Attr(d.dos("F.TXT")), 0x20);
  EXPECT_EQ(DosSetAttr(d.dos("NONE.TXT").c_str(), 0x20), 2);
}

TEST_F(NamesServicesTest, DeleteRefusesReadOnlyFilesAndDirectories) {
  d.put("ro.txt", "x", 0444);
  d.put("rw.txt");
  d.mkdir("sub");
  // POSIX would allow this, as unlink asks for write permission on the directory and not on the
  // file. The refusal has to come from the DOS layer.
  EXPECT_EQ(DosDelete(d.dos("RO.TXT").c_str()), 5);
  EXPECT_TRUE(d.exists("ro.txt"));
  EXPECT_EQ(DosDelete(d.dos("SUB").c_str()), 5);
  EXPECT_TRUE(d.exists("sub"));
  EXPECT_EQ(DosDelete(d.dos("RW.TXT").c_str()), 0);
  // The next service carries out the erase.
  EXPECT_EQ(DosDelete(d.dos("RW.TXT").c_str()), 2);
  // Looked at after the second DosDelete, because the host file may still stand when the first one
  // returns.
  EXPECT_FALSE(d.exists("rw.txt"));
  EXPECT_EQ(DosDelete(d.dos("NODIR\\RW.TXT").c_str()), 3);
}

TEST_F(NamesServicesTest, RenameNeverReplacesAnExistingName) {
  d.put("a.txt", "a");
  d.put("b.txt", "b");
  d.mkdir("sub");
  // POSIX rename would silently replace b.txt here. The next call repeats it with other letter
  // case, since both spellings name the same DOS file.
  EXPECT_EQ(DosRename(d.dos("A.TXT").c_str(), d.dos("B.TXT").c_str()), 5);
  EXPECT_EQ(DosRename(d.dos("A.TXT").c_str(), d.dos("b.TXT").c_str()), 5);
  EXPECT_TRUE(d.exists("a.txt"));
  EXPECT_TRUE(d.exists("b.txt"));
  EXPECT_EQ(DosRename(d.dos("MISSING").c_str(), d.dos("C.TXT").c_str()), 2);
  EXPECT_EQ(DosRename(d.dos("A.TXT").c_str(), d.dos("NODIR\\C.TXT").c_str()), 3);
  EXPECT_EQ(DosRename(d.dos("A.TXT").c_str(), d.dos("SUB\\C.TXT").c_str()), 0);
  // The existing directory is found without regard to case, as sub, while the new name is made in
  // the upper case it was given.
  EXPECT_TRUE(d.exists("sub/C.TXT"));
  EXPECT_EQ(DosRename(d.dos("SUB").c_str(), d.dos("DIR2").c_str()), 0);
  EXPECT_TRUE(d.exists("DIR2/C.TXT"));
}

TEST_F(NamesServicesTest, RenameAcrossFileSystemsIsNotSameDevice) {
  struct stat a, b;
  // The test needs two different devices, so equal st_dev values skip it as a missing /dev/shm
  // does.
  if (::stat("/dev/shm", &b) != 0 || ::stat(d.host().c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  char tmpl[] = "/dev/shm/zkn_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  d.put("a.txt");
  // The target keeps the host's forward slashes after the drive, so the path must be accepted in
  // that form to reach the device check and give 17.
  std::string target = std::string("C:") + tmpl + "/A.TXT";
  EXPECT_EQ(DosRename(d.dos("A.TXT").c_str(), target.c_str()), 17);
  EXPECT_TRUE(d.exists("a.txt"));
  ::rmdir(tmpl);
}

TEST_F(NamesServicesTest, RemoveDirRules) {
  d.mkdir("full");
  d.put("full/x");
  d.mkdir("empty");
  d.mkdir("here");
  d.put("file");
  EXPECT_EQ(DosRemoveDir(d.dos("FULL").c_str()), 5);
  EXPECT_EQ(DosRemoveDir(d.dos("FILE").c_str()), 3);
  EXPECT_EQ(DosRemoveDir(d.dos("NONE").c_str()), 2);
  {
    // While the guard lives, HERE is the current directory, and removing it gives 16 even though
    // it is empty.
    CwdGuard cwd(d.host("here"));
    ASSERT_TRUE(cwd.ok());
    EXPECT_EQ(DosRemoveDir(d.dos("HERE").c_str()), 16);
  }
  EXPECT_EQ(DosRemoveDir(d.dos("EMPTY").c_str()), 0);
  EXPECT_FALSE(d.exists("empty"));
}

TEST_F(NamesServicesTest, CurrentDriveAndDirectory) {
  // Drives are counted from 0 here, so 2 is C:. DosCurrentDir counts from 1 and takes 0 for the
  // current drive, so below 3 is C:, while 1 and 4 name drives that are not there.
  EXPECT_EQ(DosCurrentDrive(), 2);
  // Deeper than DOS's 64 characters, and with a name that needs an alias.
  std::string rel = "Work";
  d.mkdir(rel);
  // Work and eight parts of nine characters make 76, past the 64 before the temporary directory's
  // own path is added.
  for (int i = 0; i < 8; ++i) {
    rel += "/deepdir" + std::to_string(i);
    d.mkdir(rel);
  }
  rel += "/Long Name";
  d.mkdir(rel);
  CwdGuard cwd(d.host(rel));
  ASSERT_TRUE(cwd.ok());
  std::string dir;
  ASSERT_EQ(DosCurrentDir(0, dir), 0);
  EXPECT_GT(dir.size(), 64u);
  // The answer has neither a drive nor a leading backslash, which is why "C:\\" is put before it
  // further down.
  EXPECT_EQ(dir.substr(0, 4), "TMP\\");
  std::string tail = "\\WORK";
  for (int i = 0; i < 8; ++i) tail += "\\DEEPDIR" + std::to_string(i);
  tail += "\\LON~F449";
  // Without this check a short answer would make the subtraction below wrap round, and substr
  // would throw.
  ASSERT_GT(dir.size(), tail.size());
  EXPECT_EQ(dir.substr(dir.size() - tail.size()), tail);
  std::string again;
  ASSERT_EQ(DosCurrentDir(3, again), 0);
  EXPECT_EQ(again, dir);
  // The answer names the same directory again.
  EXPECT_EQ(IdentifyFile(("C:\\" + dir).c_str()), IdentifyFile(d.host(rel).c_str()));
  EXPECT_EQ(DosCurrentDir(1, dir), 15);
  EXPECT_EQ(DosCurrentDir(4, dir), 15);
}

TEST_F(NamesServicesTest, ErrnoMapping) {
  struct Case {
    int err;
    std::uint8_t code;
  } cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EACCES, 5},      {EPERM, 5},   {EBADF, 6},
      {EMFILE, 4}, {EXDEV, 17},  {EROFS, 150},      {ENOMEDIUM, 152}, {ENXIO, 152}, {EIO, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(DosCodeFromErrno(c.err), c.code) << c.err;
  // An errno without a row in the table must still give some failure, since 0 would tell the
  // caller that the service worked.
  EXPECT_NE(DosCodeFromErrno(EOWNERDEAD), 0);
}

TEST_F(NamesServicesTest, EveryServiceAsksTheFaultSeamFirst) {
  d.put("a.txt");
  std::uint16_t a = 0;
  // A fault is spent by the call it hits: the first DosGetAttr gives 162 for EIO, the second finds
  // the file as usual.
  InjectFault(Service::GetAttr, 1, EIO);
  EXPECT_EQ(DosGetAttr(d.dos("A.TXT").c_str(), a), 162);
  EXPECT_EQ(DosGetAttr(d.dos("A.TXT").c_str(), a), 0);
  InjectFault(Service::Delete, 1, EROFS);
  EXPECT_EQ(DosDelete(d.dos("A.TXT").c_str()), 150);
  EXPECT_TRUE(d.exists("a.txt"));
  InjectFault(Service::Rename, 1, ENXIO);
  EXPECT_EQ(DosRename(d.dos("A.TXT").c_str(), d.dos("B.TXT").c_str()), 152);
  InjectFault(Service::SetAttr, 1, EACCES);
  EXPECT_EQ(DosSetAttr(d.dos("A.TXT").c_str(), 1), 5);
  InjectFault(Service::FindFirst, 1, EIO);
  FindData fd;
  EXPECT_EQ(DosFindFirst(d.dos("*.*").c_str(), 0, fd), 162);
  // DosFindNext needs a search that has begun. With a.txt the sole match, going on would normally
  // give 18, so the 162 below can come from the fault alone.
  ASSERT_EQ(DosFindFirst(d.dos("*.*").c_str(), 0, fd), 0);
  InjectFault(Service::FindNext, 1, EIO);
  EXPECT_EQ(DosFindNext(fd), 162);
  std::string dir;
  InjectFault(Service::CurrentDir, 1, ENOENT);
  EXPECT_EQ(DosCurrentDir(0, dir), 2);
}

TEST_F(NamesServicesTest, SearchAttributesAndDots) {
  d.put("a.txt");
  d.put("r.txt", "x", 0444);
  d.put(".h.txt");
  d.mkdir("sub");
  ASSERT_EQ(::mkfifo(d.host("p.txt").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(d.host("nowhere").c_str(), d.host("b.txt").c_str()), 0);
  std::string all = d.dos("*.*");
  using V = std::vector<std::string>;
  // The attribute byte adds kinds of entry and does not filter: read-only files come back with
  // 0x00 too, 0x02 adds hidden ones and 0x10 directories. The pipe and the broken link are in none
  // of the lists.
  EXPECT_EQ(Find(all, 0x00), (V{"A.TXT", "R.TXT"}));
  EXPECT_EQ(Find(all, 0x01), (V{"A.TXT", "R.TXT"}));
  EXPECT_EQ(Find(all, 0x02), (V{"A.TXT", "H~B296.TXT", "R.TXT"}));
  EXPECT_EQ(Find(all, 0x10), (V{".", "..", "A.TXT", "R.TXT", "SUB"}));
  // A mask without a dot matches names without an extension, so both text files drop out.
  EXPECT_EQ(Find(d.dos("*"), 0x10), (V{".", "..", "SUB"}));
  // The root directory has no "." and "..".
  V root = Find("C:\\*.*", 0x10);
  ASSERT_FALSE(root.empty());
  EXPECT_NE(root.front(), ".");
  FindData fd;
  ASSERT_EQ(DosFindFirst(d.dos("R.TXT").c_str(), 0, fd), 0);
  EXPECT_EQ(fd.attr, 0x21);
  EXPECT_EQ(fd.size, 1u);
}

TEST_F(NamesServicesTest, SearchMatchesTheEightDotThreeRule) {
  for (const char* n : {"a.txt", "ab.txt", "abc.t", "readme", "report.markdown", "x.tx"}) d.put(n);
  using V = std::vector<std::string>;
  struct Case {
    std::string mask;
    V names;
  } cases[] = {
      {"*.TXT", {"A.TXT", "AB.TXT"}},
      {"?.TXT", {"A.TXT"}},
      {"A?.TXT", {"A.TXT", "AB.TXT"}},
      {"*", {"README"}},
      {"*.", {"README"}},
      {"*.T??", {"A.TXT", "AB.TXT", "ABC.T", "X.TX"}},
      {"*.TX", {"X.TX"}},
      {"R*.*", {"README", "REP~66C9.MAR"}},
      {"*.markdown", {"REP~66C9.MAR"}},
      {"a*.txt", {"A.TXT", "AB.TXT"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Find(d.dos(c.mask), 0), c.names) << c.mask;
  // A plain name that is too long for 8.3 is found under its alias.
  EXPECT_EQ(Find(d.dos("REPORT.MARKDOWN"), 0), V{"REP~66C9.MAR"});
  EXPECT_EQ(Find(d.dos("*.ZZZ"), 0), V{});
  // The code tells the failures apart: 18 for a wildcard mask without a match, 2 for a plain name
  // that is missing, 3 for a missing directory, 15 for a bad drive.
  EXPECT_EQ(code, 18);
  EXPECT_EQ(Find(d.dos("NONE.TXT"), 0), V{});
  EXPECT_EQ(code, 2);
  EXPECT_EQ(Find(d.dos("NODIR\\*.*"), 0), V{});
  EXPECT_EQ(code, 3);
  EXPECT_EQ(Find("D:\\*.*", 0), V{});
  EXPECT_EQ(code, 15);
  // NUL is a device and no entry of the directory, so a search for it fails like one for a missing
  // file.
  EXPECT_EQ(Find(d.dos("NUL"), 0), V{});
  EXPECT_EQ(code, 2);
}

TEST_F(NamesServicesTest, SearchGivesLocalDateTimeAndBigSizes) {
  d.put("dated.txt");
  struct tm tm {};
  tm.tm_year = 96;
  tm.tm_mon = 5;
  tm.tm_mday = 15;
  tm.tm_hour = 10;
  tm.tm_min = 30;
  tm.tm_sec = 45;
  // Lets mktime work out daylight saving for that date, so that the file's local time reads back
  // as 10:30.
  tm.tm_isdst = -1;
  struct timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, d.host("dated.txt").c_str(), times, 0), 0);
  int fd = ::open(d.host("big.dat").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // 5 GiB is 5368709120, more than 32 bits hold; a size cut to 32 bits would read 1073741824.
  // ftruncate sets the length without writing the data.
  const std::uint64_t big = 5ull << 30;
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(big)), 0);
  ::close(fd);
  FindData f;
  ASSERT_EQ(DosFindFirst(d.dos("DATED.TXT").c_str(), 0, f), 0);
  // DOS counts years from 1980 and months from 1: tm_year 96 is 1996, so 16, and tm_mon 5 is June,
  // so 6. Seconds are kept in steps of two, so 45 is stored as 22.
  EXPECT_EQ(f.date, (16 << 9) | (6 << 5) | 15);
  EXPECT_EQ(f.time, (10 << 11) | (30 << 5) | 22);
  ASSERT_EQ(DosFindFirst(d.dos("BIG.DAT").c_str(), 0, f), 0);
  EXPECT_EQ(f.size, big);
}

TEST_F(NamesServicesTest, SearchGoesOnOverWhatItSawAndFromASavedState) {
  for (const char* n : {"a", "b", "c"}) d.put(n);
  FindData fd;
  ASSERT_EQ(DosFindFirst(d.dos("*").c_str(), 0, fd), 0);
  EXPECT_STREQ(fd.name, "A");
  FindData saved = fd;
  ASSERT_EQ(::unlink(d.host("b").c_str()), 0);
  d.put("bb");
  ASSERT_EQ(DosFindNext(fd), 0);
  EXPECT_STREQ(fd.name, "C");  // B is gone; BB came after the search began
  EXPECT_EQ(DosFindNext(fd), 18);
  EXPECT_EQ(DosFindNext(fd), 18);
  // A second search does not disturb the first one's saved state.
  FindData other;
  ASSERT_EQ(DosFindFirst(d.dos("*").c_str(), 0, other), 0);
  FindData fresh;
  ASSERT_EQ(DosFindFirst(d.dos("*").c_str(), 0, fresh), 0);
  // Copied while the search stands on A. Both copies then move to BB on their own, so going on
  // with one must not advance the other.
  saved = fresh;
  ASSERT_EQ(DosFindNext(fresh), 0);
  EXPECT_STREQ(fresh.name, "BB");
  ASSERT_EQ(DosFindNext(saved), 0);
  EXPECT_STREQ(saved.name, "BB");
}

TEST_F(NamesServicesTest, SearchGoesOnOverWhatItSawWhileThisProcessChangesTheDirectory) {
  // Enough creates and erases of this process's own for its table to be
  // compacted behind the search; one name needs an alias.
  std::vector<std::string> want;
  for (int i = 0; i < 40; ++i) {
    const std::string n = "k" + std::to_string(100 + i);
    d.put(n);
    want.push_back("K" + std::to_string(100 + i));
  }
  d.put("a long name.txt");
  // The list is in the order of the DOS names, and the alias sorts before every K name.
  want.insert(want.begin(), "ALO~336B.TXT");
  FindData fd;
  ASSERT_EQ(DosFindFirst(d.dos("*.*").c_str(), 0, fd), 0);
  std::vector<std::string> seen{fd.name};
  ASSERT_EQ(DosDelete(d.dos("k105").c_str()), 0);
  // Z must not turn up in the running search: the name was not there when it began.
  ASSERT_EQ(DosRename(d.dos("k139").c_str(), d.dos("z").c_str()), 0);
  for (int i = 0; i < 600; ++i) {
    const std::string name = d.dos("t" + std::to_string(i));
    std::uint16_t h = 0;
    ASSERT_EQ(DosCreate(name.c_str(), 0, h), 0);
    ASSERT_EQ(DosClose(h), 0);
    // Of the 600 files those with i = 0, 50, up to 550 stay, which makes 12.
    if (i % 50 == 0) continue;  // these stay, made after the search began
    ASSERT_EQ(DosDelete(name.c_str()), 0);
  }
  for (std::uint8_t c = DosFindNext(fd); c == 0; c = DosFindNext(fd)) seen.emplace_back(fd.name);
  // K105 was erased and K139 renamed away: their files are gone.
  want.erase(std::find(want.begin(), want.end(), "K105"));
  // K139 is the last entry of want, as the names were added in rising order.
  want.pop_back();
  EXPECT_EQ(seen, want);
  // A search begun now sees the directory as it is.
  EXPECT_EQ(Find(d.dos("Z"), 0), std::vector<std::string>{"Z"});
  EXPECT_EQ(Find(d.dos("T*"), 0).size(), 12u);
  // The alias is 1, the 40 K names less K105 and K139 plus Z are 39, and the T files left are 12.
  EXPECT_EQ(Find(d.dos("*.*"), 0).size(), 1u + 39u + 12u);
}

TEST_F(NamesServicesTest, CommandTailQuotesTheLastOfSeveralArguments) {
  // The program's own name is left out. The last argument is quoted when another comes before it,
  // with or without a space in it; a sole argument stays bare.
  struct Case {
    std::vector<const char*> args;
    std::string tail;
  } cases[] = {
      {{"kelmith"}, ""},
      {{"kelmith", "LIST.TXT"}, "LIST.TXT"},
      {{"kelmith", "a/list.txt", "abc"}, "a/list.txt \"abc\""},
      {{"kelmith", "LIST.TXT", "m", "two words"}, "LIST.TXT m \"two words\""},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
    SetArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(CommandTail(), c.tail);
  }
  SetArguments(0, nullptr);
}

TEST_F(NamesServicesTest, ProgramPathNamesTheRunningProgram) {
  std::string path = ProgramPath();
  ASSERT_EQ(path.substr(0, 3), "C:\\");
  EXPECT_LE(path.size(), 254u);
  EXPECT_EQ(path.find('/'), std::string::npos);
  const std::optional<FileIdentity> self = IdentifyFile("/proc/self/exe");
  // Without this, two failed lookups would compare equal below. Identity is compared and not text,
  // since a DOS path may spell the host's names differently.
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(IdentifyFile(path.c_str()), self);
}

// A global, because the handler is a plain function without arguments and has no other way to
// report.
bool g_breakSeen = false;
void NoteBreakSeen() {
  g_breakSeen = true;
}

TEST_F(NamesServicesTest, DosPrintWritesUpToTheDollarAfterABreakCheck) {
  int saved = ::dup(1);
  ASSERT_GE(saved, 0);
  std::string out = d.host("out");
  int fd = ::open(out.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  InterruptHandler old = GetVector(0x23);
  // Vector 0x23 is the DOS Ctrl-Break handler; the old one is kept so that it can be put back.
  SetVector(0x23, &NoteBreakSeen);
  g_breakSeen = false;
  ::dup2(fd, 1);
  DosPrint("Found: 3\r\n$ not this");
  NoteBreak();
  // Prints nothing, as the dollar comes first, but gives the service a chance to see the break
  // just noted.
  DosPrint("$");
  ::dup2(saved, 1);
  ::close(saved);
  ::close(fd);
  SetVector(0x23, old);
  ClearBreak();
  // Checked after descriptor 1 is restored, so that a failure message goes to the real output and
  // not into the captured file.
  EXPECT_TRUE(g_breakSeen);
  std::ifstream in(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Found: 3\r\n");
}

}  // namespace
