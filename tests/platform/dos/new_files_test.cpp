// Files the layer creates: private and nameless until whole, seen under their
// DOS names by this process only; a target named at its close over whatever
// stands there, a work file only by a rename, which never costs the old file
// and keeps the new content when it fails; where the file system makes no
// nameless files, the same under private names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/identity.h"
#include "platform/testing/seams.h"
#include "tests/support/names_temp.h"

using namespace platform;

namespace {

constexpr uid_t kNobody = 65534;

class NewFilesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ClearFaults();
    // The parameter: the file system makes no nameless files.
    if (GetParam()) RefuseAnonymousFiles();
    ASSERT_TRUE(d.ok());
  }
  void TearDown() override { ClearFaults(); }

  // Opens the host file name for reading; the handle.
  std::uint16_t OpenSource(const std::string& name) {
    std::uint16_t h = 0;
    EXPECT_EQ(DosOpen(d.dos(name).c_str(), 0, h), 0);
    return h;
  }
  // Creates name with content, made from the file open as source (-1 none).
  std::uint8_t Make(const std::string& name, const std::string& content, bool work,
                    int source = -1) {
    CreateHow how;
    how.work = work;
    how.madeFrom = source;
    std::uint16_t h = 0;
    if (std::uint8_t code = DosCreate(d.dos(name).c_str(), 0x20, h, how)) return code;
    std::uint32_t n = 0;
    EXPECT_EQ(DosWrite(h, content.data(), static_cast<std::uint32_t>(content.size()), n), 0);
    return DosClose(h);
  }
  std::uint16_t Attr(const std::string& name) {
    std::uint16_t a = 0;
    return DosGetAttr(d.dos(name).c_str(), a) == 0 ? a : 0xFFFF;
  }
  // The files of the directory but the ones named.
  std::vector<std::string> Others(std::vector<std::string> known) const {
    std::vector<std::string> out;
    for (const std::string& n : d.List())
      if (std::find(known.begin(), known.end(), n) == known.end()) out.push_back(n);
    return out;
  }
  NamesTempDir d;
};

// The erase-then-rename commit of a rewrite, with everything in place.
TEST_P(NewFilesTest, AWorkFileIsSeenOnlyHereUntilARenameNamesIt) {
  d.put("notes.txt", "old", 0640);
  const std::uint16_t src = OpenSource("NOTES.TXT");
  ASSERT_EQ(Make("ZORVANE.TMP", "new", true, src), 0);
  ASSERT_EQ(DosClose(src), 0);
  EXPECT_EQ(Attr("ZORVANE.TMP"), 0x20);
  EXPECT_EQ(Others({"notes.txt"}).size(), GetParam() ? 1u : 0u);  // a private name, or none
  if (GetParam()) {
    // Written in the run's private directory, where no other user reaches it.
    const std::string priv = Others({"notes.txt"})[0];
    EXPECT_EQ(priv.front(), '.') << priv;
    EXPECT_EQ(d.mode(priv), 0700u);
    std::vector<std::string> inside;
    for (const auto& e : std::filesystem::directory_iterator(d.host(priv)))
      inside.push_back(e.path().filename());
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].rfind("ZORVANE-", 0), 0u) << inside[0];
    EXPECT_EQ(d.mode(priv + "/" + inside[0]), 0600u);
  }
  EXPECT_TRUE(IdentifyFile(d.dos("ZORVANE.TMP").c_str()).has_value());
  EXPECT_FALSE(SameFile(d.dos("ZORVANE.TMP").c_str(), d.dos("NOTES.TXT").c_str()));

  ASSERT_EQ(DosDelete(d.dos("NOTES.TXT").c_str()), 0);
  ASSERT_EQ(DosRename(d.dos("ZORVANE.TMP").c_str(), d.dos("NOTES.TXT").c_str()), 0);
  EXPECT_EQ(d.List(), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(d.get("notes.txt"), "new");
  EXPECT_EQ(d.mode("notes.txt"), 0640u);
  EXPECT_EQ(Attr("ZORVANE.TMP"), 0xFFFF);
}

// The identity of a result just put at its name is the file the name holds:
// after a rename onto an erased name (also through a link, where the file
// the link leads to is replaced) and after a target's close, through the
// attribute services after it. Another program's file put there is seen as
// soon as a service that uses a name has started.
TEST_P(NewFilesTest, AResultJustPutIsIdentifiedAsTheFileItsNameHolds) {
  auto hostId = [&](const std::string& rel) {
    struct stat st {};
    EXPECT_EQ(::stat(d.host(rel).c_str(), &st), 0) << rel;
    return std::optional<FileIdentity>(
        FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  };
  d.put("notes.txt", "old");
  d.put("real.txt", "old");
  ASSERT_EQ(::symlink("real.txt", d.host("link.txt").c_str()), 0);
  for (const char* name : {"NOTES.TXT", "LINK.TXT"}) {
    SCOPED_TRACE(name);
    const std::uint16_t src = OpenSource(name);
    ASSERT_EQ(Make("ZORVANE.TMP", "new", true, src), 0);
    ASSERT_EQ(DosClose(src), 0);
    ASSERT_EQ(DosDelete(d.dos(name).c_str()), 0);
    ASSERT_EQ(DosRename(d.dos("ZORVANE.TMP").c_str(), d.dos(name).c_str()), 0);
    ASSERT_EQ(DosSetAttr(d.dos(name).c_str(), 0x20), 0);
    const std::string held = std::string(name) == "NOTES.TXT" ? "notes.txt" : "real.txt";
    EXPECT_EQ(d.get(held), "new");
    EXPECT_EQ(IdentifyFile(d.dos(name).c_str()), hostId(held));
  }
  ASSERT_EQ(Make("OUT.TXT", "made", false), 0);
  EXPECT_EQ(IdentifyFile(d.dos("OUT.TXT").c_str()), hostId("OUT.TXT"));
  EXPECT_FALSE(SameFile(d.dos("OUT.TXT").c_str(), d.dos("NOTES.TXT").c_str()));

  // Replaced by another program, then a service that looks at a name.
  d.put("other.txt", "theirs");
  ASSERT_EQ(::rename(d.host("other.txt").c_str(), d.host("OUT.TXT").c_str()), 0);
  std::uint16_t h = 0;
  ASSERT_EQ(DosOpen(d.dos("NOTES.TXT").c_str(), 0, h), 0);
  ASSERT_EQ(DosClose(h), 0);
  EXPECT_EQ(IdentifyFile(d.dos("OUT.TXT").c_str()), hostId("OUT.TXT"));
}

// What stands at a work file's name, whoever made it, neither stops the work
// file nor is touched by it; an erase of the name drops the work file only.
TEST_P(NewFilesTest, WhatStandsAtAWorkFilesNameIsLeftAlone) {
  d.put("a.txt", "old");
  d.mkdir("ZORVANE.TMP");
  if (geteuid() == 0) {
    ASSERT_EQ(::lchown(d.host("ZORVANE.TMP").c_str(), kNobody, kNobody), 0);
  }
  const std::uint16_t src = OpenSource("A.TXT");
  ASSERT_EQ(Make("ZORVANE.TMP", "new", true, src), 0);
  ASSERT_EQ(DosClose(src), 0);
  EXPECT_EQ(Attr("ZORVANE.TMP"), 0x20);  // this process sees its own file
  ASSERT_EQ(DosDelete(d.dos("ZORVANE.TMP").c_str()), 0);
  EXPECT_EQ(Attr("ZORVANE.TMP"), 0x10);  // and then what the host holds
  struct stat st;
  ASSERT_EQ(::lstat(d.host("ZORVANE.TMP").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(d.List(), (std::vector<std::string>{"ZORVANE.TMP", "a.txt"}));
}

// The rename that would replace the erased file fails: the old file stays,
// the new content is kept under the work file's name, or where that is taken
// under a unique one beside it, private; a later run makes its own.
TEST_P(NewFilesTest, AFailedReplacingRenameKeepsBothFiles) {
  for (bool taken : {false, true}) {
    SCOPED_TRACE(taken ? "ZORVANE.TMP taken" : "ZORVANE.TMP free");
    for (const std::string& n : d.List()) std::filesystem::remove(d.host(n));
    d.put("a.txt", "old", 0644);
    if (taken) d.put("ZORVANE.TMP", "someone else's", 0644);
    const std::uint16_t src = OpenSource("A.TXT");
    ASSERT_EQ(Make("ZORVANE.TMP", "new", true, src), 0);
    ASSERT_EQ(DosClose(src), 0);
    ASSERT_EQ(DosDelete(d.dos("A.TXT").c_str()), 0);
    InjectFault(Service::Rename, 1, EIO);
    EXPECT_EQ(DosRename(d.dos("ZORVANE.TMP").c_str(), d.dos("A.TXT").c_str()), 162);
    EXPECT_EQ(d.get("a.txt"), "old");
    EXPECT_EQ(Attr("A.TXT"), 0x20);
    std::string kept = "ZORVANE.TMP";
    if (taken) {
      EXPECT_EQ(d.get("ZORVANE.TMP"), "someone else's");
      const std::vector<std::string> others = Others({"a.txt", "ZORVANE.TMP"});
      ASSERT_EQ(others.size(), 1u);
      kept = others[0];
      EXPECT_EQ(kept.rfind("ZORVANE-", 0), 0u) << kept;
      EXPECT_EQ(kept.substr(kept.size() - 4), ".TMP");
    }
    EXPECT_EQ(d.get(kept), "new");
    EXPECT_EQ(d.mode(kept), 0600u);
    // Nothing held on: the next erase and work file are their own.
    ASSERT_EQ(Make("ZORVANE.TMP", "newer", true), 0);
    ASSERT_EQ(DosDelete(d.dos("ZORVANE.TMP").c_str()), 0);
    EXPECT_EQ(d.get(kept), "new");
  }
}

// Another program put a file at the source's name while the run read the
// source: the commit fails and leaves both the other file and the result.
TEST_P(NewFilesTest, ASourceReplacedMeanwhileIsNotOverwritten) {
  d.put("a.txt", "read", 0644);
  const std::uint16_t src = OpenSource("A.TXT");
  ASSERT_EQ(Make("ZORVANE.TMP", "result", true, src), 0);
  ASSERT_EQ(DosClose(src), 0);
  d.put("other", "theirs", 0644);
  ASSERT_EQ(::rename(d.host("other").c_str(), d.host("a.txt").c_str()), 0);
  ASSERT_EQ(DosDelete(d.dos("A.TXT").c_str()), 0);
  EXPECT_EQ(DosRename(d.dos("ZORVANE.TMP").c_str(), d.dos("A.TXT").c_str()), 5);
  EXPECT_EQ(d.get("a.txt"), "theirs");
  EXPECT_EQ(d.get("ZORVANE.TMP"), "result");
}

// A rename of a work file to a new name names it there, never over another
// entry; a file open or not written whole is not named.
TEST_P(NewFilesTest, AWorkFileTakesOnlyAFreeName) {
  d.put("taken.mst", "old");
  ASSERT_EQ(Make("KELMITH.MST", "moved", true), 0);
  EXPECT_EQ(DosRename(d.dos("KELMITH.MST").c_str(), d.dos("TAKEN.MST").c_str()), 5);
  EXPECT_EQ(d.get("taken.mst"), "old");
  EXPECT_EQ(d.get("KELMITH.MST"), "moved");  // kept by the failed rename

  ASSERT_EQ(Make("KELMITH.OUT", "kept", true), 0);
  ASSERT_EQ(DosRename(d.dos("KELMITH.OUT").c_str(), d.dos("NOTES.MST").c_str()), 0);
  EXPECT_EQ(d.get("NOTES.MST"), "kept");

  std::uint16_t h = 0;
  CreateHow how;
  how.work = true;
  ASSERT_EQ(DosCreate(d.dos("OPEN.TMP").c_str(), 0x20, h, how), 0);
  EXPECT_EQ(DosRename(d.dos("OPEN.TMP").c_str(), d.dos("OPEN.TXT").c_str()), 5);
  ASSERT_EQ(DosClose(h), 0);
  EXPECT_FALSE(d.exists("OPEN.TXT"));
  ASSERT_EQ(DosDelete(d.dos("OPEN.TMP").c_str()), 0);
  EXPECT_EQ(Others({"taken.mst", "KELMITH.MST", "NOTES.MST", "OPEN.TMP"}),
            std::vector<std::string>{});
}

// A target keeps the old file of its name until it is closed whole; one given
// up, or whose write failed, leaves it.
TEST_P(NewFilesTest, ATargetReplacesTheOldFileOnlyWhenWhole) {
  struct Case {
    const char* what;
    bool abandon, failWrite;
    std::string after;
  };
  const Case cases[] = {
      {"closed whole", false, false, "new"},
      {"abandoned", true, false, "old"},
      {"a write failed", false, true, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    d.put("a.bak", "old", 0644);
    std::uint16_t h = 0;
    ASSERT_EQ(DosCreate(d.dos("A.BAK").c_str(), 0x20, h), 0);
    std::uint32_t n = 0;
    if (c.failWrite) InjectFault(Service::Write, 1, EIO);
    DosWrite(h, "new", 3, n);
    EXPECT_EQ(d.get("a.bak"), "old");
    if (c.abandon) DosAbandon(h);
    DosClose(h);
    EXPECT_EQ(d.get("a.bak"), c.after);
    if (c.after == "old") {
      // Seen as the file given up until it is erased, then the old one again.
      ASSERT_EQ(DosDelete(d.dos("A.BAK").c_str()), 0);
      EXPECT_EQ(Attr("A.BAK"), 0x20);
      EXPECT_EQ(d.get("a.bak"), "old");
    }
    EXPECT_EQ(d.List(), std::vector<std::string>{"a.bak"});
  }
}

// An existing target that is a regular file of this user's passes its mode,
// group and ACL on; any other gives the new file the bits of a new file, with
// the owner's read and write.
TEST_P(NewFilesTest, ATargetTakesTheModeOfTheUsersOwnOldFile) {
  const mode_t mask = ::umask(022);
  d.put("src.txt", "x", 0444);
  const std::uint16_t src = OpenSource("SRC.TXT");
  d.put("mine.bak", "old", 0640);
  const bool acl =
      std::system(("setfacl -m u:nobody:r '" + d.host("mine.bak") + "' 2>/dev/null").c_str()) == 0;
  ASSERT_EQ(Make("MINE.BAK", "new", false, src), 0);
  EXPECT_EQ(d.get("mine.bak"), "new");
  EXPECT_EQ(d.mode("mine.bak"), 0640u);
  if (acl) {
    char buf[128];
    EXPECT_GT(::getxattr(d.host("mine.bak").c_str(), "system.posix_acl_access", buf, sizeof buf),
              0);
  }
  ASSERT_EQ(Make("NEW.BAK", "new", false, src), 0);
  EXPECT_EQ(d.mode("NEW.BAK"), 0644u);  // read-only source, but an ordinary new file
  if (geteuid() == 0) {
    d.put("theirs.bak", "old", 0666);
    ASSERT_EQ(::chown(d.host("theirs.bak").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(Make("THEIRS.BAK", "new", false, src), 0);
    struct stat st;
    ASSERT_EQ(::stat(d.host("theirs.bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
  ASSERT_EQ(DosClose(src), 0);
  ::umask(mask);
}

// A work file that a commit could not use outlives the process when asked.
TEST_P(NewFilesTest, KeepGivesAWorkFileANameOfItsOwn) {
  ASSERT_EQ(Make("ZORVANE.TMP", "result", true), 0);
  ASSERT_EQ(DosKeep(d.dos("ZORVANE.TMP").c_str()), 0);
  EXPECT_EQ(d.get("ZORVANE.TMP"), "result");
  EXPECT_EQ(d.mode("ZORVANE.TMP"), 0600u);
  EXPECT_EQ(d.List(), std::vector<std::string>{"ZORVANE.TMP"});
  EXPECT_EQ(DosKeep(d.dos("ZORVANE.TMP").c_str()), 0);  // a host file: left as it is
  EXPECT_EQ(d.List(), std::vector<std::string>{"ZORVANE.TMP"});
}

INSTANTIATE_TEST_SUITE_P(Dos, NewFilesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PrivateNames" : "Nameless";
                         });

// A write never follows a symbolic link that belongs to someone other than
// this user or the directory's owner; reading does.
TEST(WriteThroughLinks, OnlyTrustedLinksAreFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
  NamesTempDir d;
  ASSERT_EQ(::chmod(d.host().c_str(), 0777), 0);
  d.put("victim", "victim", 0644);
  ASSERT_EQ(::symlink(d.host("victim").c_str(), d.host("mine.txt").c_str()), 0);
  ASSERT_EQ(::symlink(d.host("victim").c_str(), d.host("theirs.txt").c_str()), 0);
  ASSERT_EQ(::lchown(d.host("theirs.txt").c_str(), kNobody, kNobody), 0);
  std::uint16_t h = 0;
  EXPECT_EQ(DosOpen(d.dos("THEIRS.TXT").c_str(), 2, h), 5);
  EXPECT_EQ(DosOpen(d.dos("THEIRS.TXT").c_str(), 1, h), 5);
  ASSERT_EQ(DosOpen(d.dos("THEIRS.TXT").c_str(), 0, h), 0);
  ASSERT_EQ(DosClose(h), 0);
  ASSERT_EQ(DosOpen(d.dos("MINE.TXT").c_str(), 2, h), 0);
  ASSERT_EQ(DosClose(h), 0);
  // In a directory of that user's, that user's links are trusted.
  ASSERT_EQ(::chown(d.host().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(DosOpen(d.dos("THEIRS.TXT").c_str(), 2, h), 0);
  ASSERT_EQ(DosClose(h), 0);
  ASSERT_EQ(::chown(d.host().c_str(), 0, 0), 0);
  EXPECT_EQ(d.get("victim"), "victim");
}

}  // namespace
