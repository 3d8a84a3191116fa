// The DOS name mapping on real directories: case folding, 8.3 aliases and
// their stability, name tunnelling, new names, separators and devices.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/names/names.h"
#include "platform/dos/names/state.h"
#include "platform/testing/seams.h"
#include "tests/support/names_temp.h"

using namespace platform;

namespace {

class NamesResolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFaults();
    ASSERT_TRUE(d.ok());
  }
  // Makes the work file ZORVANE.TMP holding content, from the file source
  // (a DOS name in the directory), as a rewrite makes it; 0 or a DOS code.
  std::uint8_t MakeRewrite(const std::string& source, const std::string& content) {
    std::uint16_t src = 0, work = 0;
    if (std::uint8_t code = DosOpen(d.dos(source).c_str(), 0, src)) return code;
    CreateHow how;
    how.work = true;
    how.madeFrom = src;
    std::uint8_t code = DosCreate(d.dos("ZORVANE.TMP").c_str(), 0x20, work, how);
    std::uint32_t n = 0;
    if (code == 0)
      code = DosWrite(work, content.data(), static_cast<std::uint32_t>(content.size()), n);
    if (code == 0) code = DosClose(work);
    DosClose(src);
    return code;
  }
  // The host name a DOS name's last component resolves to ("" on failure).
  std::string Leaf(const std::string& dosName, ResolveFor purpose = ResolveFor::Lookup) {
    HostName h;
    code = ResolveName(dosName.c_str(), purpose, h);
    return code ? std::string() : h.leaf;
  }
  // Every DOS name a search of the directory lists, in order.
  std::vector<std::string> List(const std::string& dosDir, std::uint8_t attrs = 0x06) {
    std::vector<std::string> names;
    FindData fd;
    std::string mask = dosDir + "\\*.*";
    for (std::uint8_t c = DosFindFirst(mask.c_str(), attrs, fd); c == 0; c = DosFindNext(fd))
      names.emplace_back(fd.name);
    return names;
  }
  NamesTempDir d;
  std::uint8_t code = 0;
};

TEST_F(NamesResolveTest, ExactNameFirstThenFoldedThenByteOrder) {
  d.put("Notes.txt");
  d.put("notes.txt");
  d.put("README");
  d.mkdir("SubDir");
  d.put("SubDir/x.dat");
  // Two host names fold to NOTES.TXT: the first in byte order has it.
  EXPECT_EQ(Leaf(d.dos("NOTES.TXT")), "Notes.txt");
  // The exact host name always wins.
  EXPECT_EQ(Leaf(d.dos("notes.txt")), "notes.txt");
  EXPECT_EQ(Leaf(d.dos("readme")), "README");
  EXPECT_EQ(Leaf(d.dos("SUBDIR\\X.DAT")), "x.dat");
  HostName h;
  ASSERT_EQ(ResolveName(d.dos("SUBDIR\\X.DAT").c_str(), ResolveFor::Lookup, h), 0);
  EXPECT_EQ(h.path, d.host("SubDir/x.dat"));
  EXPECT_TRUE(h.exists);
  // A final '.' names the same file without it.
  EXPECT_EQ(Leaf(d.dos("README.")), "README");
}

TEST_F(NamesResolveTest, NamesThatDoNotFitGetAliasesThatResolveBack) {
  d.put("Long file name.text");
  d.put("Notes.txt");
  d.put("notes.txt");
  d.put("a b.c");
  d.put("report.markdown");
  d.put(".profile");
  d.put("two.dots.tar");
  d.put("longname1.txt");
  d.put("longname2.txt");
  // An alias: three letters of the base, '~' and four hex digits of a hash
  // of the host name, and three of the extension.
  std::vector<std::string> want = {"AB~5299.C",    "LON~402F.TEX", "LON~552D.TXT",
                                   "LON~C96F.TXT", "NOTES.TXT",    "NOT~DFDF.TXT",
                                   "PRO~6839",     "REP~66C9.MAR", "TWO~5F0F.TAR"};
  EXPECT_EQ(List(d.dos()), want);
  EXPECT_EQ(Leaf(d.dos("LON~402F.TEX")), "Long file name.text");
  EXPECT_EQ(Leaf(d.dos("lon~552d.txt")), "longname2.txt");
  EXPECT_EQ(Leaf(d.dos("NOT~DFDF.TXT")), "notes.txt");
  EXPECT_EQ(Leaf(d.dos("AB~5299.C")), "a b.c");
  EXPECT_EQ(Leaf(d.dos("PRO~6839")), ".profile");
  EXPECT_EQ(Leaf(d.dos("TWO~5F0F.TAR")), "two.dots.tar");
}

TEST_F(NamesResolveTest, AliasesStayWithTheirFilesWhileTheDirectoryChanges) {
  d.put("longname_b.txt");
  EXPECT_EQ(List(d.dos()), std::vector<std::string>{"LON~91FD.TXT"});
  // Files that come and go around it leave its alias as it is.
  d.put("longname_a.txt");
  EXPECT_EQ(List(d.dos()), (std::vector<std::string>{"LON~25A6.TXT", "LON~91FD.TXT"}));
  EXPECT_EQ(Leaf(d.dos("LON~91FD.TXT")), "longname_b.txt");
  ASSERT_EQ(::unlink(d.host("longname_a.txt").c_str()), 0);
  d.put("longname_c.txt");
  EXPECT_EQ(List(d.dos()), (std::vector<std::string>{"LON~173F.TXT", "LON~91FD.TXT"}));
  // An alias whose file is gone names nothing.
  EXPECT_EQ(Leaf(d.dos("LON~25A6.TXT")), "");
  EXPECT_EQ(code, 2);
  // Through this process's own services too.
  ASSERT_EQ(DosRename(d.dos("LON~91FD.TXT").c_str(), d.dos("other.txt").c_str()), 0);
  ASSERT_EQ(::rename(d.host("other.txt").c_str(), d.host("longname_b.txt").c_str()), 0);
  EXPECT_EQ(Leaf(d.dos("LON~91FD.TXT")), "longname_b.txt");
  // Another directory, listed for the first time with other names around,
  // gives the name the same alias, as a later run does.
  d.mkdir("again");
  for (const char* n : {"longname_a.txt", "longname_b.txt", "longname_0.txt", "zz"})
    d.put(std::string("again/") + n);
  EXPECT_EQ(Leaf(d.dos("again\\LON~91FD.TXT")), "longname_b.txt");
}

TEST_F(NamesResolveTest, AliasesThatClashTakeASecondHashOfTheirOwn) {
  // Both names hash to 2ACB: the first in byte order keeps the hashed form,
  // the other takes the second hash of its own name (1EA1), also when they
  // came the other way round.
  d.put("clashing407.txt");
  d.put("clashing300.txt");
  EXPECT_EQ(List(d.dos()), (std::vector<std::string>{"CLA~1EA1.TXT", "CLA~2ACB.TXT"}));
  EXPECT_EQ(Leaf(d.dos("CLA~2ACB.TXT")), "clashing300.txt");
  EXPECT_EQ(Leaf(d.dos("CLA~1EA1.TXT")), "clashing407.txt");
  // A clash met later, with the hashed form handed out: the newcomer takes
  // its second hash, and the alias handed out stays for the run.
  d.mkdir("later");
  d.put("later/clashing407.txt");
  EXPECT_EQ(Leaf(d.dos("later\\CLA~2ACB.TXT")), "clashing407.txt");
  d.put("later/clashing300.txt");
  EXPECT_EQ(Leaf(d.dos("later\\CLA~2ACB.TXT")), "clashing407.txt");
  EXPECT_NE(Leaf(d.dos("later\\CLA~1EA1.TXT")), "clashing407.txt");
}

// An alias is decided by the names alone: in a directory of many names of
// one stem, listed by every run anew, a name's alias stays as long as the
// one name it clashed with (if any) stays, whatever else comes or goes.
TEST_F(NamesResolveTest, AnAliasChangesOnlyWithTheNameItClashedWith) {
  auto name = [](int i) { return "report of day " + std::to_string(i) + ".txt"; };
  std::map<std::string, std::string> first;  // host name -> alias, in a fresh run
  auto aliases = [&](const std::string& dir) {
    std::map<std::string, std::string> seen;
    for (const std::string& dos : List(d.dos(dir))) seen[Leaf(d.dos(dir + "\\" + dos))] = dos;
    return seen;
  };
  d.mkdir("one");
  for (int i = 0; i < 10000; ++i) d.put("one/" + name(i));
  first = aliases("one");
  ASSERT_EQ(first.size(), 10000u);
  std::set<std::string> distinct;
  for (const auto& [host, dos] : first) distinct.insert(dos);
  EXPECT_EQ(distinct.size(), 10000u);
  // Some of these names clash: 16 bits of hash for 10,000 names of one stem.
  std::size_t clashed = 0;
  for (const auto& [host, dos] : first) clashed += dos != names::AliasFor(host, 0);
  ASSERT_GT(clashed, 0u);
  // The round of the hash an alias is: 0 for the first.
  auto round = [](const std::string& host, const std::string& dos) {
    unsigned n = 0;
    while (n < names::kHashedAliases && names::AliasFor(host, n) != dos) ++n;
    return n;
  };
  // The same names less every third, in another directory (a later run): a
  // name that had its first hash keeps it, and one that had not moves only
  // to an earlier round, as the names it clashed with go.
  d.mkdir("two");
  for (int i = 0; i < 10000; ++i)
    if (i % 3 != 0) d.put("two/" + name(i));
  std::size_t moved = 0;
  for (const auto& [host, dos] : aliases("two")) {
    const std::string& before = first.at(host);
    if (before == names::AliasFor(host, 0)) {
      EXPECT_EQ(dos, before) << host;
    } else {
      EXPECT_LE(round(host, dos), round(host, before)) << host;
      moved += dos != before;
    }
  }
  EXPECT_GT(moved, 0u) << "no clash went away";
}

TEST_F(NamesResolveTest, ChangesInTheSameClockTickAreNotMissed) {
  // Host files made right after a listing may leave the directory's times as
  // they were; each must still be found by its upper-case name at once.
  for (int i = 0; i < 20; ++i) {
    std::string name = "late" + std::to_string(i) + ".txt";
    d.put(name);
    EXPECT_EQ(Leaf(d.dos(FoldName(name))), name);
    EXPECT_EQ(List(d.dos()).size(), static_cast<std::size_t>(i + 1));
  }
}

TEST_F(NamesResolveTest, NewNamesAreSpelledAsGiven) {
  d.put("Makefile");
  d.mkdir("sub");
  HostName h;
  ASSERT_EQ(ResolveName(d.dos("ZORVANE.TMP").c_str(), ResolveFor::Create, h), 0);
  EXPECT_FALSE(h.exists);
  EXPECT_FALSE(h.tunnelled);
  EXPECT_EQ(h.path, d.host("ZORVANE.TMP"));
  EXPECT_EQ(Leaf(d.dos("Sub\\new."), ResolveFor::Create), "new");
  EXPECT_EQ(Leaf(d.dos("MAKEFILE."), ResolveFor::Create), "Makefile");

  struct Case {
    std::string name;
    ResolveFor purpose;
    std::uint8_t code;
  } cases[] = {
      {d.dos("missing.txt"), ResolveFor::Lookup, 2},
      {d.dos("nodir\\missing.txt"), ResolveFor::Lookup, 3},
      {d.dos("nodir\\new.txt"), ResolveFor::Create, 3},
      {d.dos("Makefile\\x"), ResolveFor::Lookup, 3},
      {d.dos("*.BAK"), ResolveFor::Create, 3},
      {"D:\\TMP", ResolveFor::Lookup, 15},
      {"1:X", ResolveFor::Lookup, 15},
      {std::string(300, 'a'), ResolveFor::Create, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveName(c.name.c_str(), c.purpose, h), c.code) << c.name;
  }
  EXPECT_EQ(ResolveName(("c:" + d.dos().substr(2)).c_str(), ResolveFor::Lookup, h), 0);
}

TEST_F(NamesResolveTest, BothSeparatorsAndRelativeNames) {
  d.mkdir("Sub");
  d.put("Sub/List.txt");
  std::string mixed = "C:" + d.host() + "/SUB\\LIST.TXT";
  EXPECT_EQ(Leaf(mixed), "List.txt");
  EXPECT_EQ(Leaf(d.host() + "/sub/list.txt"), "List.txt");
  CwdGuard cwd(d.host());
  ASSERT_TRUE(cwd.ok());
  HostName h;
  ASSERT_EQ(ResolveName("sub/list.txt", ResolveFor::Lookup, h), 0);
  EXPECT_EQ(h.path, "Sub/List.txt");
  ASSERT_EQ(ResolveName("C:SUB\\LIST.TXT", ResolveFor::Lookup, h), 0);
  EXPECT_EQ(h.path, "Sub/List.txt");
  ASSERT_EQ(ResolveName("..\\..", ResolveFor::Lookup, h), 0);
  EXPECT_EQ(h.path, "../..");
}

TEST_F(NamesResolveTest, DeviceNamesAreBareNamesInAnyDirectory) {
  struct Case {
    std::string name;
    Device device;
  } cases[] = {
      {"NUL", Device::Nul},
      {"c:\\no\\such\\dir\\nul", Device::Nul},
      {"CON", Device::Con},
      {"con:", Device::Con},
      {d.dos("con.log"), Device::None},
      {d.dos("NUL.TXT"), Device::None},
      {"PRN", Device::NotReady},
      {"lpt1", Device::NotReady},
      {d.dos("LPT4.X"), Device::None},
      {"AUX", Device::NotReady},
      {"COM1", Device::NotReady},
      {"COM2", Device::NotReady},
      {d.dos("COM3"), Device::None},
      {d.dos("LPT5"), Device::None},
      {d.dos("CONSOLE"), Device::None},
      {d.dos("NULL.TXT"), Device::None},
  };
  for (const Case& c : cases) {
    HostName h;
    std::uint8_t r = ResolveName(c.name.c_str(), ResolveFor::Lookup, h);
    EXPECT_EQ(h.device, c.device) << c.name;
    EXPECT_EQ(r, c.device == Device::None ? 2 : 0) << c.name;
  }
  HostName h;
  ASSERT_EQ(ResolveName("nul", ResolveFor::Create, h), 0);
  EXPECT_EQ(h.path, "/dev/null");
  // A device is never erased, renamed or given attributes, and reads as 40h.
  std::uint16_t attr = 0;
  EXPECT_EQ(DosGetAttr(d.dos("NUL").c_str(), attr), 0);
  EXPECT_EQ(attr, 0x40);
  d.put("a.txt");
  EXPECT_EQ(DosDelete("NUL"), 5);
  EXPECT_EQ(DosSetAttr("PRN", 0x20), 5);
  EXPECT_EQ(DosRename(d.dos("a.txt").c_str(), "NUL"), 5);
  EXPECT_EQ(DosRename("CON", d.dos("b.txt").c_str()), 5);
  EXPECT_TRUE(d.exists("a.txt"));
}

// A work file made from a file and renamed onto its name after its erase is
// its rewrite: it takes the old host name and mode in one step. A file this
// process did not make keeps its own mode.
TEST_F(NamesResolveTest, EraseThenRenameToTheSameNameKeepsHostNameAndMode) {
  d.put("Notes.txt", "old", 0640);
  ASSERT_EQ(MakeRewrite("NOTES.TXT", "new"), 0);
  EXPECT_FALSE(d.exists("ZORVANE.TMP"));  // only this process sees it
  std::uint16_t attr = 0;
  EXPECT_EQ(DosGetAttr(d.dos("ZORVANE.TMP").c_str(), attr), 0);
  ASSERT_EQ(DosDelete(d.dos("NOTES.TXT").c_str()), 0);
  // Gone to DOS at once; on the host the name keeps the old file until the
  // rename puts the new one in its place.
  EXPECT_EQ(DosGetAttr(d.dos("NOTES.TXT").c_str(), attr), 2);
  EXPECT_EQ(d.get("Notes.txt"), "old");
  ASSERT_EQ(DosRename(d.dos("ZORVANE.TMP").c_str(), d.dos("NOTES.TXT").c_str()), 0);
  EXPECT_TRUE(d.exists("Notes.txt"));
  EXPECT_FALSE(d.exists("NOTES.TXT"));
  EXPECT_FALSE(d.exists("ZORVANE.TMP"));
  EXPECT_EQ(d.get("Notes.txt"), "new");
  EXPECT_EQ(d.mode("Notes.txt"), 0640u);
  EXPECT_EQ(d.List(), std::vector<std::string>{"Notes.txt"});

  d.put("OTHER.TMP", "other", 0600);
  ASSERT_EQ(DosDelete(d.dos("NOTES.TXT").c_str()), 0);
  ASSERT_EQ(DosRename(d.dos("OTHER.TMP").c_str(), d.dos("NOTES.TXT").c_str()), 0);
  EXPECT_EQ(d.get("Notes.txt"), "other");
  EXPECT_EQ(d.mode("Notes.txt"), 0600u);
}

TEST_F(NamesResolveTest, RenameAwayThenCreateTakesTheOldHostName) {
  d.put("List.txt", "old", 0604);
  ASSERT_EQ(DosRename(d.dos("LIST.TXT").c_str(), d.dos("KELMITH.MST").c_str()), 0);
  HostName h;
  ASSERT_EQ(ResolveName(d.dos("LIST.TXT").c_str(), ResolveFor::Create, h), 0);
  EXPECT_TRUE(h.tunnelled);
  EXPECT_EQ(h.leaf, "List.txt");
  EXPECT_EQ(h.tunnelMode & 0777, 0604u);
  std::uint16_t handle = 0;
  ASSERT_EQ(DosCreate(d.dos("LIST.TXT").c_str(), 0x20, handle), 0);
  DosClose(handle);
  EXPECT_TRUE(d.exists("List.txt"));
  EXPECT_FALSE(d.exists("LIST.TXT"));
  EXPECT_EQ(d.mode("List.txt"), 0604u);
  // Another directory does not share the memory.
  d.mkdir("other");
  ASSERT_EQ(ResolveName(d.dos("other\\LIST.TXT").c_str(), ResolveFor::Create, h), 0);
  EXPECT_FALSE(h.tunnelled);
  EXPECT_EQ(h.leaf, "LIST.TXT");
}

// A rewrite takes the old file's owner (root may give files away); a file
// this process did not make never does, whatever name it takes.
TEST_F(NamesResolveTest, RewriteGivesTheOldOwnerWhenRootAndNoOtherFileDoes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  d.put("Owned.txt", "old", 04755);
  ASSERT_EQ(::chown(d.host("Owned.txt").c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(d.host("Owned.txt").c_str(), 04755), 0);
  ASSERT_EQ(MakeRewrite("OWNED.TXT", "new"), 0);
  ASSERT_EQ(DosDelete(d.dos("OWNED.TXT").c_str()), 0);
  ASSERT_EQ(DosRename(d.dos("ZORVANE.TMP").c_str(), d.dos("OWNED.TXT").c_str()), 0);
  struct stat st;
  ASSERT_EQ(::stat(d.host("Owned.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 07777, 04755u);

  // Another user's file renamed onto the erased name keeps its own.
  d.put("PLANTED.TMP", "planted", 0755);
  ASSERT_EQ(::chown(d.host("PLANTED.TMP").c_str(), 4323, 4323), 0);
  ASSERT_EQ(DosDelete(d.dos("OWNED.TXT").c_str()), 0);
  ASSERT_EQ(DosRename(d.dos("PLANTED.TMP").c_str(), d.dos("OWNED.TXT").c_str()), 0);
  ASSERT_EQ(::stat(d.host("Owned.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4323u);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(NamesResolveTest, TwentyThousandFilesCostOneListing) {
  constexpr int kFiles = 20000;
  std::vector<std::string> dosNames;
  for (int i = 0; i < kFiles; ++i) {
    char name[40];
    // Every other name is too long for 8.3 and gets an alias.
    std::snprintf(name, sizeof name, i % 2 ? "f%05d.txt" : "long name %05d.text", i);
    d.put(name, "");
  }
  unsigned before = NameTableListings();
  FindData fd;
  std::string mask = d.dos("*.*");
  std::string last;
  int count = 0;
  for (std::uint8_t c = DosFindFirst(mask.c_str(), 0, fd); c == 0; c = DosFindNext(fd)) {
    ASSERT_LT(last, std::string(fd.name));
    last = fd.name;
    dosNames.emplace_back(fd.name);
    ++count;
  }
  EXPECT_EQ(count, kFiles);
  EXPECT_EQ(NameTableListings() - before, 1u);
  // Every listed name resolves back without listing the directory again.
  for (const std::string& n : dosNames) {
    std::uint16_t attr = 0;
    ASSERT_EQ(DosGetAttr(d.dos(n).c_str(), attr), 0) << n;
  }
  EXPECT_EQ(NameTableListings() - before, 1u);
}

// In a big directory that no search has listed, one name is answered in a
// pass over the entries, with no table (whose memory grows with the
// directory), and the same as a table answers it.
TEST_F(NamesResolveTest, OneNameInABigDirectoryCostsNoListing) {
  for (int i = 0; i < 6000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "a padding name of some length, number %05d.dat", i);
    d.put(name, "");
  }
  for (const char* twin : {"Big.txt", "BIG.TXT", "big.txt"}) d.put(twin);
  struct stat st;
  ASSERT_EQ(::stat(d.host().c_str(), &st), 0);
  if (st.st_size < 256 * 1024) GTEST_SKIP() << "this file system tells no directory size";

  struct Asked {
    std::string name;
    ResolveFor purpose;
  };
  const Asked asked[] = {
      {"big.TXT", ResolveFor::Lookup},     {"BIG.TXT", ResolveFor::Lookup},
      {"missing.txt", ResolveFor::Lookup}, {"NEW.TXT", ResolveFor::Create},
      {"Big.TXT", ResolveFor::Create},
  };
  auto answers = [&] {
    std::string out;
    for (const Asked& a : asked) {
      HostName h;
      std::uint8_t c = ResolveName(d.dos(a.name).c_str(), a.purpose, h);
      out += a.name + " -> " + std::to_string(c) + " " + h.leaf + (h.exists ? " there" : "") + "\n";
    }
    out += "BIG.TXT is " + DosNameOfEntry(d.host(), "BIG.TXT") + "\n";
    return out;
  };

  ForgetNameTables();
  const unsigned before = NameTableListings();
  const std::string passes = answers();
  EXPECT_EQ(NameTableListings(), before);
  // The same answers from the table a search makes.
  ForgetNameTables();
  EXPECT_FALSE(List(d.dos()).empty());
  EXPECT_EQ(NameTableListings(), before + 1);
  EXPECT_EQ(answers(), passes);
  EXPECT_NE(passes.find("big.TXT -> 0 BIG.TXT there"), std::string::npos) << passes;
  // The twins that sort later keep their aliases, which only a table knows.
  EXPECT_EQ(DosNameOfEntry(d.host(), "Big.txt").rfind("BIG~", 0), 0u);
}

}  // namespace
